// The text encodings of answers: the charset named by a Content-Type, then
// the body decoded in it (and written back in it). Input: the Content-Type
// value on the first line, the body after it. A first line without a
// charset takes one from a list of the encodings answers use, picked by the
// body's first byte, so every kind of converter is reached.

#include "FuzzSupport.h"

#include "sharing/HRTextEncoding.h"

#include <QStringList>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  static const QStringList kCharsets = {
      "utf-8",     "iso-8859-1", "windows-1252", "utf-16",    "utf-16le", "utf-16be", "utf-32",
      "shift_jis", "euc-jp",     "iso-2022-jp",  "gb18030",   "gbk",      "big5",     "euc-kr",
      "koi8-r",    "us-ascii",   "utf-7",        "scsu",      "bocu-1",   "hz-gb-2312", "iso-2022-kr",
      "ibm037",    "macintosh",  "cesu-8",       "x-mac-japanese"};
  const QByteArray input = fuzz::bytesOf(data, size);
  const qsizetype newline = input.indexOf('\n');
  const QString contentType = QString::fromLatin1(newline < 0 ? input : input.left(newline));
  QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);
  QString charset = HRTextEncoding::charsetOfContentType(contentType);
  if (charset.isEmpty() && !body.isEmpty()) {
    charset = kCharsets[uchar(body[0]) % kCharsets.size()];
    body.remove(0, 1);
  }
  if (!HRTextEncoding::isKnown(charset)) return 0;
  HRTextEncoding::ianaName(charset);
  bool ok = false;
  const QString text = HRTextEncoding::decode(body, charset, &ok);
  if (ok) HRTextEncoding::encode(text, charset);
  return 0;
}
