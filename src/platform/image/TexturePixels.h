#pragma once
// Pictures made ready for upload as GL textures, the one hand-over between
// the code that builds pictures (slides, captions, backgrounds, stills) and
// the renderer that turns them into textures.
//
// Contract:
//   - rgba holds width x height pixels of 4 bytes each in the byte order
//     R, G, B, A, with premultiplied alpha, rows packed (4 x width bytes a
//     row, no padding), so glTexImage2D(GL_RGBA, GL_UNSIGNED_BYTE) takes it
//     as it is with an unpack alignment of 4;
//   - row 0 is the picture's bottom row (the picture is stored upside down),
//     so texture coordinate t = 0 is the bottom of the picture;
//   - the picture is fitted inside maxWidth x maxHeight (2048 x 2048 unless
//     told otherwise): when it is wider or higher than the limits, the
//     longer side becomes the limit and the other is truncated to a whole
//     pixel (a 3000 x 1000 picture becomes 2048 x 682); smaller pictures
//     keep their size;
//   - an empty value (width 0) means there was no picture.
// Plain value type; built on any thread, handed to whichever thread uploads.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tessaly {

struct TexturePixels {
  int width = 0;
  int height = 0;
  QByteArray rgba;

  bool isEmpty() const { return width <= 0 || height <= 0; }
  // width / height, or 0 when empty.
  float ratio() const { return isEmpty() ? 0.0f : float(width) / float(height); }

  // The picture (top row first, any format) as texture pixels.
  static TexturePixels fromImage(const QImage& image, int maxWidth = 2048, int maxHeight = 2048);
  // A picture file (orientation applied) or encoded picture bytes; empty
  // when they cannot be decoded, with the reason in *error.
  static TexturePixels fromFile(const QString& path, QString* error = nullptr);
  static TexturePixels fromData(const QByteArray& bytes, QString* error = nullptr);

  // The size a picture of w x h gets under the limits (see the contract).
  static QSize fittedSize(int w, int h, int maxWidth = 2048, int maxHeight = 2048);

  // Back to a picture, top row first (Format_RGBA8888_Premultiplied); for
  // tests and stills.
  QImage toImage() const;
};

}  // namespace tessaly
