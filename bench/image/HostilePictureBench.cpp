// The photo decoder's worst accepted inputs against a plain photo of the
// same file size: peak memory and time of one import decode (the picture
// kept at 1280 pixels), each in a fresh child process, at 1 MB, 8 MB and,
// with --ceiling, at the file ceiling (1 GiB: the files are written to the
// temporary folder one at a time).
//
// The worst inputs are the widest pictures the checks let through for their
// size: a 16-bit RGBA PNG whose rows deflate at the format's best ratio (8
// bytes a pixel, up to the 150-megapixel cap), the same interlaced, a 1-bit
// PNG at the cap, and a progressive JPEG at 12000 x 12000 (its decoder keeps
// every coefficient).
// Each is padded to the size with data its decoder skips.
//
// Usage: bench_hostile_picture [--ceiling]
// Prints per case: file size, peak MiB, seconds, and both as ratios to the
// plain photo of that size (a noisy photo JPEG, padded the same way).

#include "../ChildMeasure.h"

#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace tessaly;

namespace {

void putBE32(QByteArray& out, quint32 v) {
  for (int s = 24; s >= 0; s -= 8) out.append(char((v >> s) & 0xFF));
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
  QByteArray chunk;
  putBE32(chunk, quint32(data.size()));
  const QByteArray body = QByteArray(type, 4) + data;
  chunk.append(body);
  putBE32(chunk, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
  return chunk;
}

// A PNG of one colour, its rows deflated one at a time at the best level:
// what the decoder must accept for its data, at the least data possible.
// Interlaced, the rows are those of the seven passes (Adam7).
QByteArray flatPng(quint32 width, quint32 height, int depth, int colourType, int bitsPerPixel,
                   bool interlaced = false) {
  QByteArray ihdr;
  putBE32(ihdr, width);
  putBE32(ihdr, height);
  ihdr.append(char(depth)).append(char(colourType)).append(char(0)).append(char(0)).append(char(interlaced ? 1 : 0));
  // Rows per pass and pixels per row: the whole picture, or each pass.
  std::vector<std::pair<quint32, quint32>> passes;
  if (!interlaced) {
    passes.push_back({height, width});
  } else {
    const quint32 startRow[7] = {0, 0, 4, 0, 2, 0, 1}, startCol[7] = {0, 4, 0, 2, 0, 1, 0};
    const quint32 rowStep[7] = {8, 8, 8, 4, 4, 2, 2}, colStep[7] = {8, 8, 4, 4, 2, 2, 1};
    for (int p = 0; p < 7; ++p) {
      const quint32 rows = height > startRow[p] ? (height - startRow[p] + rowStep[p] - 1) / rowStep[p] : 0;
      const quint32 cols = width > startCol[p] ? (width - startCol[p] + colStep[p] - 1) / colStep[p] : 0;
      if (rows > 0 && cols > 0) passes.push_back({rows, cols});
    }
  }
  z_stream z{};
  deflateInit(&z, 9);
  QByteArray idat;
  char buffer[1 << 16];
  const auto feed = [&](const QByteArray& in, bool last) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (const auto& [rows, cols] : passes) {
    const QByteArray row(1 + qsizetype((quint64(cols) * quint64(bitsPerPixel) + 7) / 8), '\0');
    for (quint32 y = 0; y < rows; ++y) feed(row, false);
  }
  feed({}, true);
  deflateEnd(&z);
  return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat);
}

// Pads a PNG (without its end chunk) to `size` with private chunks of at
// most 1 MiB (the decoder's limit for one), then ends it.
QByteArray paddedPng(const QByteArray& png, qint64 size) {
  QByteArray out = png;
  qint64 room = size - png.size() - 12;
  while (room > 12) {
    const qint64 body = std::min<qint64>(room - 12, 1 << 20);
    out.append(pngChunk("prVt", QByteArray(body, 'x')));
    room -= body + 12;
  }
  return out + pngChunk("IEND", {});
}

// Pads a JPEG to `size` with comment segments right after its start marker.
QByteArray paddedJpeg(const QByteArray& jpeg, qint64 size) {
  QByteArray out = jpeg.left(2);
  qint64 room = size - jpeg.size();
  while (room >= 4) {
    const int body = int(std::min<qint64>(65533, room - 4));
    out.append("\xFF\xFE", 2);
    out.append(char((body + 2) >> 8)).append(char((body + 2) & 0xFF));
    out.append(QByteArray(body, ' '));
    room -= body + 4;
  }
  return out + jpeg.mid(2);
}

QByteArray jpegOf(const QImage& image, bool progressive, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return bytes;
}

// A photo-like JPEG of about `size` bytes (noise over a gradient).
QByteArray photoOfAbout(qint64 size) {
  const double pixels = std::min(double(size) * 1.6, double(image::kMaxPixelCount) / 4);
  const int width = int(std::sqrt(pixels * 1.5));
  const int height = int(pixels / width);
  QImage photo(width, height, QImage::Format_RGB32);
  QRandomGenerator rng(7);
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int n = int(rng.bounded(48));
      line[x] = qRgb((x * 255 / width + n) % 256, (y * 255 / height + n) % 256, (128 + n) % 256);
    }
  }
  return jpegOf(photo, false, 88);
}

