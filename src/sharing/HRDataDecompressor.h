#pragma once
// Inflates gzip (or zlib) data with zlib; the wrapper is recognised by itself.
// One object inflates one stream, fed in pieces as it arrives. A gzip stream
// may be several members one after another (RFC 1952), each inflated in
// turn, as the GData fetcher's decoder does; anything else after the end is
// an error. Errors are in the request
// library's domain with code 11. Output is made in pieces of at most 256 KiB,
// so a small input that inflates hugely never needs more memory than its
// consumer lets it have.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class HRDataDecompressor {
 public:
  // A decompressor with its stream set up.
  static std::unique_ptr<HRDataDecompressor> decompressor();
  HRDataDecompressor();
  ~HRDataDecompressor();
  HRDataDecompressor(const HRDataDecompressor&) = delete;
  HRDataDecompressor& operator=(const HRDataDecompressor&) = delete;

  ErrorPtr setupStream();
  ErrorPtr closeStream();
  bool streamReady() const { return streamReady_; }
  // True once the end of the compressed stream has been read: a body that
  // ends before it is truncated.
  bool isComplete() const { return complete_; }

  // Takes output pieces; answers false to stop inflating.
  using Sink = std::function<bool(const char* bytes, qsizetype length)>;
  // Inflates the next piece into the sink. False on error (then *error is
  // set) or when the sink stopped it (then *error is left alone).
  bool uncompressBytes(const char* bytes, qsizetype length, const Sink& sink, ErrorPtr* error);
  // The inflated bytes of the next piece; a null array for empty input or on
  // error (then *error is set), which includes more than maxLength bytes of
  // output when maxLength is not negative.
  QByteArray uncompressBytes(const char* bytes, qsizetype length, ErrorPtr* error, qint64 maxLength = -1);

  // A whole compressed body inflated: truncated data is an error, and so is
  // more than maxLength bytes of output when maxLength is not negative.
  static QByteArray uncompressData(const QByteArray& data, ErrorPtr* error, qint64 maxLength = -1);
  // Inflates a file into another, 256 KiB at a time; a truncated file is an
  // error, and so is more than maxLength bytes of output when maxLength is
  // not negative.
  static bool uncompressDataFromFile(const QString& sourcePath, const QString& destinationPath, ErrorPtr* error,
                                     qint64 maxLength = -1);
  static ErrorPtr inflateErrorWithCode(int code);
  static ErrorPtr truncatedError();
  // Bytes after the end that are not a further gzip member.
  static ErrorPtr trailingDataError();
  // Output past maxLength: code 11, with an EFBIG error underneath, by which
  // isTooLargeError() knows it.
  static ErrorPtr tooLargeError(qint64 maxLength);
  static bool isTooLargeError(const ErrorPtr& error);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  QByteArray output_;  // the output piece being filled
  bool memberStart_ = true;  // the next byte begins a member
  bool gzipMember_ = false;  // the member being inflated is gzip (not zlib)
  bool streamReady_ = false;
  bool complete_ = false;
};

// Deflates data into gzip with zlib, in memory or from file to file.
class HRDataCompressor {
 public:
  static std::unique_ptr<HRDataCompressor> compressor();
  HRDataCompressor();
  ~HRDataCompressor();
  HRDataCompressor(const HRDataCompressor&) = delete;
  HRDataCompressor& operator=(const HRDataCompressor&) = delete;

  ErrorPtr setupStream();
  ErrorPtr closeStream();
  bool streamReady() const { return streamReady_; }
  // The deflated bytes for the next piece; shouldFinish ends the gzip stream.
  QByteArray compressBytes(const char* bytes, qsizetype length, ErrorPtr* error, bool shouldFinish);

  static QByteArray compressData(const QByteArray& data, ErrorPtr* error);
  static bool compressDataFromFile(const QString& sourcePath, const QString& destinationPath, ErrorPtr* error);
  static ErrorPtr deflateErrorWithCode(int code);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool streamReady_ = false;
};

}  // namespace tessaly
