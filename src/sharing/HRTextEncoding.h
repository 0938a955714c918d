#pragma once
// Text encodings named by IANA character-set names ("utf-8", "iso-8859-1",
// "windows-1252", "shift_jis"), converted through ICU. The request library
// keeps an encoding as such a name.

#include <QByteArray>
#include <QString>

namespace tessaly::HRTextEncoding {

inline const QString kUTF8 = QStringLiteral("UTF-8");
inline const QString kISOLatin1 = QStringLiteral("ISO-8859-1");

// The "charset" parameter of a Content-Type value ("text/html;
// charset=\"utf-8\"" gives "utf-8"), unquoted; empty when there is none. The
// name is not checked (isKnown).
QString charsetOfContentType(const QString& contentType);
// True when ICU knows the name.
bool isKnown(const QString& charset);
// The IANA name in lower case ("utf-8" for "UTF8"); empty when unknown.
QString ianaName(const QString& charset);
// Converts text; ok is false (and the result empty) when a character cannot
// be written in the encoding or the encoding is unknown.
QByteArray encode(const QString& text, const QString& charset, bool* ok = nullptr);
// Converts bytes; ok is false when the encoding is unknown or the bytes are
// not valid in it.
QString decode(const QByteArray& bytes, const QString& charset, bool* ok = nullptr);

}  // namespace tessaly::HRTextEncoding
