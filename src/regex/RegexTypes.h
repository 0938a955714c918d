#pragma once
// Value types of the regular-expression layer: ranges in UTF-16 units, the
// option words, and the error and exception it reports.
//
// Errors and exceptions follow two rules. A pattern that does not compile is
// not an exception: the operation gives its empty result and, when the caller
// passes an ErrorPtr*, sets it (domain RGXICURegexErrorDomain, ICU's status as
// the code, RGXICURegexLine / RGXICURegexOffset in the user information). Bad arguments (a null
// pattern or replacement, a range outside the subject, a capture the pattern
// does not have) and ICU failures while matching throw RegexException.

#include "platform/Error.h"

#include <QString>
#include <QVariantMap>

#include <exception>
#include <limits>

namespace tessaly {

// A range of UTF-16 units in a subject string (QString counts the same units).
struct RegexRange {
  // `location` of a range that was not found (its length is 0).
  static constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();
  // `length` that reaches from `location` to the end of the subject.
  static constexpr qsizetype ToEnd = std::numeric_limits<qsizetype>::max();

  qsizetype location = 0;
  qsizetype length = ToEnd;

  static constexpr RegexRange all() { return {0, ToEnd}; }
  static constexpr RegexRange notFound() { return {NotFound, 0}; }
  bool isNotFound() const { return location == NotFound; }
  qsizetype end() const { return location + length; }
  friend bool operator==(const RegexRange&, const RegexRange&) = default;
};

// Flags handed unchanged to ICU when the pattern is compiled. A pattern is
// compiled (and cached) once per text and options.
using RGXRegexOptions = quint32;
inline constexpr RGXRegexOptions RGXNoOptions = 0;
inline constexpr RGXRegexOptions RGXCaseless = 2;
inline constexpr RGXRegexOptions RGXComments = 4;
inline constexpr RGXRegexOptions RGXMultiline = 8;
inline constexpr RGXRegexOptions RGXDotAll = 32;
inline constexpr RGXRegexOptions RGXUnicodeWordBoundaries = 256;

// Options of the enumerations with a callback.
using RGXRegexEnumerationOptions = quint32;
inline constexpr RGXRegexEnumerationOptions RGXRegexEnumerationNoOptions = 0;
// The callback needs only the ranges: the strings it gets are left empty.
inline constexpr RGXRegexEnumerationOptions RGXRegexEnumerationCapturedStringsNotRequired = 0x200;
// Accepted for compatibility; strings are values here, so it changes nothing.
inline constexpr RGXRegexEnumerationOptions RGXRegexEnumerationReleaseStringReturnedByReplacementBlock = 0x400;
// Accepted for compatibility; the strings a callback gets are always valid copies.
inline constexpr RGXRegexEnumerationOptions RGXRegexEnumerationFastCapturedStringsXXX = 0x800;

class RegexException : public std::exception {
 public:
  RegexException(QString name, QString reason, QVariantMap userInfo = {});
  const QString& name() const { return name_; }
  const QString& reason() const { return reason_; }
  const QVariantMap& userInfo() const { return userInfo_; }
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QString name_;
  QString reason_;
  QVariantMap userInfo_;
  QByteArray what_;
};

}  // namespace tessaly
