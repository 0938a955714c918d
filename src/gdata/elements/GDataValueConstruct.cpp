/*
 * Every typed getter and setter funnels through stringValue and setStringValue, which use the
 * class descriptor info_ to place the value. Implicit-value classes hold nothing, a non-empty
 * valueAttribute puts the text in that attribute, and otherwise the element's content holds it.
 * Factories build on a class id with GDataObject::make and return null only for a null input. Text
 * constructs compare by type, and media keywords keep their list as one comma-joined string.
 */
#include "gdata/elements/GDataValueConstruct.h"

#include "gdata/base/GDataUtilities.h"

namespace tessaly {

GDataValueConstruct::Ptr GDataValueConstruct::valueWithString(GDataClassId cls, const QString& value) {
  // Only a null string is rejected; an empty but non-null string still yields an element whose
  // value is empty.
  if (value.isNull()) return nullptr;
  auto v = GDataObject::make<GDataValueConstruct>(cls);
  v->setStringValue(value);
  return v;
}

GDataValueConstruct::Ptr GDataValueConstruct::valueWithNumber(GDataClassId cls, std::optional<qint64> value) {
  // nullopt gives null; 42 goes to valueWithLongLong and is stored as the text "42".
  return value ? valueWithLongLong(cls, *value) : nullptr;
}

GDataValueConstruct::Ptr GDataValueConstruct::valueWithDateTime(GDataClassId cls, const GDataDateTime::Ptr& value) {
  return value ? valueWithString(cls, value->RFC3339String()) : nullptr;
}

GDataValueConstruct::Ptr GDataValueConstruct::valueWithInt(GDataClassId cls, int value) {
  // QString::number never yields a null string, so this and valueWithLongLong always return an
  // element.
  return valueWithString(cls, QString::number(value));
}

GDataValueConstruct::Ptr GDataValueConstruct::valueWithLongLong(GDataClassId cls, qint64 value) {
  return valueWithString(cls, QString::number(value));
}

GDataValueConstruct::Ptr GDataValueConstruct::valueWithDouble(GDataClassId cls, double value) {
  // Skips valueWithString and its null check, so an element is always returned and setDoubleValue
  // chooses the text.
  auto v = GDataObject::make<GDataValueConstruct>(cls);
  v->setDoubleValue(value);
  return v;
}

GDataValueConstruct::Ptr GDataValueConstruct::valueWithBool(GDataClassId cls, bool value) {
  return valueWithString(cls, value ? QStringLiteral("true") : QStringLiteral("false"));
}

GDataValueConstruct::Ptr GDataValueConstruct::valueWithName(GDataClassId cls, const QString& name,
                                                            const QString& value) {
  // A null name with a value, or a name with a null value, still builds an element; the null part
  // is passed to its setter.
  if (name.isNull() && value.isNull()) return nullptr;
  auto v = GDataObject::make<GDataValueConstruct>(cls);
  v->setName(name);
  v->setStringValue(value);
  return v;
}

GDataValueConstruct::Ptr GDataValueConstruct::implicitValue(GDataClassId cls) {
  // Built with no value; whether it stays empty depends on the class's implicitValue flag in
  // setStringValue.
  return GDataObject::make<GDataValueConstruct>(cls);
}

GDataValueConstruct::Ptr GDataValueConstruct::boolValueWithBool(GDataClassId cls, bool value) {
  return valueWithBool(cls, value);
}

QString GDataValueConstruct::attributeName() const {
  // Three results: null for implicit values, "" when the descriptor's valueAttribute is null
  // (content holds the value), otherwise the attribute's name.
  if (info_->implicitValue) return {};
  return info_->valueAttribute.isNull() ? QString("") : info_->valueAttribute;
}

QString GDataValueConstruct::stringValue() const {
  if (info_->implicitValue) return {};
  // The check is isEmpty, so a null or empty valueAttribute both send the value to the content.
  if (!info_->valueAttribute.isEmpty()) return stringValueForAttribute(info_->valueAttribute);
  return contentValue_;
}

void GDataValueConstruct::setStringValue(const QString& value) {
  // Writes to implicit-value classes are dropped silently; stringValue returns null for them too.
  if (info_->implicitValue) return;
  if (!info_->valueAttribute.isEmpty()) GDataObject::setStringValue(value, info_->valueAttribute);
  else contentValue_ = value;
}

std::optional<int> GDataValueConstruct::intNumberValue() const {
  const QString s = stringValue();
  // Empty or null text gives nullopt, but any other text gives a number: "abc" gives 0, not
  // nullopt.
  if (s.isEmpty()) return std::nullopt;
  return intValue();
}

// Narrows the 64-bit parse to int.
int GDataValueConstruct::intValue() const { return int(longLongValue()); }

qint64 GDataValueConstruct::longLongValue() const {
  // Scanned from the start of the text, as far as it is a number.
  const QString s = stringValue().trimmed();
  qsizetype end = 0;
  // Keeps only an optional sign and the digits after it: " 42px " trims to "42px" and gives 42,
  // "-7.5" gives -7, and "abc" or "+" leave no digits, so toLongLong fails and returns 0, as it
  // also does for digit runs beyond the 64-bit range.
  if (end < s.size() && (s[end] == '-' || s[end] == '+')) ++end;
  while (end < s.size() && s[end].isDigit()) ++end;
  return s.left(end).toLongLong();
}

std::optional<qint64> GDataValueConstruct::longLongNumberValue() const {
  // Same rule as intNumberValue: nullopt only for empty text, 0 for text without leading digits.
  if (stringValue().isEmpty()) return std::nullopt;
  return longLongValue();
}

void GDataValueConstruct::setIntValue(int value) { setStringValue(QString::number(value)); }
void GDataValueConstruct::setLongLongValue(qint64 value) { setStringValue(QString::number(value)); }

double GDataValueConstruct::doubleValue() const {
  // Falls back to 0.0 whenever the helper yields no number, so a bad value and a real zero look
  // the same here; use doubleNumberValue to tell them apart.
  return GDataUtilities::doubleNumberOrInfForString(stringValue()).value_or(0.0);
}

std::optional<double> GDataValueConstruct::doubleNumberValue() const {
  return GDataUtilities::doubleNumberOrInfForString(stringValue());
}

void GDataValueConstruct::setDoubleValue(double value) {
  // Infinities become "INF" or "-INF". Other values use the C locale's shortest round-trip form,
  // so 0.1 is written "0.1" with a dot whatever the user's locale, and 1e21 is written "1e+21".
  if (std::isinf(value)) setStringValue(value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
  else setStringValue(QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

bool GDataValueConstruct::boolValue() const {
  // Compared case-insensitively with "true", so "TRUE" is true while "1", "yes" and null are
  // false.
  return stringValue().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::optional<bool> GDataValueConstruct::boolNumberValue() const {
  // nullopt only for a null string, which includes implicit-value classes; an empty string gives
  // false.
  if (stringValue().isNull()) return std::nullopt;
  return boolValue();
}

void GDataValueConstruct::setBoolValue(bool value) {
  setStringValue(value ? QStringLiteral("true") : QStringLiteral("false"));
}

GDataDateTime::Ptr GDataValueConstruct::dateTimeValue() const {
  return GDataDateTime::dateTimeWithRFC3339String(stringValue());
}

void GDataValueConstruct::setDateTimeValue(const GDataDateTime::Ptr& value) {
  // A null date writes a null string, clearing the attribute or content.
  setStringValue(value ? value->RFC3339String() : QString());
}

QString GDataValueConstruct::stringValueOf(const GDataObject& object, GDataClassId cls) {
  // These helpers look up the object's extension of class cls and return null or nullopt when none
  // is present.
  auto v = object.objectForExtensionClass<GDataValueConstruct>(cls);
  return v ? v->stringValue() : QString();
}

GDataDateTime::Ptr GDataValueConstruct::dateTimeValueOf(const GDataObject& object, GDataClassId cls) {
  auto v = object.objectForExtensionClass<GDataValueConstruct>(cls);
  return v ? v->dateTimeValue() : nullptr;
}

std::optional<int> GDataValueConstruct::intNumberValueOf(const GDataObject& object, GDataClassId cls) {
  auto v = object.objectForExtensionClass<GDataValueConstruct>(cls);
  return v ? v->intNumberValue() : std::nullopt;
}

// ---- text constructs -----------------------------------------------------------

GDataTextConstruct::Ptr GDataTextConstruct::textConstructWithString(GDataClassId cls, const QString& value) {
  // Same null rule as valueWithString: an empty string still creates the construct.
  if (value.isNull()) return nullptr;
  auto t = GDataObject::make<GDataTextConstruct>(cls);
  t->setStringValue(value);
  return t;
}

bool GDataTextConstruct::isPlainTextType(const QString& type) {
  // Accepts "" (no type attribute) as plain text, so an element without a type counts as
  // "text/plain".
  return type.isEmpty() || type == QLatin1String("text") || type == QLatin1String("text/plain");
}

bool GDataTextConstruct::isEqualTo(const GDataObject& other) const {
  const auto& o = static_cast<const GDataTextConstruct&>(other);
  // Compares only the type here: two constructs match when the types are equal or both are plain
  // text, so "" and "text/plain" count as the same type.
  return type() == o.type() || (isPlainTextType(type()) && isPlainTextType(o.type()));
}

// ---- keywords ------------------------------------------------------------------

QStringList GDataMediaKeywords::keywordsFromString(const QString& text) {
  QStringList out;
  // Splits on commas, trims, and drops empty pieces: "a, ,b ," gives ["a", "b"].
  for (const QString& piece : text.split(QLatin1Char(','))) {
    const QString word = trimString(piece);
    if (!word.isEmpty()) out << word;
  }
  return out;
}

QString GDataMediaKeywords::stringFromKeywords(const QStringList& keywords) {
  // An empty list yields a null string rather than "", so no empty value text is stored.
  return keywords.isEmpty() ? QString() : keywords.join(QStringLiteral(", "));
}

GDataMediaKeywords::Ptr GDataMediaKeywords::keywordsWithString(const QString& text) {
  return keywordsWithStrings(keywordsFromString(text));
}

GDataMediaKeywords::Ptr GDataMediaKeywords::keywordsWithStrings(const QStringList& keywords) {
  auto k = GDataObject::make<GDataMediaKeywords>(GDataClassId::GDataMediaKeywords);
  k->setKeywords(keywords);
  return k;
}

QStringList GDataMediaKeywords::keywords() const { return keywordsFromString(stringValue()); }

void GDataMediaKeywords::setKeywords(const QStringList& keywords) { setStringValue(stringFromKeywords(keywords)); }

// Trims the keyword, then ignores it when empty or already present (case-sensitive match).
// Otherwise it rewrites the whole list, which also normalizes the stored separators to ", ".
void GDataMediaKeywords::addKeyword(const QString& keyword) {
  const QString word = trimString(keyword);
  if (word.isEmpty()) return;
  QStringList current = keywords();
  if (current.contains(word)) return;
  current << word;
  setKeywords(current);
}

QStringList GDataMediaKeywords::itemsForDescription() const {
  QStringList items = GDataObject::itemsForDescription();
  // The base description's "content:" items are removed and replaced by a single "keywords" item,
  // so the value is not listed twice.
  items.removeIf([](const QString& s) { return s.startsWith(QLatin1String("content:")); });
  addItem(items, QStringLiteral("keywords"), stringValue());
  return items;
}

}  // namespace tessaly
