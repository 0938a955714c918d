#include "ImageFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

namespace tessaly::test {

QImage quarters(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  const int hw = width / 2, hh = height / 2;
  p.fillRect(0, 0, hw, hh, Qt::red);
  p.fillRect(hw, 0, width - hw, hh, Qt::green);
  p.fillRect(0, hh, hw, height - hh, Qt::blue);
  p.fillRect(hw, hh, width - hw, height - hh, Qt::white);
  return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.write(image);
  return bytes;
}

namespace {
void put16(QByteArray& b, quint16 v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8));
}
void put32(QByteArray& b, quint32 v) {
  put16(b, quint16(v & 0xFFFF));
  put16(b, quint16(v >> 16));
}
void putBE32(QByteArray& b, quint32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.append(char((v >> shift) & 0xFF));
}
void putEntry(QByteArray& b, quint16 tag, quint16 type, quint32 count, quint32 value) {
  put16(b, tag);
  put16(b, type);
  put32(b, count);
  put32(b, value);
}
}  // namespace

QByteArray withExif(const QByteArray& jpeg, int orientation, const QByteArray& thumbnail) {
  QByteArray tiff("II*\0", 4);
  put32(tiff, 8);
  // IFD0: the orientation; IFD1 (when there is a thumbnail): where it lies.
  const quint32 ifd1 = thumbnail.isEmpty() ? 0 : 8 + 2 + 12 + 4;
  put16(tiff, 1);
  putEntry(tiff, 0x0112, 3, 1, quint32(orientation));
  put32(tiff, ifd1);
  if (!thumbnail.isEmpty()) {
    const quint32 thumbOffset = ifd1 + 2 + 2 * 12 + 4;
    put16(tiff, 2);
    putEntry(tiff, 0x0201, 4, 1, thumbOffset);
    putEntry(tiff, 0x0202, 4, 1, quint32(thumbnail.size()));
    put32(tiff, 0);
    tiff.append(thumbnail);
  }
  QByteArray app1("\xFF\xE1", 2);
  const int length = 2 + 6 + int(tiff.size());
  app1.append(char(length >> 8));
  app1.append(char(length & 0xFF));
  app1.append(QByteArray("Exif\0\0", 6));
  app1.append(tiff);
  return jpeg.left(2) + app1 + jpeg.mid(2);
}

QByteArray pngClaiming(quint32 width, quint32 height) {
  auto chunk = [](const char* type, const QByteArray& data) {
    QByteArray c;
    putBE32(c, quint32(data.size()));
    QByteArray typed = QByteArray(type, 4) + data;
    c.append(typed);
    putBE32(c, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
    return c;
  };
  QByteArray ihdr;
  putBE32(ihdr, width);
  putBE32(ihdr, height);
  ihdr.append(char(8));  // bit depth
  ihdr.append(char(2));  // RGB
  ihdr.append(QByteArray(3, '\0'));
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += chunk("IHDR", ihdr);
  png += chunk("IDAT", QByteArray::fromHex("789c030000000001"));
  png += chunk("IEND", {});
  return png;
}

QByteArray gifOf(const QImage& image) {
  QTemporaryDir dir;
  const QString png = dir.filePath("in.png"), gif = dir.filePath("out.gif");
  image.save(png);
  QProcess convert;
  convert.start("convert", {png, gif});
  if (!convert.waitForFinished(20000) || convert.exitCode() != 0) return {};
  QFile f(gif);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = QDir(dir).filePath(name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  return path;
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace tessaly::test
