// The photo decoder's worst accepted inputs against a plain photo of the
// same file size: peak memory and time of one import decode (the picture
// kept at 1280 pixels), each in a fresh child process, at 1 MB, 8 MB and,
// with --ceiling, at the file ceiling (1 GiB: the files are written to the
// temporary folder one at a time).
//
// The worst inputs are, per reader and mode, the costliest pictures the
// checks let through: a camera-like baseline JPEG at the pixel cap, the
// largest colour progressive JPEG whose coefficients fit the decode budget,
// a 16-bit RGBA PNG whose rows deflate at the format's best ratio (8 bytes a
// pixel, up to the 150-megapixel cap), the same interlaced, a 1-bit PNG at
// the cap, a PNG of one pixel with its largest ancillary chunks (a text
// chunk as long as the file, a compressed text and a colour profile each
// inflating a megabyte a thousand times), GIF plain and interlaced at the
// cap, run-length and 24-bit BMP, TIFF in 8-bit and 16-bit RGBA at the cap,
// in 32-bit float at half of it and in one strip read whole, WebP lossy at
// the cap, lossy with alpha and lossless at the largest pictures whose
// planes fit the budget whole, lossy with an alpha plane coded without a
// colour index and animated at the largest pictures the budget takes, a
// colour progressive JPEG at the coefficient budget in the most scans taken,
// and a JPEG's EXIF thumbnail as large as its block allows (decoded for a
// thumbnail).
// Each is padded to the size with data its decoder skips (files larger than
// the size stay as they are).
//
// Usage: bench_hostile_picture [--ceiling]
// Prints per case: file size, peak MiB, seconds, and both as ratios to the
// plain photo of that size (a noisy photo JPEG, padded the same way).

#include "../ChildMeasure.h"

#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"

#include "ImageFixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <unordered_map>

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


// Pads any file by appending bytes its decoder never reads (after a GIF's
// trailer, a BMP's rows, a TIFF's strips, a WebP's RIFF chunk).
QByteArray paddedAtEnd(const QByteArray& file, qint64 size) {
  return file + QByteArray(std::max<qint64>(0, size - file.size()), 'x');
}

// A GIF of two colours: squares of `square` pixels alternating (one colour
// when square is 0), coded with a plain LZW encoder.
QByteArray gifOf(int width, int height, int square, bool interlaced) {
  QByteArray out("GIF89a");
  const auto put16 = [&](int v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
  put16(width);
  put16(height);
  out.append(char(0x80)).append(char(0)).append(char(0));  // global palette of two colours
  out.append("\x30\x60\x90\xE0\xC0\x40", 6);
  out.append(char(0x2C));
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  out.append(char(interlaced ? 0x40 : 0));
  const int minCode = 2;
  out.append(char(minCode));
  QByteArray data;
  quint32 bits = 0;
  int bitCount = 0;
  int codeSize = minCode + 1;
  const int clear = 1 << minCode, end = clear + 1;
  int next = end + 1;
  std::unordered_map<quint32, int> table;
  const auto putCode = [&](int code) {
    bits |= quint32(code) << bitCount;
    bitCount += codeSize;
    while (bitCount >= 8) {
      data.append(char(bits & 0xFF));
      bits >>= 8;
      bitCount -= 8;
    }
    if (next >= (1 << codeSize) && codeSize < 12) ++codeSize;
  };
  putCode(clear);
  int prefix = -1;
  for (int r = 0; r < height; ++r) {
    int y = r;  // the stored row's place in the picture
    if (interlaced) {
      const int p1 = (height + 7) / 8, p2 = (height + 3) / 8, p3 = (height + 1) / 4;
      y = r < p1 ? r * 8 : r < p1 + p2 ? (r - p1) * 8 + 4 : r < p1 + p2 + p3 ? (r - p1 - p2) * 4 + 2 : (r - p1 - p2 - p3) * 2 + 1;
    }
    for (int x = 0; x < width; ++x) {
      const int c = square ? ((x / square + y / square) & 1) : 1;
      if (prefix < 0) {
        prefix = c;
        continue;
      }
      const quint32 key = quint32(prefix) << 8 | quint32(c);
      const auto found = table.find(key);
      if (found != table.end()) {
        prefix = found->second;
        continue;
      }
      putCode(prefix);
      if (next < 4095) {
        table.emplace(key, next++);
      } else {
        putCode(clear);
        table.clear();
        next = end + 1;
        codeSize = minCode + 1;
      }
      prefix = c;
    }
  }
  putCode(prefix);
  putCode(end);
  if (bitCount > 0) data.append(char(bits & 0xFF));
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const qsizetype n = std::min<qsizetype>(255, data.size() - at);
    out.append(char(n)).append(data.constData() + at, n);
  }
  out.append(char(0)).append(';');
  return out;
}

