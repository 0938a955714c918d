#include "platform/image/PictureDecodeRoute.h"

#include "platform/RouteSlot.h"

namespace tessaly {

namespace {

RouteSlot<PictureDecodeRoute::Decoders> g_pictureRoute;

std::shared_ptr<const PictureDecodeRoute::Decoders> currentDecoders() { return g_pictureRoute.current(); }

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

EditedPicture PictureDecodeRoute::editFile(const QString& path, const PictureEdit& edit) {
  if (const auto route = currentDecoders(); route && route->edit) return route->edit(path, {}, {}, edit);
  return editFileHere(path, edit);
}

EditedPicture PictureDecodeRoute::editData(const QByteArray& bytes, const PictureEdit& edit, const QString& nameHint) {
  if (const auto route = currentDecoders(); route && route->edit) return route->edit({}, bytes, nameHint, edit);
  return editDataHere(bytes, nameHint, edit);
}

void PictureDecodeRoute::install(std::shared_ptr<const Decoders> decoders) {
  g_pictureRoute.install(std::move(decoders));
}

}  // namespace tessaly
