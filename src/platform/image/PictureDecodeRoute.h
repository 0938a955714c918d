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
#include "platform/image/PictureEdit.h"

#include <functional>
#include <memory>

namespace tessaly {

class PictureDecodeRoute {
 public:
  struct Decoders {
    std::function<ImageResult(const QString& path, const DecodeOptions& options)> file;
    std::function<ImageResult(const QByteArray& bytes, const DecodeOptions& options, const QString& nameHint)> data;
    // A picture file (path) or encoded bytes (path empty) decoded at full
    // size, changed and encoded again. Optional: without it an edit is
    // refused in words.
    std::function<EditedPicture(const QString& path, const QByteArray& bytes, const QString& nameHint,
                                const PictureEdit& edit)>
        edit;
  };

  // Same contracts as ImageDecoder::decodeFile and ImageDecoder::decodeData.
  static ImageResult decodeFile(const QString& path, const DecodeOptions& options = {});
  static ImageResult decodeData(const QByteArray& bytes, const DecodeOptions& options = {},
                                const QString& nameHint = {});

  // The picture file or encoded bytes decoded at their full size, changed
  // by `edit` and encoded as JPEG (PictureEdit.h): the file's new content,
  // or the decoder's refusal.
  static EditedPicture editFile(const QString& path, const PictureEdit& edit);
  static EditedPicture editData(const QByteArray& bytes, const PictureEdit& edit, const QString& nameHint = {});

  // Installs decoders (both set), or none with nullptr; gives back the ones
  // it replaces.
  static std::shared_ptr<const Decoders> install(std::shared_ptr<const Decoders> decoders);
};

}  // namespace tessaly
