/*
 * Turns a query's feed URL, category filters and custom parameters into one request URL, and
 * implements the typed parameter helpers that all read and write a single name-to-value map. Every
 * typed setter ends in the string overload of addCustomParameterWithName, where a null string
 * deletes the entry, so a default value and an unset one look the same and neither reaches the
 * URL. URL() joins categoryFilterString(), which encodes each filter's stringValue(), with
 * queryParamString(), which sorts and encodes the map.
 */
#include "gdata/base/GDataQuery.h"

#include "gdata/base/GDataUtilities.h"

#include <algorithm>

namespace tessaly {

namespace {

// Renders one category as "{scheme}term", or just the term when the scheme is empty; scheme "s"
// with term "b" gives "{s}b".
QString categoryText(const GDataCategory::Ptr& c) {
  const QString scheme = c->scheme();
  return (scheme.isEmpty() ? QString() : QStringLiteral("{%1}").arg(scheme)) + c->term();
}

}  // namespace

void GDataCategoryFilter::addCategoryWithScheme(const QString& scheme, const QString& term) {
  addCategory(GDataCategory::categoryWithScheme(scheme, term));
}

void GDataCategoryFilter::addExcludeCategoryWithScheme(const QString& scheme, const QString& term) {
  addExcludeCategory(GDataCategory::categoryWithScheme(scheme, term));
}

QString GDataCategoryFilter::stringValue() const {
  QStringList parts;
  for (const auto& c : categories_) parts << categoryText(c);
  // Excluded categories always follow all included ones, each prefixed with "-", so category a
  // plus excluded {s}b gives "a|-{s}b".
  for (const auto& c : excludeCategories_) parts << QStringLiteral("-") + categoryText(c);
  return parts.join(QLatin1Char('|'));
}

GDataCategoryFilter GDataCategoryFilter::copy() const {
  GDataCategoryFilter f;
  // Takes each category's copy() result instead of the existing pointers, which a plain copy of
  // the filter would share; the cast relies on a category's copy() yielding a category.
  for (const auto& c : categories_) f.categories_ << std::static_pointer_cast<GDataCategory>(c->copy());
  for (const auto& c : excludeCategories_) f.excludeCategories_ << std::static_pointer_cast<GDataCategory>(c->copy());
  return f;
}

QString GDataCategoryFilter::description() const {
  // Prints the object address in hex next to the filter string, for debugging.
  return QStringLiteral("GDataCategoryFilter %1: {%2}").arg(quintptr(this), 0, 16).arg(stringValue());
}

void GDataQuery::addCategoryFilterWithCategory(const GDataCategory::Ptr& c) {
  GDataCategoryFilter f;
  f.addCategory(c);
  addCategoryFilter(f);
}

void GDataQuery::addCategoryFilterWithScheme(const QString& scheme, const QString& term) {
  addCategoryFilterWithCategory(GDataCategory::categoryWithScheme(scheme, term));
}

void GDataQuery::addCustomParameterWithName(const QString& name, const QString& value) {
  // A null value removes the name, while an empty but non-null string is kept and sent as "name=".
  if (value.isNull()) customParameters_.remove(name);
  else customParameters_.insert(name, value);
}

void GDataQuery::addCustomParameterWithName(const QString& name, const GDataDateTime::Ptr& dateTime) {
  // A null date goes down the null-string path and removes the parameter.
  addCustomParameterWithName(name, dateTime ? dateTime->RFC3339String() : QString());
}

GDataDateTime::Ptr GDataQuery::dateTimeForParameterWithName(const QString& name) const {
  return GDataDateTime::dateTimeWithRFC3339String(valueForParameterWithName(name));
}

void GDataQuery::addCustomParameterWithName(const QString& name, int value, int removeForValue) {
  // setMaxResults(-1) removes "max-results"; setMaxResults(25) stores "25".
  addCustomParameterWithName(name, value == removeForValue ? QString() : QString::number(value));
}

int GDataQuery::intValueForParameterWithName(const QString& name, int missingParameterValue) const {
  const QString v = valueForParameterWithName(name);
  // A missing name yields the caller's fallback; a present but non-numeric value yields 0 from
  // toInt.
  return v.isNull() ? missingParameterValue : v.toInt();
}

void GDataQuery::addCustomParameterWithName(const QString& name, bool value, bool defaultValue) {
  // Only values that differ from the default are stored, so a flag left at its default is absent
  // from the URL rather than sent explicitly.
  addCustomParameterWithName(name, value == defaultValue ? QString()
                                                         : (value ? QStringLiteral("true") : QStringLiteral("false")));
}

bool GDataQuery::boolValueForParameterWithName(const QString& name, bool defaultValue) const {
  const QString v = valueForParameterWithName(name);
  if (v.isNull()) return defaultValue;
  // Any stored text other than "true", in any letter case, reads as false.
  return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool GDataQuery::isAscendingOrder() const {
  // A missing "sortorder" reads as false, the same as "descending".
  return valueForParameterWithName("sortorder").compare(QLatin1String("ascending"), Qt::CaseInsensitive) == 0;
}

void GDataQuery::setIsAscendingOrder(bool v) {
  // Unlike the flag helpers, this always stores a value, so false writes "descending" rather than
  // removing the parameter.
  addCustomParameterWithName("sortorder", v ? QStringLiteral("ascending") : QStringLiteral("descending"));
}

bool GDataQuery::shouldFormatErrorsAsXML() const {
  return valueForParameterWithName("err").compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
}

// false removes "err" rather than storing some other format.
void GDataQuery::setShouldFormatErrorsAsXML(bool v) { addCustomParameterWithName("err", v ? QStringLiteral("xml") : QString()); }

QString GDataQuery::categoryFilterString() const {
  // With no filters the URL gets no "/-" segment at all.
  if (categoryFilters_.isEmpty()) return {};
  QString out = QStringLiteral("-");
  for (const auto& f : categoryFilters_) {
    const QString text = f.stringValue();
    // Filters whose text is empty are skipped. The text is fully percent-encoded, so "a|-{s}b"
    // becomes "a%7C-%7Bs%7Db"; "-" is unreserved and stays. If every filter is empty, the result
    // is just "-".
    if (!text.isEmpty()) out += QLatin1Char('/') + GDataUtilities::stringByURLEncodingForURI(text);
  }
  return out;
}

QString GDataQuery::queryParamString() const {
  QStringList names = customParameters_.keys();
  // QMap hands back keys in case-sensitive order ("Zed" before "alt"). This re-sorts them
  // case-insensitively to "alt", "Zed", and stable_sort keeps keys that differ only in case in
  // their map order.
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  // Names and values both use the form-style encoding, so spaces become "+".
  QStringList pairs;
  for (const QString& name : names)
    pairs << QStringLiteral("%1=%2").arg(GDataUtilities::stringByURLEncodingStringParameter(name),
                                         GDataUtilities::stringByURLEncodingStringParameter(customParameters_.value(name)));
  return pairs.join(QLatin1Char('&'));
}

QUrl GDataQuery::URL() const {
  const QString text = feedURL_.toString(QUrl::FullyEncoded);
  // The feed URL's own query is split off so the category path can go before it, and its
  // parameters stay ahead of the custom ones.
  const qsizetype q = text.indexOf(QLatin1Char('?'));
  QString path = q < 0 ? text : text.left(q);
  const QString ownQuery = q < 0 ? QString() : text.mid(q + 1);
  if (!categoryFilters_.isEmpty()) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += categoryFilterString();
  }
  const QString params = queryParamString();
  QString query = ownQuery;
  if (!query.isEmpty() && !params.isEmpty()) query += QLatin1Char('&');
  query += params;
  if (!query.isEmpty()) path += QLatin1Char('?') + query;
  // The pieces are already percent-encoded; StrictMode parses them without correction, and
  // malformed text gives an invalid QUrl.
  return QUrl(path, QUrl::StrictMode);
}

QString GDataQuery::description() const {
  // Shows the freshly assembled URL, so the output reflects the current filters and parameters.
  return QStringLiteral("GDataQuery %1: {%2}").arg(quintptr(this), 0, 16).arg(URL().toString(QUrl::FullyEncoded));
}

}  // namespace tessaly
