// Coded answer bodies: the transfer layer's decoder (chosen by the
// Content-Encoding field, as the GData fetcher chooses it) and the request
// library's gzip reader, each fed the body in pieces as a connection hands
// it on. Input: the Content-Encoding value on the first line, then one byte
// giving the piece size, then the body. Output is counted, not kept, and
// stopped where the owners stop an answer held in memory.

#include "FuzzSupport.h"

#include "platform/http/HttpContentDecoding.h"
#include "platform/http/HttpLimits.h"
#include "sharing/HRDataDecompressor.h"

#include <algorithm>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray input = fuzz::bytesOf(data, size);
  const qsizetype newline = input.indexOf('\n');
  if (newline < 0 || newline + 1 >= input.size()) return 0;
  HttpHeaders headers;
  headers.append(QStringLiteral("Content-Encoding"), QString::fromLatin1(input.left(newline)));
  const qsizetype piece = 1 + uchar(input[newline + 1]) * 16;
  const QByteArray body = input.mid(newline + 2);

  QString unsupported;
  if (auto decoder = HttpContentDecoder::forCodings(httpContentCodings(headers), &unsupported)) {
    qint64 produced = 0;
    QString error;
    for (qsizetype at = 0; at < body.size(); at += piece) {
      const bool more = decoder->decode(body.mid(at, piece), [&](const QByteArray& out) {
        produced += out.size();
        return produced <= kHttpMaxBodyInMemory;
      }, &error);
      if (!more) break;
    }
    decoder->isComplete();
  }

  HRDataDecompressor decompressor;
  decompressor.setupStream();
  qint64 produced = 0;
  for (qsizetype at = 0; at < body.size(); at += piece) {
    ErrorPtr error;
    const qsizetype length = std::min(piece, body.size() - at);
    const bool more = decompressor.uncompressBytes(body.constData() + at, length, [&](const char*, qsizetype n) {
      produced += n;
      return produced <= kHttpMaxBodyInMemory;
    }, &error);
    if (!more) break;
  }
  decompressor.closeStream();
  ErrorPtr error;
  HRDataDecompressor::uncompressData(body, &error, 1024 * 1024);
  return 0;
}
