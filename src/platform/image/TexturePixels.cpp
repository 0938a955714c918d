/*
 * Turns pictures into rows of premultiplied RGBA bytes stored bottom row first, and back again.
 * fromFile and fromData decode through PictureDecodeRoute at a bounded side, then fromImage fits
 * the picture inside the given maximum size and copies its rows in reverse order; toImage reverses
 * them once more to give a top-down QImage.
 */
#include "platform/image/TexturePixels.h"

#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/PictureDecodeRoute.h"

#include <cstring>

namespace tessaly {

QSize TexturePixels::fittedSize(int w, int h, int maxWidth, int maxHeight) {
  if (w <= 0 || h <= 0) return {0, 0};
  if (w > maxWidth || h > maxHeight) {
    // Fitting 4000 x 3000 into 2048 x 2048 gives 2048 x (3000 * 2048 / 4000) = 2048 x 1536; the
    // 64-bit product cannot overflow, and the result is at least 1 pixel for a very thin picture.
    if (w > h) return QSize(maxWidth, std::max(1, int(qint64(h) * maxWidth / w)));
    return QSize(std::max(1, int(qint64(w) * maxHeight / h)), maxHeight);
  }
  return QSize(w, h);
}

TexturePixels TexturePixels::fromImage(const QImage& image, int maxWidth, int maxHeight) {
  TexturePixels pixels;
  if (image.isNull()) return pixels;
  const QSize size = fittedSize(image.width(), image.height(), maxWidth, maxHeight);
  QImage fitted = size == image.size()
                      ? image
                      : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // In this format each pixel is four bytes in R, G, B, A order, so a row is width * 4 bytes.
  fitted = fitted.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  pixels.width = fitted.width();
  pixels.height = fitted.height();
  const qsizetype rowBytes = qsizetype(pixels.width) * 4;
  pixels.rgba.resize(rowBytes * pixels.height);
  char* out = pixels.rgba.data();
  // Stored row 0 is the picture's last scanline.
  for (int y = 0; y < pixels.height; ++y)
    std::memcpy(out + rowBytes * y, fitted.constScanLine(pixels.height - 1 - y), size_t(rowBytes));
  return pixels;
}

namespace {

// Pictures for textures are decoded at a bounded size: twice what a texture
// keeps, so that fromImage still fits them by the texture's own size rule
// (sizes rounded down) from a picture with all the detail it keeps.
DecodeOptions textureDecode() {
  DecodeOptions options;
  options.maxSide = 2 * image::kTextureMaxSide;
  return options;
}

}  // namespace

TexturePixels TexturePixels::fromFile(const QString& path, QString* error) {
  // On failure the decoder's words go to *error when it is given, and empty pixels come back.
  ImageResult decoded = PictureDecodeRoute::decodeFile(path, textureDecode());
  if (!decoded.ok()) {
    if (error) *error = decoded.error;
    return {};
  }
  return fromImage(decoded.image);
}

TexturePixels TexturePixels::fromData(const QByteArray& bytes, QString* error) {
  ImageResult decoded = PictureDecodeRoute::decodeData(bytes, textureDecode());
  if (!decoded.ok()) {
    if (error) *error = decoded.error;
    return {};
  }
  return fromImage(decoded.image);
}

QImage TexturePixels::toImage() const {
  // Refuses when the bytes are fewer than width * height * 4.
  if (isEmpty() || rgba.size() < qsizetype(width) * height * 4) return {};
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  const qsizetype rowBytes = qsizetype(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), rgba.constData() + rowBytes * (height - 1 - y), size_t(rowBytes));
  return image;
}

}  // namespace tessaly