// An 8-bit run-length BMP of runs of 255 pixels: the picture the checks let
// through for the least data.
QByteArray rleBmp(int width, int height) {
  QByteArray rows;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 255) rows.append(char(std::min(255, width - x))).append(char(1 + (y / 64) % 2));
    rows.append(char(0)).append(char(0));
  }
  rows.append(char(0)).append(char(1));
  QByteArray out("BM");
  const auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF)); };
  const auto put16 = [&](quint32 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
  put32(quint32(14 + 40 + 3 * 4 + rows.size()));
  put32(0);
  put32(14 + 40 + 3 * 4);
  put32(40);
  put32(quint32(width));
  put32(quint32(height));
  put16(1);
  put16(8);
  put32(1);
  put32(quint32(rows.size()));
  put32(2835);
  put32(2835);
  put32(3);
  put32(0);
  for (quint32 c : {0x000000u, 0x306090u, 0xE0C040u}) put32(c);
  return out + rows;
}

QByteArray bmpOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "bmp");
  return bytes;
}

// A deflated TIFF of one colour with a few rows of noise, written by
// libtiff: `samples` of `bits` (32 with float for floating point).
QByteArray tiffOf(const QString& path, int width, int height, int samples, int bits, bool floating,
                  int rowsPerStrip) {
  TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
  if (samples == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
  }
  std::vector<unsigned char> row(size_t(width) * samples * bits / 8);
  QRandomGenerator rng(3);
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = y < 48 ? uchar(rng.bounded(256)) : uchar(i % 7 == 0 ? 0x3F : 0x20);
    if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) break;
  }
  TIFFClose(tif);
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  file.close();
  QFile::remove(path);
  return bytes;
}

// A WebP of one colour with noise in its first rows (enough coded data to
// be taken), lossy or lossless.
QByteArray webpOf(int width, int height, bool lossless, int noisyRows, bool alpha = false) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless ? 1 : 0;
  config.method = 0;
  config.quality = lossless ? 0 : 50;
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  if (!WebPPictureAlloc(&picture)) return {};
  QRandomGenerator rng(5);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.argb[size_t(y) * picture.argb_stride + x] =
          (y < noisyRows ? (0xFF000000u | rng.bounded(0x1000000u)) : 0xFF306090u) & (alpha && x % 3 ? 0x80FFFFFFu : ~0u);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size)) : QByteArray();
  WebPMemoryWriterClear(&writer);
  return bytes;
}

// A lossy WebP of side x side whose alpha plane is coded losslessly (with or
// without a colour index), still or as the one frame of an animation.
QByteArray webpWithLosslessAlpha(int side, bool indexed, bool animated) {
  const QByteArray plain = webpOf(side, side, false, 64);
  const qsizetype at = plain.indexOf("VP8 ");
  if (at < 0) return {};
  const qsizetype length = qsizetype(quint8(plain[at + 4])) | qsizetype(quint8(plain[at + 5])) << 8 |
                           qsizetype(quint8(plain[at + 6])) << 16 | qsizetype(quint8(plain[at + 7])) << 24;
  return test::lossyWebpWithLosslessAlpha(plain.mid(at + 8, length), side, side, indexed, animated);
}

