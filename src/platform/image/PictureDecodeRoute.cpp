/*
 * Forwards each decode or edit to the decoders held in one process-wide RouteSlot. Each call takes
 * its own shared reference to the current decoders. With no decoders installed, each call returns
 * a failure that names the file.
 */
#include "platform/image/PictureDecodeRoute.h"

#include "platform/RouteSlot.h"

namespace tessaly {

namespace {

RouteSlot<PictureDecodeRoute::Decoders> g_pictureRoute;

std::shared_ptr<const PictureDecodeRoute::Decoders> currentDecoders() { return g_pictureRoute.current(); }

ImageResult noRoute(const QString& name) {
  return ImageResult::failure(
      QStringLiteral("The picture \"%1\" was not read: no picture decoding is set up in this program.").arg(name));
}

}  // namespace

ImageResult PictureDecodeRoute::decodeFile(const QString& path, const DecodeOptions& options) {
  // The local shared pointer keeps these decoders alive even if install(nullptr) runs during the
  // call.
  if (const auto route = currentDecoders()) return route->file(path, options);
  return noRoute(path);
}

ImageResult PictureDecodeRoute::decodeData(const QByteArray& bytes, const DecodeOptions& options,
                                           const QString& nameHint) {
  if (const auto route = currentDecoders()) return route->data(bytes, options, nameHint);
  // With an empty nameHint, the message names an empty string in quotes.
  return noRoute(nameHint);
}

EditedPicture PictureDecodeRoute::editFile(const QString& path, const PictureEdit& edit) {
  // Edit is optional in Decoders, so it is checked as well as the route. A file edit passes empty
  // bytes and an empty nameHint.
  if (const auto route = currentDecoders(); route && route->edit) return route->edit(path, {}, {}, edit);
  return EditedPicture::failure(noRoute(path).error);
}

EditedPicture PictureDecodeRoute::editData(const QByteArray& bytes, const PictureEdit& edit, const QString& nameHint) {
  if (const auto route = currentDecoders(); route && route->edit) return route->edit({}, bytes, nameHint, edit);
  return EditedPicture::failure(noRoute(nameHint).error);
}

std::shared_ptr<const PictureDecodeRoute::Decoders> PictureDecodeRoute::install(
    std::shared_ptr<const Decoders> decoders) {
  // Gives back the decoders that were installed before, or nullptr when there were none.
  return g_pictureRoute.install(std::move(decoders));
}

}  // namespace tessaly
