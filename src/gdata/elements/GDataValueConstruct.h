#pragma once
// Elements that carry one value: in an attribute ("value", or the class's own
// attribute name), in the element's content, or as the mere presence of an
// empty element (implicit values). Typed views of the value are read from and
// written to its text. One C++ class serves the whole family; the class's
// descriptor says where the value lives.

#include "gdata/base/GDataObject.h"

namespace tessaly {

class GDataValueConstruct : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataValueConstruct>;
  using GDataObject::GDataObject;

  // Constructors, made on the class `cls`. Null for a null argument.
  static Ptr valueWithString(GDataClassId cls, const QString& value);
  static Ptr valueWithNumber(GDataClassId cls, std::optional<qint64> value);
  static Ptr valueWithDateTime(GDataClassId cls, const GDataDateTime::Ptr& value);
  static Ptr valueWithInt(GDataClassId cls, int value);
  static Ptr valueWithLongLong(GDataClassId cls, qint64 value);
  static Ptr valueWithDouble(GDataClassId cls, double value);
  static Ptr valueWithBool(GDataClassId cls, bool value);
  // Name-value constructs: null only when both are null.
  static Ptr valueWithName(GDataClassId cls, const QString& name, const QString& value);
  static Ptr implicitValue(GDataClassId cls);
  static Ptr boolValueWithBool(GDataClassId cls, bool value);

  // The attribute holding the value ("" when the content holds it; null for implicit values).
  QString attributeName() const;

  QString stringValue() const;
  void setStringValue(const QString& value);
  int intValue() const;
  std::optional<int> intNumberValue() const;
  void setIntValue(int value);
  qint64 longLongValue() const;
  std::optional<qint64> longLongNumberValue() const;
  void setLongLongValue(qint64 value);
  double doubleValue() const;
  std::optional<double> doubleNumberValue() const;
  void setDoubleValue(double value);
  bool boolValue() const;
  std::optional<bool> boolNumberValue() const;
  void setBoolValue(bool value);
  GDataDateTime::Ptr dateTimeValue() const;
  void setDateTimeValue(const GDataDateTime::Ptr& value);
  QString name() const { return stringValueForAttribute(QStringLiteral("name")); }

  // The value of `object`'s single extension of class `cls` (none when absent).
  static QString stringValueOf(const GDataObject& object, GDataClassId cls);
  static GDataDateTime::Ptr dateTimeValueOf(const GDataObject& object, GDataClassId cls);
  static std::optional<int> intNumberValueOf(const GDataObject& object, GDataClassId cls);
  void setName(const QString& name) { GDataObject::setStringValue(name, QStringLiteral("name")); }
};

// Text constructs (Atom title, summary, rights, subtitle; media title and
// description): the text, its "type" and "xml:lang".
class GDataTextConstruct : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataTextConstruct>;
  using GDataObject::GDataObject;
  static Ptr textConstructWithString(GDataClassId cls, const QString& value);

  QString stringValue() const { return contentValue_; }
  void setStringValue(const QString& value) { contentValue_ = value; }
  QString type() const { return stringValueForAttribute(QStringLiteral("type")); }
  void setType(const QString& type) { GDataObject::setStringValue(type, QStringLiteral("type")); }
  QString lang() const { return stringValueForAttribute(QStringLiteral("xml:lang")); }
  void setLang(const QString& lang) { GDataObject::setStringValue(lang, QStringLiteral("xml:lang")); }

  // No type, "text" and "text/plain" are all plain text.
  static bool isPlainTextType(const QString& type);

 protected:
  bool isEqualTo(const GDataObject& other) const override;
};

// Media keywords: a comma-separated list held as the element's content.
class GDataMediaKeywords : public GDataValueConstruct {
 public:
  using Ptr = std::shared_ptr<GDataMediaKeywords>;
  using GDataValueConstruct::GDataValueConstruct;
  static Ptr keywordsWithString(const QString& text);
  static Ptr keywordsWithStrings(const QStringList& keywords);

  QStringList keywords() const;
  void setKeywords(const QStringList& keywords);
  void addKeyword(const QString& keyword);

  static QStringList keywordsFromString(const QString& text);
  static QString stringFromKeywords(const QStringList& keywords);
  static QString trimString(const QString& text) { return text.trimmed(); }

  QStringList itemsForDescription() const override;
};

}  // namespace tessaly