// A PNG of one pixel with the largest ancillary chunks a file of about
// `size` holds: a text chunk filling it, and a compressed text chunk and a
// colour profile each inflating a megabyte of zeros a thousand times.
QByteArray pngWithLargeChunks(qint64 size) {
  const QByteArray onePixel = flatPng(1, 1, 8, 2, 24);
  // Deflated a megabyte at a time: the bench's own memory stays small, as
  // each case's child starts from it.
  const auto deflated = [](qint64 length) {
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 done = 0; done <= length; done += zeros.size()) {
      const bool last = done + zeros.size() > length;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
      z.avail_in = last ? uInt(length - done) : uInt(zeros.size());
      do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
  };
  static const QByteArray bomb = deflated(1LL << 30);
  QByteArray file = onePixel.left(33);  // signature and header
  file += pngChunk("iCCP", QByteArray("profile\0\0", 9) + bomb);
  file += pngChunk("zTXt", QByteArray("Comment\0\0", 9) + bomb);
  const qint64 room = std::max<qint64>(16, size - file.size() - (onePixel.size() - 33) - 12 - 12);
  file += pngChunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(qsizetype(room - 8), 't'));
  return file + onePixel.mid(33) + pngChunk("IEND", {});
}

// A JPEG whose EXIF block holds the largest progressive thumbnail it can:
// a grey picture whose coded data fills the block's 64 KB.
QByteArray jpegWithLargeThumbnail() {
  QImage grey(4000, 4000, QImage::Format_Grayscale8);
  grey.fill(128);
  const QByteArray thumb = jpegOf(grey, true, 1);
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  const auto put16 = [&](quint32 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
  const auto put32 = [&](quint32 v) { put16(v & 0xFFFF); put16(v >> 16); };
  put16(0);        // IFD0 without entries
  put32(14);       // IFD1
  put16(2);
  put16(0x0201); put16(4); put32(1); put32(14 + 2 + 24 + 4);
  put16(0x0202); put16(4); put32(1); put32(quint32(thumb.size()));
  put32(0);
  tiff.append(thumb);
  QByteArray app1("\xFF\xE1", 2);
  const int length = 2 + 6 + int(tiff.size());
  app1.append(char(length >> 8)).append(char(length & 0xFF)).append(QByteArray("Exif\0\0", 6)).append(tiff);
  QImage photo(1200, 800, QImage::Format_RGB32);
  photo.fill(QColor(80, 120, 160));
  const QByteArray main = jpegOf(photo, false, 88);
  return length <= 65535 ? main.left(2) + app1 + main.mid(2) : QByteArray();
}

struct Case {
  const char* name;
  std::function<QByteArray(qint64)> make;  // the file of about that size, whole
  const char* flag = "--decode";           // --decode-thumbnail: as the timeline's thumbnails
};

int decodeOnly(const QString& path, bool thumbnail) {
  DecodeOptions options;
  options.maxSide = thumbnail ? image::kThumbnailSourceMaxSide : image::kSlidePictureMaxSide;
  options.allowEmbeddedThumbnail = thumbnail;
  const ImageResult result = ImageDecoder::decodeFile(path, options);
  if (!result.ok()) {
    std::fprintf(stderr, "refused: %s\n", qPrintable(result.error));
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (QByteArray(argv[1]) == "--decode" || QByteArray(argv[1]) == "--decode-thumbnail")) {
    QGuiApplication app(argc, argv);
    return decodeOnly(QString::fromLocal8Bit(argv[2]), QByteArray(argv[1]) == "--decode-thumbnail");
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
      {"camera baseline JPEG 15000 x 10000", [](qint64 s) {
         QImage photo(15000, 10000, QImage::Format_RGB32);
         photo.fill(QColor(90, 140, 60));
         return paddedJpeg(jpegOf(photo, false, 80), s);
       }},
      {"colour progressive JPEG 10800 x 7200", [](qint64 s) {
         QImage photo(10800, 7200, QImage::Format_RGB32);
         photo.fill(QColor(90, 140, 60));
         return paddedJpeg(jpegOf(photo, true, 50), s);
       }},
      {"PNG, 1 pixel, large ancillary chunks", [](qint64 s) { return pngWithLargeChunks(s); }},
      {"GIF 12247 x 12247", [](qint64 s) { return paddedAtEnd(gifOf(12247, 12247, 0, false), s); }},
      {"GIF 12247 x 12247, interlaced", [](qint64 s) { return paddedAtEnd(gifOf(12247, 12247, 0, true), s); }},
      {"run-length BMP 12247 x 12247", [](qint64 s) { return paddedAtEnd(rleBmp(12247, 12247), s); }},
      {"24-bit BMP within the size", [](qint64 s) {
         const int side = int(std::sqrt(double(std::max<qint64>(s, 1 << 20)) / 3.2));
         QImage photo(side, side, QImage::Format_RGB888);
         photo.fill(QColor(90, 140, 60));
         return bmpOf(photo);
       }},
      {"TIFF 8-bit RGB 12247 x 12247", [](qint64 s) {
         return paddedAtEnd(tiffOf(QDir::temp().filePath("hostile-t8.tif"), 12247, 12247, 3, 8, false, 8), s);
       }},
      {"TIFF 16-bit RGBA 12247 x 12247", [](qint64 s) {
         return paddedAtEnd(tiffOf(QDir::temp().filePath("hostile-t16.tif"), 12247, 12247, 4, 16, false, 4), s);
       }},
      {"TIFF float RGB 8660 x 8660", [](qint64 s) {
         return paddedAtEnd(tiffOf(QDir::temp().filePath("hostile-tf.tif"), 8660, 8660, 3, 32, true, 2), s);
       }},
      {"TIFF 8-bit RGB 5600 x 5600, one strip", [](qint64 s) {
         return paddedAtEnd(tiffOf(QDir::temp().filePath("hostile-t1.tif"), 5600, 5600, 3, 8, false, 5600), s);
       }},
      {"WebP lossy 16383 x 9155", [](qint64 s) { return paddedAtEnd(webpOf(16383, 9155, false, 64), s); }},
      {"WebP lossy with alpha 16383 x 7000", [](qint64 s) { return paddedAtEnd(webpOf(16383, 7000, false, 64, true), s); }},
      {"WebP lossless 7600 x 7600", [](qint64 s) { return paddedAtEnd(webpOf(7600, 7600, true, 24), s); }},
      {"WebP lossy 6700 x 6700, alpha unindexed", [](qint64 s) {
         return paddedAtEnd(webpWithLosslessAlpha(6700, false, false), s);
       }},
      {"WebP animated 4300 x 4300", [](qint64 s) { return paddedAtEnd(webpWithLosslessAlpha(4300, true, true), s); }},
      {"WebP animated 4100 x 4100, alpha unindexed", [](qint64 s) {
         return paddedAtEnd(webpWithLosslessAlpha(4100, false, true), s);
       }},
      {"colour progressive JPEG 10800 x 7200, 300 scans", [](qint64 s) {
         QImage photo(10800, 7200, QImage::Format_RGB32);
         photo.fill(QColor(90, 140, 60));
         return paddedJpeg(test::jpegWithScans(photo, image::kMaxJpegScans), s);
       }},
      {"EXIF thumbnail, progressive, 64 KB", [](qint64 s) { return paddedJpeg(jpegWithLargeThumbnail(), s); },
       "--decode-thumbnail"},
  };
  bench::printCaseHeader();
  for (qint64 size : sizes) {
    bench::ChildCost base;
    for (const Case& c : cases) {
      const QByteArray file = c.make(size);
      if (file.isEmpty()) {
        std::printf("%-40s could not be made\n", c.name);
        continue;
      }
      const bench::ChildCost cost =
          bench::measureFileCase(c.name, dir.filePath("case.bin"), file, c.flag, &c == &cases[0] ? nullptr : &base);
      if (&c == &cases[0]) base = cost;
    }
  }
  return 0;
}