// The widest 16-bit RGBA PNG whose deflated rows fit in `size`, within the cap.
QByteArray widestPngWithin(qint64 size, bool interlaced = false) {
  const quint32 width = 10000;
  quint32 height = quint32(std::min<qint64>(image::kMaxPixelCount / width, size * 1000 / (width * 8)));
  for (;;) {
    QByteArray png = flatPng(width, height, 16, 6, 64, interlaced);
    if (png.size() + 24 <= size || height < 100) return png;
    height = height * 95 / 100;
  }
}

struct Case {
  const char* name;
  std::function<QByteArray(qint64)> make;  // the file of about that size, whole
};

int decodeOnly(const QString& path) {
  DecodeOptions options;
  options.maxSide = image::kSlidePictureMaxSide;
  const ImageResult result = ImageDecoder::decodeFile(path, options);
  if (!result.ok()) {
    std::fprintf(stderr, "refused: %s\n", qPrintable(result.error));
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--decode") {
    QGuiApplication app(argc, argv);
    return decodeOnly(QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  const bool ceiling = QCoreApplication::arguments().contains("--ceiling");
  QTemporaryDir dir;
  std::vector<qint64> sizes = {1LL << 20, 8LL << 20};
  if (ceiling) sizes.push_back(image::kMaxFileBytes);
  const Case cases[] = {
      {"plain photo JPEG (baseline)", [](qint64 s) { return paddedJpeg(photoOfAbout(std::min<qint64>(s, 8LL << 20)), s); }},
      {"16-bit RGBA PNG at the deflate bound", [](qint64 s) { return paddedPng(widestPngWithin(s), s); }},
      {"16-bit RGBA PNG, interlaced", [](qint64 s) { return paddedPng(widestPngWithin(s, true), s); }},
      {"1-bit PNG 12000 x 12000", [](qint64 s) { return paddedPng(flatPng(12000, 12000, 1, 0, 1), s); }},
      {"progressive JPEG 12000 x 12000", [](qint64 s) {
         QImage grey(12000, 12000, QImage::Format_Grayscale8);
         grey.fill(128);
         return paddedJpeg(jpegOf(grey, true, 50), s);
       }},
  };
  bench::printCaseHeader();
  for (qint64 size : sizes) {
    bench::ChildCost base;
    for (const Case& c : cases) {
      const bench::ChildCost cost =
          bench::measureFileCase(c.name, dir.filePath("case.bin"), c.make(size), "--decode", &c == &cases[0] ? nullptr : &base);
      if (&c == &cases[0]) base = cost;
    }
  }
  return 0;
}
