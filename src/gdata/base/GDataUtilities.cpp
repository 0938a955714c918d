/*
 * Free helpers for building requests and reading responses: byte search, control-character
 * filtering, user-agent token cleanup, and several URL encodings that differ in which characters
 * stay literal. Also parsing of "key=value" response bodies, locale-independent number parsing,
 * dotted-version comparison and MIME type lookup. They keep no shared state;
 * dictionaryWithResponseData only decodes UTF-8 and delegates to the string parser. Each
 * string-to-string helper returns a null input unchanged, so null stays distinguishable from
 * empty.
 */
#include "gdata/base/GDataUtilities.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <cstring>

namespace tessaly {

// Writes only through the pointers that are non-null, so a caller can ask for a single component.
void GDataFrameworkVersion(int* major, int* minor, int* release) {
  if (major) *major = 1;
  if (minor) *minor = 12;
  if (release) *release = 0;
}

// Leaves out the release component that GDataFrameworkVersion reports.
QString GDataFrameworkVersionString() { return QStringLiteral("%1.%2").arg(1).arg(12); }

// Returns true when the needle's bytes occur contiguously in the haystack; an empty needle always
// matches, even with a null haystack.
bool memsrch(const char* needle, size_t needleLen, const char* haystack, size_t haystackLen) {
  if (needleLen == 0) return true;
  if (!needle || !haystack || needleLen > haystackLen) return false;
  const char* end = haystack + haystackLen;
  for (const char* p = haystack; p + needleLen <= end;) {
    // Limits memchr to start positions where the whole needle still fits. For haystack "abcd" and
    // needle "cd" it scans only "abc", finds 'c' at index 2, and memcmp confirms.
    p = static_cast<const char*>(std::memchr(p, needle[0], size_t(end - p) - needleLen + 1));
    if (!p) return false;
    if (std::memcmp(p, needle, needleLen) == 0) return true;
    // Moves one byte past a failed candidate, so overlapping matches are still found.
    ++p;
  }
  return false;
}

namespace GDataUtilities {

namespace {

bool isFilteredControl(char16_t c) {
  // Removes C0 controls except tab, LF and CR, and C1 controls except U+0085; DEL (0x7F) is
  // grouped with the C1 range.
  if (c < 0x20) return c != u'\t' && c != u'\n' && c != u'\r';
  return (c >= 0x7F && c <= 0x9F) && c != 0x85;
}

bool isTokenSeparator(QChar c) {
  // The HTTP token separators; space and tab are handled by isSpace in the caller.
  static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={}");
  return separators.contains(c);
}

}  // namespace

QString stringWithControlsFilteredForString(const QString& string) {
  if (string.isNull()) return string;
  qsizetype i = 0;
  while (i < string.size() && !isFilteredControl(string[i].unicode())) ++i;
  // When nothing needs removing, the original string is returned without building a new one.
  if (i == string.size()) return string;
  QString out = string.left(i);
  for (; i < string.size(); ++i)
    if (!isFilteredControl(string[i].unicode())) out += string[i];
  return out;
}

QString userAgentStringForString(const QString& string) {
  if (string.isNull()) return string;
  QString s = string;
  // Spaces become underscores before filtering so word breaks survive: "My App (v2)" becomes
  // "My_App_v2".
  s.replace(QLatin1Char(' '), QLatin1Char('_'));
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (!c.isSpace() && !isTokenSeparator(c)) out += c;
  return out;
}

// "%" is kept literal too, so "a b%20" becomes "a%20b%20" instead of double-encoding the existing
// escape.
QString stringByURLEncodingString(const QString& string) {
  if (string.isNull()) return string;
  // Letters, digits, "-._~" and the reserved characters of a URL stay.
  return QString::fromLatin1(QUrl::toPercentEncoding(string, ":/?#[]@!$&'()*+,;=%"));
}

QString stringByURLEncodingForURI(const QString& string) {
  if (string.isNull()) return string;
  // Everything except unreserved characters is escaped, including "/" and "|".
  return QString::fromLatin1(QUrl::toPercentEncoding(string));
}

QString stringByURLEncodingStringParameter(const QString& string) {
  if (string.isNull()) return string;
  // Spaces survive percent-encoding and then turn into "+", while a literal "+" becomes "%2B": "a
  // b+c" gives "a+b%2Bc".
  return QString::fromLatin1(QUrl::toPercentEncoding(string, " ")).replace(QLatin1Char(' '), QLatin1Char('+'));
}

QString stringByPercentEncodingUTF8ForString(const QString& string) {
  if (string.isNull()) return string;
  const QByteArray utf8 = string.toUtf8();
  bool needed = false;
  for (char ch : utf8) {
    auto b = static_cast<unsigned char>(ch);
    // This first pass only decides whether any byte needs escaping, so plain printable ASCII
    // returns unchanged.
    if (b == '%' || b < 32 || b > 126) needed = true;
  }
  if (!needed) return string;
  QString out;
  for (char ch : utf8) {
    auto b = static_cast<unsigned char>(ch);
    // Escapes "%", controls and every non-ASCII UTF-8 byte as uppercase hex, so "é" gives
    // "%C3%A9"; space (32) stays literal.
    if (b == '%' || b < 32 || b > 126) out += QStringLiteral("%%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
    else out += QLatin1Char(ch);
  }
  return out;
}

QMap<QString, QString> dictionaryWithResponseString(const QString& string) {
  QMap<QString, QString> out;
  if (string.isNull()) return out;
  // Each line holds one "key=value" pair; whitespace before the key and after "=" is skipped, so "
  // SID=xyz" gives SID → xyz.
  for (const QString& line : string.split(QLatin1Char('\n'))) {
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace()) ++start;
    qsizetype eq = line.indexOf(QLatin1Char('='), start);
    if (eq < 0) continue;
    QString key = line.mid(start, eq - start);
    qsizetype v = eq + 1;
    while (v < line.size() && line[v].isSpace()) ++v;
    QString value = line.mid(v);
    // Lines without "=", or with an empty key or value, are dropped; a later duplicate key
    // overwrites the earlier one.
    if (key.isEmpty() || value.isEmpty()) continue;
    out.insert(key, value);
  }
  return out;
}

QMap<QString, QString> dictionaryWithResponseData(const QByteArray& data) {
  return dictionaryWithResponseString(QString::fromUtf8(data));
}

// Empty input gives no value; any other unparsable text gives 0.0, not nullopt.
std::optional<double> doubleNumberOrInfForString(const QString& string) {
  if (string.isEmpty()) return std::nullopt;
  // Read independently of the user's locale: a decimal point is always ".".
  const QByteArray bytes = string.trimmed().toLatin1();
  const char* p = bytes.constData();
  const char* end = p + bytes.size();
  // A leading "+" is skipped by hand because from_chars accepts "-" but not "+".
  if (p < end && *p == '+') ++p;
  double value = 0;
  const char* digits = (p < end && *p == '-') ? p + 1 : p;
  // Only text starting with a digit or "." after an optional sign reaches from_chars, which would
  // otherwise also accept words such as "inf" or "nan".
  if (digits < end && (std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.'))
    std::from_chars(p, end, value);
  // A zero result falls back to a case-insensitive "INF"/"-INF" match against the full input:
  // "-INF" yields negative infinity, while "0" and "abc" yield 0.0.
  if (value == 0) {
    if (string.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0) return INFINITY;
    if (string.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0) return -INFINITY;
    return 0.0;
  }
  return value;
}

int compareVersion(const QString& v1, const QString& v2) {
  auto parts = [](const QString& v) {
    QList<int> out = {0, 0, 0, 0};
    const QStringList pieces = v.split(QLatin1Char('.'));
    // Only the first four components count; missing ones are 0 and non-numeric ones read as 0
    // through toInt. "1.2" against "1.10" compares 2 with 10 and returns -1.
    for (int i = 0; i < 4 && i < pieces.size(); ++i) out[i] = pieces[i].trimmed().toInt();
    return out;
  };
  const QList<int> a = parts(v1), b = parts(v2);
  for (int i = 0; i < 4; ++i) {
    if (a[i] < b[i]) return -1;
    if (a[i] > b[i]) return 1;
  }
  return 0;
}

QString MIMETypeForFileAtPath(const QString& path, const QString& defaultMIMEType) {
  QFileInfo info(path);
  // A missing file gets the default without consulting the MIME database.
  if (!info.exists()) return defaultMIMEType;
  QMimeDatabase db;
  QMimeType type = db.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
  // The extension guess comes first; content sniffing runs only when the extension gives nothing
  // better than the generic default type.
  if (!type.isValid() || type.isDefault()) type = db.mimeTypeForFile(info, QMimeDatabase::MatchContent);
  // Empty files are reported with the caller's default rather than a zero-size type.
  if (!type.isValid() || type.isDefault() || type.name() == QLatin1String("application/x-zerosize"))
    return defaultMIMEType;
  return type.name();
}

}  // namespace GDataUtilities
}  // namespace tessaly
