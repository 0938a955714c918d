#pragma once
// A recursive-descent JSON reader. Objects become QVariantMap (a repeated key
// keeps the last value), arrays QVariantList, strings QString, true/false
// bool, null a QVariant holding nullptr. Numbers are read independently of the
// user's locale from their exact text: integers that fit become qlonglong,
// the others double.
//
// Text given as bytes must be valid UTF-8; anything else is refused. Texts
// over kMaxTextBytes are refused before reading, and a text whose values
// would take more than kMaxValueBytesPerTextByte times its size (plus
// kValueAllowanceBytes) is refused as soon as they reach that, so memory
// stays a small multiple of the text and time linear in it.
// A failed read answers an invalid QVariant and leaves the reasons in errorTrace().

#include "gdata/json/JSJsonBase.h"

#include <QByteArray>
#include <QSet>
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
  // `counted`: the string is charged to the budget here (keys are charged
  // by shareKey, once per distinct key).
  bool scanString(QString* out, bool counted = true);
  bool scanUnicodeChar(QString* out);
  bool scanHexQuad(char16_t* out);
  bool scanNumber(QVariant* out);
  bool scanRestOf(const char* word, const char* error);
  void skipWhitespace();
  static QString textTooLarge();
  // Counts what a value takes; false (with the error) past the budget.
  bool charge(qsizetype bytes);
  // Replaces *key by the copy kept of an equal key, or keeps it (charged).
  bool shareKey(QString* key);

  // What values take in memory, roughly: a list entry (with the list's room
  // to grow), an object's map and each of its entries (the map's node), a
  // string's own allocation (its characters take at most twice their bytes).
  static constexpr qsizetype kListEntryCost = 48;
  static constexpr qsizetype kMapCost = 64;
  static constexpr qsizetype kMapEntryCost = 112;
  static constexpr qsizetype kStringCost = 32;
  static constexpr qsizetype kMaxSharedKeys = 4096;

  const char* c_ = nullptr;
  const char* end_ = nullptr;
  qsizetype valueBytes_ = 0;
  qsizetype valueBudget_ = 0;
  QSet<QString> keys_;
};

}  // namespace tessaly
