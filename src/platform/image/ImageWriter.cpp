/*
 * Encodes a picture in memory with Qt's image writer, then writes the bytes through a save file,
 * so each public JPEG or PNG call is an encode followed by writeBytes. A failed encode gives empty
 * bytes, which writeBytes refuses before it opens the target, so a failure never leaves a partly
 * written file.
 */
#include "platform/image/ImageWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace tessaly {
namespace {

QByteArray encode(const QImage& image, const char* format, int quality) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // A negative quality keeps the writer's default; encodePng passes -1 for this.
  if (quality >= 0) writer.setQuality(quality);
  // JPEG stores no alpha; handing the encoder an opaque picture keeps it
  // from guessing how to drop it.
  const QImage source = qstrcmp(format, "jpeg") == 0 && image.hasAlphaChannel()
                            ? image.convertToFormat(QImage::Format_RGB32)
                            : image;
  if (!writer.write(source)) return {};
  return bytes;
}

bool writeBytes(const QByteArray& bytes, const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // Empty bytes come from a null picture or a failed encode.
  if (bytes.isEmpty()) return fail(QStringLiteral("There is no picture to write."));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return fail(QStringLiteral("%1 cannot be written: %2.").arg(path, file.errorString()));
  // Only a full write followed by commit replaces the target; returning before commit lets the
  // save file discard its temporary copy and leave the old file as it was.
  if (file.write(bytes) != bytes.size() || !file.commit())
    return fail(QStringLiteral("%1 cannot be written: %2.").arg(path, file.errorString()));
  return true;
}

}  // namespace

int ImageWriter::jpegQuality(double compressionFactor) {
  // For example, 0.98 gives 98, while 1.7 (170) is clamped to 100 and -0.2 (-20) is clamped to 0.
  return std::clamp(int(std::lround(compressionFactor * 100.0)), 0, 100);
}

QByteArray ImageWriter::encodeJpeg(const QImage& image, double compressionFactor) {
  return encode(image, "jpeg", jpegQuality(compressionFactor));
}

QByteArray ImageWriter::encodePng(const QImage& image) { return encode(image, "png", -1); }

bool ImageWriter::writeJpeg(const QImage& image, const QString& path, double compressionFactor,
                            QString* error) {
  return writeBytes(encodeJpeg(image, compressionFactor), path, error);
}

bool ImageWriter::writePng(const QImage& image, const QString& path, QString* error) {
  return writeBytes(encodePng(image), path, error);
}

}  // namespace tessaly
