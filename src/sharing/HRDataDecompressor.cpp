/*
 * Compresses and decompresses with zlib, in memory or from file to file. HRDataDecompressor
 * inflates zlib or gzip data piece by piece into a sink, accepting further gzip members after a
 * gzip one, refusing bytes after a zlib stream, and reporting a stream that stops short;
 * HRDataCompressor deflates into a gzip wrapper. Both share transformFile, which reads the source
 * in 256 KiB chunks and passes each through the codec's step to the destination. Each object owns
 * one z_stream, opened by setupStream and freed by closeStream or the destructor; errors are
 * HRCompressionError in NetworkRequestErrorDomain, with the file's or errno's error underneath.
 */
#include "sharing/HRDataDecompressor.h"

#include "platform/http/HttpBodyBuffer.h"
#include "sharing/SharingConstants.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cerrno>

namespace tessaly {

namespace {

// Source files are read in chunks of 262144 bytes (256 KiB).
constexpr qint64 kFileChunk = 262144;
// Inflated output is handed on in pieces of at most this size.
constexpr qsizetype kOutputPiece = 262144;

ErrorPtr fileError(const QString& text, const QFileDevice& file) {
  // The file's own code and text go underneath, so the caller sees both the operation and the
  // reason.
  auto underlying = Error::make(kPOSIXErrorDomain, static_cast<int>(file.error()), file.errorString());
  return Error::make(NetworkRequestErrorDomain, HRCompressionError, text, underlying);
}

// Streams sourcePath through a codec into destinationPath; the texts name the
// operation's failures. step(codec, data, n, last, write, error) hands its
// output to write(), which answers false when the file cannot take it;
// finish(codec) may find fault with the whole once the input is used up.
template <class Codec, class Step, class Finish>
bool transformFile(const QString& source, const QString& destination, ErrorPtr* error, const QString& createText,
                   const QString& missingText, const QString& readText, const QString& writeText, Step step,
                   Finish finish) {
  auto fail = [&](ErrorPtr e) {
    if (error) *error = std::move(e);
    return false;
  };
  // Checked first so a missing source gets its own text instead of a read failure.
  if (!QFile::exists(source))
    return fail(Error::make(NetworkRequestErrorDomain, HRCompressionError, missingText.arg(source)));
  QFile in(source);
  QFile out(destination);
  // The destination is opened, and so emptied, before the source; a source that then cannot be
  // read leaves an empty destination.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return fail(fileError(createText.arg(source, destination), out));
  if (!in.open(QIODevice::ReadOnly)) return fail(fileError(readText.arg(source), in));
  auto codec = Codec::create();
  if (ErrorPtr e = codec->setupStream()) return fail(e);
  QByteArray buffer(kFileChunk, Qt::Uninitialized);
  while (codec->streamReady()) {
    const qint64 n = in.read(buffer.data(), kFileChunk);
    if (n < 0) {
      codec->closeStream();
      return fail(fileError(readText.arg(source), in));
    }
    // atEnd after the read marks the final chunk, which the compressor needs in order to finish
    // its stream.
    const bool last = in.atEnd();
    // Nothing read but not at the end: the loop stops and finish judges what came so far.
    if (n == 0 && !last) break;
    ErrorPtr e;
    bool written = true;
    auto write = [&](const char* bytes, qsizetype length) {
      written = out.write(bytes, length) == length;
      return written;
    };
    step(*codec, buffer.constData(), n, last, write, &e);
    // The decompressor returns false on a refused write without an error of its own, and the
    // compressor's step ignores write's answer, so `written` is what catches a short write.
    if (!written) {
      codec->closeStream();
      return fail(fileError(writeText.arg(source, destination), out));
    }
    if (e) {
      codec->closeStream();
      return fail(e);
    }
    if (n == 0 || last) break;
  }
  // The files are closed before finish runs; a finish error does not remove what was written.
  in.close();
  out.close();
  if (ErrorPtr e = finish(*codec)) {
    codec->closeStream();
    return fail(e);
  }
  // Closing the stream can still fail, and that fails the whole transform.
  if (ErrorPtr e = codec->closeStream()) return fail(e);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

struct HRDataDecompressor::Stream {
  z_stream z{};
};

HRDataDecompressor::HRDataDecompressor() : stream_(std::make_unique<Stream>()) {}

HRDataDecompressor::~HRDataDecompressor() {
  // Frees zlib's state when the owner never closed the stream.
  if (streamReady_) closeStream();
}

std::unique_ptr<HRDataDecompressor> HRDataDecompressor::decompressor() {
  auto d = std::make_unique<HRDataDecompressor>();
  // A setup error is dropped here; uncompressBytes tries setup again while the stream is not
  // ready.
  d->setupStream();
  return d;
}

ErrorPtr HRDataDecompressor::setupStream() {
  // Calling again on an open stream does nothing; the member flags are reset only with a new
  // stream.
  if (streamReady_) return nullptr;
  stream_->z = z_stream{};
  complete_ = false;
  memberStart_ = true;
  gzipMember_ = false;
  // 15 window bits plus 32: a zlib or gzip header is recognised by itself.
  const int status = inflateInit2(&stream_->z, 47);
  if (status != Z_OK) return inflateErrorWithCode(status);
  streamReady_ = true;
  return nullptr;
}

ErrorPtr HRDataDecompressor::closeStream() {
  if (!streamReady_) return nullptr;
  // Cleared before inflateEnd so a failing end is not tried again from the destructor.
  streamReady_ = false;
  const int status = inflateEnd(&stream_->z);
  return status == Z_OK ? nullptr : inflateErrorWithCode(status);
}

bool HRDataDecompressor::uncompressBytes(const char* bytes, qsizetype length, const Sink& sink, ErrorPtr* error) {
  // Empty input is no work and does not open the stream.
  if (length <= 0) return true;
  if (!streamReady_) {
    if (ErrorPtr e = setupStream()) {
      if (error) *error = e;
      return false;
    }
  }
  auto fail = [&](ErrorPtr e) {
    if (error) *error = std::move(e);
    return false;
  };
  z_stream& z = stream_->z;
  // One 256 KiB output buffer, reused for every inflate call.
  if (output_.size() != kOutputPiece) output_.resize(kOutputPiece);
  while (length > 0) {
    if (memberStart_) {
      // Only another gzip member may follow a gzip member; after a zlib
      // stream nothing may follow at all.
      const bool gzip = static_cast<unsigned char>(bytes[0]) == 0x1f;
      if (complete_ && (!gzipMember_ || !gzip)) return fail(trailingDataError());
      memberStart_ = false;
      gzipMember_ = gzip;
      complete_ = false;
    }
    // zlib counts input in 32 bits.
    const auto slice = static_cast<uInt>(std::min<qsizetype>(length, 1 << 30));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    z.avail_in = slice;
    for (;;) {
      z.next_out = reinterpret_cast<Bytef*>(output_.data());
      z.avail_out = static_cast<uInt>(output_.size());
      const int status = inflate(&z, Z_NO_FLUSH);
      const auto produced = static_cast<qsizetype>(output_.size() - z.avail_out);
      // A sink's false stops at once with no error set here; the sink records its own reason.
      if (produced > 0 && !sink(output_.constData(), produced)) return false;
      if (status == Z_STREAM_END) {
        // The member ended; what follows, now or in a later piece, is
        // looked at as the start of the next one.
        complete_ = true;
        memberStart_ = true;
        // Reset lets the same stream take the next member without a new setup.
        const int reset = inflateReset(&z);
        if (reset != Z_OK) return fail(inflateErrorWithCode(reset));
        break;
      }
      // No progress without more input: everything given has been used.
      if (status == Z_BUF_ERROR && z.avail_in == 0) break;
      if (status != Z_OK) return fail(inflateErrorWithCode(status));
      // All input was used and the output was not full, so inflate has nothing more to give now; a
      // full output loops again to drain it.
      if (z.avail_in == 0 && z.avail_out > 0) break;
    }
    // After a member's end the unused bytes stay in `length`, and the outer loop starts the next
    // member at them.
    const qsizetype used = slice - z.avail_in;
    bytes += used;
    length -= used;
  }
  return true;
}

QByteArray HRDataDecompressor::uncompressBytes(const char* bytes, qsizetype length, ErrorPtr* error,
                                               qint64 maxLength) {
  if (length <= 0) return {};
  // Not null: a success with no output is told apart from the null returned on failure, which
  // uncompressData relies on.
  QByteArray out("");
  ErrorPtr e;
  const bool ok = uncompressBytes(bytes, length, [&](const char* piece, qsizetype n) {
    // A limit of 0 holds nothing; the room never grows past the limit.
    if ((maxLength == 0) || (maxLength > 0 && !appendBodyWithinLimit(out, piece, n, maxLength))) {
      e = tooLargeError(maxLength);
      return false;
    }
    // With a positive limit the piece is added only through appendBodyWithinLimit.
    if (maxLength < 0) out.append(piece, n);
    return true;
  }, &e);
  if (!ok) {
    if (error) *error = e;
    return {};
  }
  return out;
}

QByteArray HRDataDecompressor::uncompressData(const QByteArray& data, ErrorPtr* error, qint64 maxLength) {
  if (data.isEmpty()) return {};
  auto d = decompressor();
  QByteArray out = d->uncompressBytes(data.constData(), data.size(), error, maxLength);
  // Data that stops inside a member, such as a gzip body cut before its trailer, is refused as
  // truncated.
  if (!out.isNull() && !d->isComplete()) {
    if (error) *error = truncatedError();
    return {};
  }
  return out;
}

namespace {
// Gives transformFile a fresh codec of each kind.
struct InflateCodec {
  static std::unique_ptr<HRDataDecompressor> create() { return std::make_unique<HRDataDecompressor>(); }
};
struct DeflateCodec {
  static std::unique_ptr<HRDataCompressor> create() { return std::make_unique<HRDataCompressor>(); }
};
}  // namespace

bool HRDataDecompressor::uncompressDataFromFile(const QString& source, const QString& destination, ErrorPtr* error,
                                                qint64 maxLength) {
  // Counts output across all chunks, so the limit covers the whole file and not one chunk.
  qint64 written = 0;
  return transformFile<InflateCodec>(
      source, destination, error, hrtext::kDecompressionCreateFile, hrtext::kDecompressionNoSource,
      hrtext::kDecompressionRead, hrtext::kDecompressionWrite,
      [&written, maxLength](HRDataDecompressor& d, const char* data, qint64 n, bool, const Sink& write, ErrorPtr* e) {
        d.uncompressBytes(data, n, [&](const char* piece, qsizetype length) {
          // A negative limit means none, 0 refuses any output; e.g. with 1000 allowed and 900
          // written, a 200-byte piece fails.
          if (maxLength >= 0 && written + length > maxLength) {
            *e = tooLargeError(maxLength);
            return false;
          }
          written += length;
          return write(piece, length);
        }, e);
      },
      [](HRDataDecompressor& d) { return d.isComplete() ? nullptr : truncatedError(); });
}

ErrorPtr HRDataDecompressor::inflateErrorWithCode(int code) {
  return Error::make(NetworkRequestErrorDomain, HRCompressionError,
                     hrtext::kDecompressionFailedWithCode.arg(static_cast<short>(code)));
}

ErrorPtr HRDataDecompressor::trailingDataError() {
  return Error::make(NetworkRequestErrorDomain, HRCompressionError, hrtext::kDecompressionTrailingData);
}

ErrorPtr HRDataDecompressor::truncatedError() {
  return Error::make(NetworkRequestErrorDomain, HRCompressionError, hrtext::kDecompressionTruncated);
}

ErrorPtr HRDataDecompressor::tooLargeError(qint64 maxLength) {
  // The EFBIG underneath is what isTooLargeError looks for, telling a limit refusal from other
  // compression errors.
  return Error::make(NetworkRequestErrorDomain, HRCompressionError, hrtext::kDecompressionTooLarge.arg(maxLength),
                     Error::make(kPOSIXErrorDomain, EFBIG));
}

bool HRDataDecompressor::isTooLargeError(const ErrorPtr& error) {
  return error && error->code() == HRCompressionError && error->underlyingError() &&
         error->underlyingError()->domain() == kPOSIXErrorDomain && error->underlyingError()->code() == EFBIG;
}

// ---------------------------------------------------------------------------

struct HRDataCompressor::Stream {
  z_stream z{};
};

HRDataCompressor::HRDataCompressor() : stream_(std::make_unique<Stream>()) {}

HRDataCompressor::~HRDataCompressor() {
  if (streamReady_) closeStream();
}

std::unique_ptr<HRDataCompressor> HRDataCompressor::compressor() {
  auto c = std::make_unique<HRDataCompressor>();
  c->setupStream();
  return c;
}

ErrorPtr HRDataCompressor::setupStream() {
  if (streamReady_) return nullptr;
  stream_->z = z_stream{};
  // 15 window bits plus 16: a gzip wrapper.
  const int status = deflateInit2(&stream_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (status != Z_OK) return deflateErrorWithCode(status);
  streamReady_ = true;
  return nullptr;
}

ErrorPtr HRDataCompressor::closeStream() {
  if (!streamReady_) return nullptr;
  streamReady_ = false;
  const int status = deflateEnd(&stream_->z);
  // A stream ended early (an error path) reports Z_DATA_ERROR: not a new failure.
  return status == Z_OK || status == Z_DATA_ERROR ? nullptr : deflateErrorWithCode(status);
}

QByteArray HRDataCompressor::compressBytes(const char* bytes, qsizetype length, ErrorPtr* error, bool shouldFinish) {
  // No input and no finish asked: no output and no stream.
  if (length <= 0 && !shouldFinish) return {};
  // Finishing a stream that was never started gives nothing either.
  if (length <= 0 && shouldFinish && !streamReady_) return {};
  if (!streamReady_) {
    if (ErrorPtr e = setupStream()) {
      if (error) *error = e;
      return {};
    }
  }
  z_stream& z = stream_->z;
  // Room starts at half the input, at least 4096 bytes: 1000000 bytes start with 500000, doubled
  // whenever full.
  QByteArray out(std::max<qsizetype>(4096, length / 2), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
  z.avail_in = static_cast<uInt>(std::max<qsizetype>(0, length));
  qsizetype produced = 0;
  const int flush = shouldFinish ? Z_FINISH : Z_NO_FLUSH;
  for (;;) {
    if (produced == out.size()) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(out.size() - produced);
    const int status = deflate(&z, flush);
    // next_out started at `produced`, so out.size() minus avail_out is the total written so far.
    produced = out.size() - z.avail_out;
    if (status == Z_STREAM_END) break;
    // Without finishing, Z_BUF_ERROR with no input left means deflate has nothing more to do now.
    if (status == Z_BUF_ERROR && z.avail_in == 0 && !shouldFinish) break;
    if (status != Z_OK && status != Z_BUF_ERROR) {
      if (error) *error = deflateErrorWithCode(status);
      return {};
    }
    // All input taken and room to spare: deflate holds the rest until more input or the finish.
    if (status == Z_OK && z.avail_out > 0 && z.avail_in == 0 && !shouldFinish) break;
  }
  out.resize(produced);
  return out;
}

QByteArray HRDataCompressor::compressData(const QByteArray& data, ErrorPtr* error) {
  if (data.isEmpty()) return {};
  auto c = compressor();
  return c->compressBytes(data.constData(), data.size(), error, true);
}

bool HRDataCompressor::compressDataFromFile(const QString& source, const QString& destination, ErrorPtr* error) {
  return transformFile<DeflateCodec>(
      source, destination, error, hrtext::kCompressionCreateFile, hrtext::kCompressionNoSource,
      hrtext::kCompressionRead, hrtext::kCompressionWrite,
      [](HRDataCompressor& c, const char* data, qint64 n, bool last, const HRDataDecompressor::Sink& write,
         ErrorPtr* e) {
        // The last chunk is deflated with Z_FINISH, which writes the gzip trailer; earlier chunks
        // may give no output while deflate buffers.
        const QByteArray output = c.compressBytes(data, n, e, last);
        if (!output.isEmpty()) write(output.constData(), output.size());
      },
      [](HRDataCompressor&) -> ErrorPtr { return nullptr; });
}

ErrorPtr HRDataCompressor::deflateErrorWithCode(int code) {
  return Error::make(NetworkRequestErrorDomain, HRCompressionError,
                     hrtext::kCompressionFailedWithCode.arg(static_cast<short>(code)));
}

}  // namespace tessaly
