#pragma once
// Inflates gzip (or zlib) data with zlib; the wrapper is recognised by itself.
// One object inflates one stream, fed in pieces as it arrives. Errors are in
// the request library's domain with code 11.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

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
  // The inflated bytes of the next piece; a null array for empty input or on
  // error (then *error is set).
  QByteArray uncompressBytes(const char* bytes, qsizetype length, ErrorPtr* error);

  static QByteArray uncompressData(const QByteArray& data, ErrorPtr* error);
  // Inflates a file into another, 256 KiB at a time.
  static bool uncompressDataFromFile(const QString& sourcePath, const QString& destinationPath, ErrorPtr* error);
  static ErrorPtr inflateErrorWithCode(int code);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool streamReady_ = false;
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
