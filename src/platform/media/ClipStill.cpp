#include "platform/media/ClipStill.h"

#include "platform/media/ClipDecodeRoute.h"

#include <cmath>

namespace tessaly {

namespace {

// True when turning by `degrees` exchanges a picture's width and height.
bool quarterTurn(double degrees) {
  const double quarters = std::fabs(std::remainder(degrees, 180.0));
  return std::fabs(quarters - 90.0) < 1.0;
}

}  // namespace

ClipInfo ClipStill::open(const QString& path, QString* error) {
  const std::shared_ptr<ClipReader> reader = ClipReader::open(path, error);
  return reader ? reader->info() : ClipInfo{};
}

QImage ClipStill::read(const QString& path, double seconds, QSize bound, QString* error) {
  QString why;
  const std::shared_ptr<ClipReader> reader = ClipReader::open(path, &why);
  if (!reader) {
    if (error) *error = why;
    return {};
  }
  // The reader fits the stored picture, then turns it upright: a quarter
  // turn fits it inside the bound turned the same way.
  const QSize upright = ClipDecodeRoute::stillBound(bound);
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

}  // namespace tessaly
