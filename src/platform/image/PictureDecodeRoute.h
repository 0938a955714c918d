#pragma once
// The one road by which the application decodes pictures from files a person
// brings (photos, their embedded previews, camera raw): every caller outside
// the image readers goes through these functions instead of ImageDecoder.
//
// The application installs, at start, a route that decodes in bounded helper
// processes (platform/decode), and removes it before it ends; tests, tools
// and benchmarks install one that decodes in their own process
// (installInProcessDecoding, platform/decode/InProcessDecoding.h). With no
// route installed nothing is decoded: every call is refused in words.
//
// Thread safety: every function may run on any thread. A call holds its own
// reference to the route it took, so removing the route never tears it down
// under a call in progress.

#include "platform/image/ImageDecoder.h"

#include <functional>
#include <memory>

namespace tessaly {

class PictureDecodeRoute {
 public:
  struct Decoders {
    std::function<ImageResult(const QString& path, const DecodeOptions& options)> file;
    std::function<ImageResult(const QByteArray& bytes, const DecodeOptions& options, const QString& nameHint)> data;
  };

  // Same contracts as ImageDecoder::decodeFile and ImageDecoder::decodeData.
  static ImageResult decodeFile(const QString& path, const DecodeOptions& options = {});
  static ImageResult decodeData(const QByteArray& bytes, const DecodeOptions& options = {},
                                const QString& nameHint = {});

  // Installs decoders (both set), or none with nullptr; gives back the ones
  // it replaces.
  static std::shared_ptr<const Decoders> install(std::shared_ptr<const Decoders> decoders);
};

}  // namespace tessaly
