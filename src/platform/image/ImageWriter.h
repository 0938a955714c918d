#pragma once
// Writes pictures as JPEG or PNG files.
//
// A JPEG compression factor f (0..1, 1.0 the best quality) is written with
// the encoder's quality round(f x 100). JPEG has no alpha: transparent parts
// come out black, as a premultiplied picture's colour there is black.
//
// Files are written atomically: the picture goes to a temporary file beside
// the target, which replaces the target only once it is complete. A failed
// write (full disk, no permission) leaves the old file as it was and
// answers false with the reason in *error.
//
// Thread safety: any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tessaly {

class ImageWriter {
 public:
  static bool writeJpeg(const QImage& image, const QString& path, double compressionFactor,
                        QString* error = nullptr);
  static bool writePng(const QImage& image, const QString& path, QString* error = nullptr);

  // Encoded bytes, or empty bytes for a null picture.
  static QByteArray encodeJpeg(const QImage& image, double compressionFactor);
  static QByteArray encodePng(const QImage& image);

  // The encoder quality (0..100) for a compression factor.
  static int jpegQuality(double compressionFactor);
};

}  // namespace tessaly
