/*
 * Opens ICU converters (a fresh one per call, closed by unique_ptr) to check and normalise charset
 * names and to convert text. Also parses the charset parameter out of Content-Type values. Each
 * converter stops at the first unmappable or invalid sequence, so encode and decode fail as a
 * whole rather than substituting characters.
 */
#include "sharing/HRTextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace tessaly::HRTextEncoding {

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first character it cannot convert.
Converter open(const QString& charset) {
  // An empty name is treated as unknown and is never passed to ICU.
  if (charset.isEmpty()) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(charset.toLatin1().constData(), &status));
  // Only error statuses count as failure; ICU warnings, which are positive, still return the
  // converter.
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return c;
}

}  // namespace

QString charsetOfContentType(const QString& contentType) {
  const QString value = contentType.trimmed();
  // Parameters count only after the first ';'. For 'text/html; Charset="UTF-8"; x=1', 'charset='
  // is found without regard to case, the next 8 characters are skipped, the text is cut at the
  // next ';' to '"UTF-8"', and the quotes are stripped to give UTF-8.
  const int semicolon = static_cast<int>(value.indexOf(';'));
  if (semicolon < 0) return {};
  const QString rest = value.mid(semicolon);
  const int at = static_cast<int>(rest.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive));
  if (at < 0) return {};
  QString name = rest.mid(at + 8);
  const int end = static_cast<int>(name.indexOf(';'));
  if (end >= 0) name = name.left(end);
  name = name.trimmed();
  if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
  return name;
}

bool isKnown(const QString& charset) { return open(charset) != nullptr; }

QString ianaName(const QString& charset) {
  Converter c = open(charset);
  if (!c) return {};
  UErrorCode status = U_ZERO_ERROR;
  const char* internal = ucnv_getName(c.get(), &status);
  // Tries the IANA alias first, then the MIME alias. If neither exists, it returns the given name
  // in lower case.
  const char* iana = ucnv_getStandardName(internal, "IANA", &status);
  if (U_FAILURE(status) || !iana) iana = ucnv_getStandardName(internal, "MIME", &status);
  if (U_FAILURE(status) || !iana) return charset.toLower();
  return QString::fromLatin1(iana).toLower();
}

QByteArray encode(const QString& text, const QString& charset, bool* ok) {
  if (ok) *ok = false;
  Converter c = open(charset);
  if (!c) return {};
  if (text.isEmpty()) {
    if (ok) *ok = true;
    return {};
  }
  // The buffer is sized by ICU's worst case for this converter, so the stop callback is what ends
  // a failing conversion.
  QByteArray out(static_cast<qsizetype>(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(c.get()))), '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(n);
  if (ok) *ok = true;
  return out;
}

QString decode(const QByteArray& bytes, const QString& charset, bool* ok) {
  if (ok) *ok = false;
  Converter c = open(charset);
  if (!c) return {};
  // Leaves room for two UTF-16 units per input byte plus one more.
  QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                  bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
  // Invalid bytes and any other conversion error both give an empty string with ok false.
  if (U_FAILURE(status)) return {};
  out.resize(n);
  if (ok) *ok = true;
  return out;
}

}  // namespace tessaly::HRTextEncoding
