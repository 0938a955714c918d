#pragma once
// Helpers the GData classes share: filtering characters that XML or HTTP
// headers cannot carry, percent-encoding for URLs, form values and the upload
// slug, answers made of "key=value" lines, numbers with infinities, version
// comparison, lookup of list elements by key, and the MIME type of a file.
//
// Every function is free of state and may be called from any thread.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessaly {

// The framework's own version: 1.12.0 ("1.12").
void GDataFrameworkVersion(int* major, int* minor, int* release);
QString GDataFrameworkVersionString();

// YES when both are absent, or both present and equal.
template <typename T>
bool AreEqualOrBothNil(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->isEqual(*b);
}
inline bool AreEqualOrBothNil(const QString& a, const QString& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return a == b;
}
inline bool AreBoolsEqual(bool a, bool b) { return a == b; }

// Free function: whether `needle` occurs in `haystack`.
bool memsrch(const char* needle, size_t needleLen, const char* haystack, size_t haystackLen);

namespace GDataUtilities {

// Removes every control character except tab, line feed, carriage return and
// next line (U+0085); vertical tab and form feed go too. Null for null.
QString stringWithControlsFilteredForString(const QString& string);
// Blanks become "_", then white space and HTTP token separators are removed.
QString userAgentStringForString(const QString& string);

// Percent-escapes in UTF-8 what a URL cannot hold; reserved characters stay.
QString stringByURLEncodingString(const QString& string);
// Percent-escapes everything but letters, digits and "-._~" (for path segments).
QString stringByURLEncodingForURI(const QString& string);
// As stringByURLEncodingForURI, but blanks become "+" (for form and query values).
QString stringByURLEncodingStringParameter(const QString& string);
// Each UTF-8 byte that is "%" or outside 32-126 becomes "%XX" (for the slug).
QString stringByPercentEncodingUTF8ForString(const QString& string);

// "key=value" lines; lines without "=", key or value are skipped; a later
// line wins for a repeated key. Empty for null.
QMap<QString, QString> dictionaryWithResponseString(const QString& string);
QMap<QString, QString> dictionaryWithResponseData(const QByteArray& data);

// The floating-point value of `string`; "INF" and "-INF" (any case) give the
// infinities. No value for an empty or null string.
std::optional<double> doubleNumberOrInfForString(const QString& string);

// Compares up to four dot-separated integers: -1, 0 or 1.
int compareVersion(const QString& v1, const QString& v2);

// The elements whose value (read by `keyPath`) equals `value`, in order.
template <typename T, typename V>
QList<T> objectsFromArray(const QList<T>& array, const V& value, const std::function<V(const T&)>& keyPath) {
  QList<T> out;
  for (const T& item : array)
    if (keyPath(item) == value) out << item;
  return out;
}
template <typename T, typename V>
std::optional<T> firstObjectFromArray(const QList<T>& array, const V& value,
                                      const std::function<V(const T&)>& keyPath) {
  for (const T& item : array)
    if (keyPath(item) == value) return item;
  return std::nullopt;
}

// Lists and maps whose elements are copies (each element's copy()).
template <typename T>
QList<std::shared_ptr<T>> arrayWithCopiesOfObjectsInArray(const QList<std::shared_ptr<T>>& array) {
  QList<std::shared_ptr<T>> out;
  out.reserve(array.size());
  for (const auto& item : array) out << (item ? std::static_pointer_cast<T>(item->copy()) : nullptr);
  return out;
}

// The MIME type of the existing file at `path`, or `defaultMIMEType` when the
// file is missing or has no known type.
QString MIMETypeForFileAtPath(const QString& path, const QString& defaultMIMEType);

}  // namespace GDataUtilities
}  // namespace tessaly
