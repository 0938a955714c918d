// Coded answer bodies: the transfer layer's decoder (chosen by the
// Content-Encoding field, as the GData fetcher chooses it) and the request
// library's gzip reader, each fed the body in pieces as a connection hands
// it on. Input: the Content-Encoding value on the first line, then one byte
// giving the piece size, then the body. Output is counted and stopped where
// the owners stop an answer held in memory; the first kKept bytes are kept.
//
// What must hold, else the target aborts: a body either reader decodes
// whole decodes to the same bytes however it is cut into pieces, and both
// readers agree on it when both read it; those bytes written again with the
// project's gzip writer (HRDataCompressor) decode back to themselves in both
// readers; and the request library's whole-body read never gives more than
// the limit it was asked to keep to.

#include "CodedBodyInput.h"
#include "FuzzSupport.h"

#include "platform/http/HttpContentDecoding.h"
#include "platform/http/HttpLimits.h"
#include "sharing/HRDataDecompressor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

namespace {

using namespace tessaly;

// Decoded output kept for the checks; a longer one is only counted.
constexpr qsizetype kKept = 1024 * 1024;
// The limit the whole-body read is asked to keep to.
constexpr qint64 kWholeLimit = 64 * 1024;

[[noreturn]] void fail(const char* what, qsizetype a, qsizetype b) {
  std::fprintf(stderr, "content decoding: %s (%lld, %lld bytes)\n", what, static_cast<long long>(a),
               static_cast<long long>(b));
  std::abort();
}

// One reading of a body: whether it was decoded whole (every piece taken,
// the coded stream ended, the output within kKept), and the output.
struct Decoded {
  bool whole = false;
  QByteArray output;
};

Decoded transferDecode(const QStringList& codings, const QByteArray& body, qsizetype piece) {
  Decoded result;
  QString unsupported;
  auto decoder = HttpContentDecoder::forCodings(codings, &unsupported);
  if (!decoder) return result;
  qint64 produced = 0;
  QString error;
  bool taken = true;
  for (qsizetype at = 0; at < body.size() && taken; at += piece) {
    taken = decoder->decode(body.mid(at, piece), [&](const QByteArray& out) {
      produced += out.size();
      if (produced <= kKept) result.output += out;
      return produced <= kHttpMaxBodyInMemory;
    }, &error);
  }
  result.whole = taken && decoder->isComplete() && produced <= kKept;
  return result;
}

Decoded requestLibraryDecode(const QByteArray& body, qsizetype piece) {
  Decoded result;
  HRDataDecompressor decompressor;
  decompressor.setupStream();
  qint64 produced = 0;
  bool taken = true;
  for (qsizetype at = 0; at < body.size() && taken; at += piece) {
    ErrorPtr error;
    const qsizetype length = std::min(piece, body.size() - at);
    taken = decompressor.uncompressBytes(body.constData() + at, length, [&](const char* bytes, qsizetype n) {
      produced += n;
      if (produced <= kKept) result.output.append(bytes, n);
      return produced <= kHttpMaxBodyInMemory;
    }, &error);
  }
  result.whole = taken && decompressor.isComplete() && produced <= kKept;
  decompressor.closeStream();
  return result;
}

// Both readers, the same body in other pieces, and the output written again
// with the gzip writer: all must give `decoded` back.
void checkDecoded(const QStringList& codings, const QByteArray& body, const QByteArray& decoded, bool requestLibrary) {
  const Decoded again = requestLibrary ? requestLibraryDecode(body, std::max<qsizetype>(1, body.size()))
                                       : transferDecode(codings, body, 1);
  if (!again.whole || again.output != decoded)
    fail("the same body cut in other pieces decodes otherwise", decoded.size(), again.output.size());
  // The writer makes nothing of nothing, as the whole-body read reads nothing.
  if (decoded.isEmpty()) return;
  ErrorPtr error;
  const QByteArray gzip = HRDataCompressor::compressData(decoded, &error);
  if (error) fail("the gzip writer refused the output", decoded.size(), 0);
  const Decoded transfer = transferDecode({QStringLiteral("gzip")}, gzip, 4096);
  if (!transfer.whole || transfer.output != decoded)
    fail("written as gzip, the transfer decoder reads it otherwise", decoded.size(), transfer.output.size());
  const Decoded request = requestLibraryDecode(gzip, 4096);
  if (!request.whole || request.output != decoded)
    fail("written as gzip, the request library reads it otherwise", decoded.size(), request.output.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<fuzz::CodedBody> input = fuzz::codedBodyOf(data, size);
  if (!input) return 0;
  const QStringList& codings = input->codings;
  const qsizetype piece = input->piece;
  const QByteArray& body = input->body;

  const Decoded transfer = transferDecode(codings, body, piece);
  if (transfer.whole) checkDecoded(codings, body, transfer.output, false);
  const Decoded request = requestLibraryDecode(body, piece);
  if (request.whole) checkDecoded(codings, body, request.output, true);
  // Both read gzip and zlib streams by their headers, members alike.
  if (transfer.whole && request.whole && transfer.output != request.output)
    fail("the two readers decode one body otherwise", transfer.output.size(), request.output.size());

  ErrorPtr error;
  const QByteArray limited = HRDataDecompressor::uncompressData(body, &error, kWholeLimit);
  if (limited.size() > kWholeLimit) fail("the whole-body read passed its limit", limited.size(), kWholeLimit);
  if (!error && request.whole && limited != request.output)
    fail("the whole-body read and the streamed one differ", limited.size(), request.output.size());
  return 0;
}
