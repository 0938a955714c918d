#include "platform/media/ClipDecodeRoute.h"

#include "platform/RouteSlot.h"

#include <cmath>

namespace tessaly {

namespace {

RouteSlot<ClipDecodeRoute::Readers> g_clipReaders;

std::shared_ptr<const ClipDecodeRoute::Readers> currentReaders() { return g_clipReaders.current(); }

// True when turning by `degrees` exchanges a picture's width and height.
bool quarterTurn(double degrees) {
  const double quarters = std::fabs(std::remainder(degrees, 180.0));
  return std::fabs(quarters - 90.0) < 1.0;
}

}  // namespace

QSize ClipDecodeRoute::stillBound(QSize bound) {
  return bound.isEmpty() ? QSize(kClipPictureMaxSide, kClipPictureMaxSide) : bound;
}

ClipInfo ClipDecodeRoute::openHere(const QString& path, QString* error) {
  const std::shared_ptr<ClipReader> reader = ClipReader::open(path, error);
  return reader ? reader->info() : ClipInfo{};
}

QImage ClipDecodeRoute::stillHere(const QString& path, double seconds, QSize bound, QString* error) {
  QString why;
  const std::shared_ptr<ClipReader> reader = ClipReader::open(path, &why);
  if (!reader) {
    if (error) *error = why;
    return {};
  }
  // The reader fits the stored picture, then turns it upright: a quarter
  // turn fits it inside the bound turned the same way.
  const QSize upright = stillBound(bound);
  reader->setPictureBound(quarterTurn(reader->info().rotation) ? upright.transposed() : upright);
  QImage picture = reader->imageAt(seconds);
  if (picture.isNull()) {
    why = reader->errorString();
    if (error)
      *error = why.isEmpty() ? QStringLiteral("No picture of the clip \"%1\" can be decoded.").arg(path) : why;
    return {};
  }
  // A turn that is no quarter turn makes the picture wider than it was.
  if (picture.width() > upright.width() || picture.height() > upright.height())
    picture = picture.scaled(upright, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return picture;
}

ClipInfo ClipDecodeRoute::open(const QString& path, QString* error) {
  if (const auto route = currentReaders()) return route->open(path, error);
  return openHere(path, error);
}

QImage ClipDecodeRoute::still(const QString& path, double seconds, QSize bound, QString* error) {
  if (const auto route = currentReaders()) return route->still(path, seconds, bound, error);
  return stillHere(path, seconds, bound, error);
}

void ClipDecodeRoute::install(std::shared_ptr<const Readers> readers) {
  g_clipReaders.install(std::move(readers));
}

}  // namespace tessaly
