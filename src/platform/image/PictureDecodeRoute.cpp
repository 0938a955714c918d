#include "platform/image/PictureDecodeRoute.h"

#include <mutex>

namespace tessaly {

namespace {

std::mutex g_lock;
std::shared_ptr<const PictureDecodeRoute::Decoders> g_decoders;

std::shared_ptr<const PictureDecodeRoute::Decoders> currentDecoders() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_decoders;
}

}  // namespace

ImageResult PictureDecodeRoute::decodeFile(const QString& path, const DecodeOptions& options) {
  if (const auto route = currentDecoders()) return route->file(path, options);
  return ImageDecoder::decodeFile(path, options);
}

ImageResult PictureDecodeRoute::decodeData(const QByteArray& bytes, const DecodeOptions& options,
                                           const QString& nameHint) {
  if (const auto route = currentDecoders()) return route->data(bytes, options, nameHint);
  return ImageDecoder::decodeData(bytes, options, nameHint);
}

void PictureDecodeRoute::install(std::shared_ptr<const Decoders> decoders) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_decoders = std::move(decoders);
}

}  // namespace tessaly
