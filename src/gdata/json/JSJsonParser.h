#pragma once
// A recursive-descent JSON reader. Objects become QVariantMap (a repeated key
// keeps the last value), arrays QVariantList, strings QString, true/false
// bool, null a QVariant holding nullptr. Numbers are read independently of the
// user's locale from their exact text: integers that fit become qlonglong,
// the others double.
//
// Text given as bytes must be valid UTF-8; anything else is refused.
// A failed read answers an invalid QVariant and leaves the reasons in errorTrace().

#include "gdata/json/JSJsonBase.h"

#include <QByteArray>
#include <QVariant>

namespace tessaly {

class JSJsonParser : public JSJsonBase {
 public:
  // Any JSON value at the top level.
  QVariant fragmentWithString(const QString& string);
  QVariant fragmentWithData(const QByteArray& utf8);
  // Only an object or an array at the top level.
  QVariant objectWithString(const QString& string);
  QVariant objectWithData(const QByteArray& utf8);

 private:
  QVariant parse(const char* begin, const char* end, bool isNull);
  bool scanValue(QVariant* out);
  bool scanArray(QVariant* out);
  bool scanObject(QVariant* out);
  bool scanString(QString* out);
  bool scanUnicodeChar(QString* out);
  bool scanHexQuad(char16_t* out);
  bool scanNumber(QVariant* out);
  bool scanRestOf(const char* word, const char* error);
  void skipWhitespace();

  const char* c_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace tessaly
