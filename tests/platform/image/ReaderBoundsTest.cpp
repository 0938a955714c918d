// The readers that decode reduced (GIF, BMP, TIFF, WebP) give what Qt's
// whole decode gives, and every reader's worst files, made here from a few
// lines, are refused before decoding or decode within their bound.

#include "ImageFixtures.h"
#include "TestSupport.h"

#include "platform/image/BlockAverager.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageStructure.h"
#include "platform/image/ImageUtilities.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

#include <zlib.h>

namespace tessaly {
namespace {

// A picture with detail in every channel; alpha varies when asked.
QImage boundsPattern(QImage::Format format, bool alpha, QSize size = QSize(403, 301)) {
  QImage argb(size, QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      argb.setPixel(x, y, qRgba((x * 7 + y * 3) % 256, (x * y) % 256, (x + 2 * y) % 256, alpha ? (x * 5 + y) % 256 : 255));
  return argb.convertToFormat(format);
}

// A picture of slow gradients (every channel, alpha when asked).
QImage smooth(QSize size, bool alpha) {
  QImage argb(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      argb.setPixel(x, y, qRgba(x * 255 / size.width(), y * 255 / size.height(),
                                (x + y) * 255 / (size.width() + size.height()), alpha ? 128 + x * 127 / size.width() : 255));
  return argb;
}

QImage indexedPattern(QSize size, int colours) {
  QImage indexed(size, QImage::Format_Indexed8);
  QVector<QRgb> palette;
  for (int i = 0; i < colours; ++i) palette << qRgb(i * 37 % 256, 255 - i * 23 % 256, i * 91 % 256);
  indexed.setColorTable(palette);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) indexed.setPixel(x, y, uint((x / 5 + y / 3) % colours));
  return indexed;
}

// The same BMP with its rows stored top first (a negative height).
QByteArray topDown(const QByteArray& bmp) {
  const auto le32 = [&](qsizetype at) {
    return quint32(quint8(bmp[at])) | quint32(quint8(bmp[at + 1])) << 8 | quint32(quint8(bmp[at + 2])) << 16 |
           quint32(quint8(bmp[at + 3])) << 24;
  };
  const qint32 width = qint32(le32(18)), height = qint32(le32(22));
  const int bits = quint8(bmp[28]);
  const qsizetype offset = qsizetype(le32(10)), stride = ((width * bits + 31) / 32) * 4;
  QByteArray out = bmp.left(offset);
  for (qint32 y = height - 1; y >= 0; --y) out.append(bmp.mid(offset + y * stride, stride));
  const quint32 negative = quint32(-height);
  for (int i = 0; i < 4; ++i) out[22 + i] = char((negative >> (8 * i)) & 0xFF);
  return out;
}

// The largest difference of any channel between two pictures of one size.
int worstDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

// Each kind of file the reduced readers take, shrunk while it is read,
// matches Qt's decode of the whole picture shrunk afterwards: the same
// colours, alpha, canvas and edge blocks.
TEST(ReducedReaders, MatchQtsWholeDecode) {
  const QImage indexed = indexedPattern(QSize(403, 301), 16);
  QImage rgba64 = boundsPattern(QImage::Format_RGBA64, true);
  QImage floats = boundsPattern(QImage::Format_RGBX32FPx4, false);
  QImage adobe = boundsPattern(QImage::Format_RGB32, false);
  adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
  const QImage tall = boundsPattern(QImage::Format_RGB888, false, QSize(2000, 1300));  // several BMP bands
  struct Row {
    const char* what;
    QByteArray bytes;
    int tolerance;
  };
  const Row rows[] = {
      {"GIF", test::gifFrom(indexed), 2},
      {"GIF on a larger screen", test::gifFrom(indexed, QSize(500, 420), QPoint(60, 90), -1, false, 3), 2},
      {"GIF with a transparent colour, off the screen", test::gifFrom(indexed, QSize(300, 200), QPoint(40, 30), 2), 2},
      {"interlaced GIF", test::gifFrom(indexed, {}, {}, -1, true), 2},
      {"1-bit BMP", test::encoded(boundsPattern(QImage::Format_Mono, false), "bmp"), 2},
      {"8-bit BMP", test::encoded(indexed, "bmp"), 2},
      {"24-bit BMP in bands", test::encoded(tall, "bmp"), 2},
      {"24-bit BMP stored top first", topDown(test::encoded(tall, "bmp")), 2},
      {"32-bit BMP with alpha", test::encoded(boundsPattern(QImage::Format_ARGB32, true), "bmp"), 2},
      {"8-bit RGB TIFF", test::encoded(boundsPattern(QImage::Format_RGB32, false), "tiff"), 2},
      {"8-bit RGBA TIFF", test::encoded(boundsPattern(QImage::Format_ARGB32, true), "tiff"), 2},
      {"palette TIFF", test::encoded(indexed, "tiff"), 2},
      {"gray TIFF", test::encoded(boundsPattern(QImage::Format_Grayscale8, false), "tiff"), 2},
      {"1-bit TIFF", test::encoded(boundsPattern(QImage::Format_Mono, false), "tiff"), 2},
      {"16-bit RGBA TIFF", test::encoded(rgba64, "tiff"), 2},
      {"float RGB TIFF", test::encoded(floats, "tiff"), 2},
      {"TIFF with an ICC profile", test::encoded(adobe, "tiff"), 2},
      {"lossless WebP", test::encoded(smooth(QSize(403, 301), false), "webp", 100), 4},
      {"lossless WebP with alpha", test::encoded(smooth(QSize(403, 301), true), "webp", 100), 4},
      {"lossy WebP", test::encoded(smooth(QSize(403, 301), false), "webp", 90), 8},
      {"lossy WebP with alpha", test::encoded(smooth(QSize(403, 301), true), "webp", 90), 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_FALSE(row.bytes.isEmpty()) << "Qt could not write it";
    QImage full = QImage::fromData(row.bytes);
    ASSERT_FALSE(full.isNull());
    for (int maxSide : {100, 0}) {
      SCOPED_TRACE(maxSide);
      const bool alpha = full.hasAlphaChannel();
      QImage expected = image::reducedByBlocks(full, maxSide)
                            .convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
      expected = expected.scaled(sizeFittedWithin(full.size(), maxSide), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
      if (expected.colorSpace().isValid()) expected.convertToColorSpace(QColorSpace::SRgb);
      DecodeOptions options;
      options.maxSide = maxSide;
      const ImageResult result = ImageDecoder::decodeData(row.bytes, options);
      ASSERT_TRUE(result.ok()) << result.error.toStdString();
      ASSERT_EQ(result.image.size(), expected.size());
      EXPECT_EQ(result.image.format(), expected.format());
      EXPECT_LE(worstDifference(result.image, expected), row.tolerance);
    }
  }
}

// A deflate stream of `length` zero bytes (a chunk that inflates a
// thousand times), made a megabyte at a time.
QByteArray deflatedZeros(qint64 length) {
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
}

QByteArray be32(quint32 v) {
  QByteArray out;
  for (int s = 24; s >= 0; s -= 8) out.append(char((v >> s) & 0xFF));
  return out;
}

// A PNG chunk whose length field claims `claimed` bytes, followed by the
// few bytes that are really there.
QByteArray lyingChunk(const char* type, quint32 claimed) { return be32(claimed) + QByteArray(type) + "abcd"; }

// A lossless WebP whose header claims width x height, its coded data
// `data` (the header's first bits and whatever follows).
QByteArray losslessWebpClaiming(int width, int height, const QByteArray& data) {
  const quint32 bits = quint32(width - 1) | quint32(height - 1) << 14;
  QByteArray vp8l;
  vp8l.append(char(0x2F));
  for (int i = 0; i < 4; ++i) vp8l.append(char((bits >> (8 * i)) & 0xFF));
  vp8l += data;
  const auto le32 = [](quint32 v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
    return out;
  };
  QByteArray chunk = "VP8L" + le32(quint32(vp8l.size())) + vp8l;
  if (chunk.size() & 1) chunk.append('\0');
  return "RIFF" + le32(quint32(4 + chunk.size())) + "WEBP" + chunk;
}

// A small TIFF (one strip, as Qt writes it) whose directory claims width x
// height in one deflated strip (libtiff cuts an uncompressed one into small
// strips as it reads), its strip followed by `extra` more bytes of data.
QByteArray oneStripTiffClaiming(quint32 width, quint32 height, qsizetype extra) {
  QByteArray tiff = test::encoded(test::quarters(16, 16), "tiff");
  if (!tiff.startsWith("II*")) return {};
  const auto u16 = [&](qsizetype at) { return quint32(quint8(tiff[at])) | quint32(quint8(tiff[at + 1])) << 8; };
  const auto set32 = [&](qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) tiff[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  const qsizetype ifd = qsizetype(u16(4) | u16(6) << 16);
  quint32 stripBytes = 0;
  for (quint32 i = 0; i < u16(ifd); ++i) {
    const qsizetype entry = ifd + 2 + 12 * qsizetype(i);
    if (u16(entry) == 279) stripBytes = u16(entry + 8) | (quint8(tiff[entry + 2]) == 4 ? u16(entry + 10) << 16 : 0);
  }
  const quint32 end = quint32(tiff.size());
  for (quint32 i = 0; i < u16(ifd); ++i) {
    const qsizetype entry = ifd + 2 + 12 * qsizetype(i);
    const quint32 tag = u16(entry);
    if (tag == 259 && width > 16) tiff[entry + 8] = 8;
    if (tag != 256 && tag != 257 && tag != 273 && tag != 278 && tag != 279) continue;
    tiff[entry + 2] = 4;  // LONG
    tiff[entry + 3] = 0;
    // The strip is made to begin at the end of the file, where its bytes
    // are appended.
    set32(entry + 8, tag == 256   ? width
                     : tag == 273 ? end
                     : tag == 279 ? stripBytes + quint32(extra)
                                  : height);
  }
  return tiff + QByteArray(qsizetype(stripBytes) + extra, 'x');
}

// A small TIFF whose resolution tags both claim the same megabyte of the
// file as their values.
QByteArray tiffWithSharedValues() {
  QByteArray tiff = test::encoded(test::quarters(16, 16), "tiff");
  const auto u16 = [&](qsizetype at) { return quint32(quint8(tiff[at])) | quint32(quint8(tiff[at + 1])) << 8; };
  const auto set32 = [&](qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) tiff[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  const qsizetype ifd = qsizetype(u16(4) | u16(6) << 16);
  const quint32 junk = quint32(tiff.size()), length = 1 << 20;
  int changed = 0;
  for (quint32 i = 0; i < u16(ifd); ++i) {
    const qsizetype entry = ifd + 2 + 12 * qsizetype(i);
    if (u16(entry) != 282 && u16(entry) != 283) continue;
    tiff[entry + 2] = 7;  // UNDEFINED bytes
    set32(entry + 4, length);
    set32(entry + 8, junk);
    ++changed;
  }
  return changed == 2 ? tiff + QByteArray(length, 'r') : QByteArray();
}

// Each reader's worst files: length fields past the data, padding taken for
// data, and modes that must hold the whole picture past the budget. Each is
// refused with its reason before decoding; the same kinds within their
// bounds decode.
TEST(ReducedReaders, WorstFilesAreRefusedOrBounded) {
  const QByteArray onePixel = test::encoded(test::quarters(1, 1), "png");
  const qsizetype afterHeader = 8 + 25;
  const QByteArray small = test::jpegOf(test::quarters(32, 24), true);
  // A progressive JPEG claiming 9000 x 9000 whose first scan carries enough
  // bytes to stand for the picture: its coefficients alone need 232 MiB.
  QByteArray progressive = test::withClaimedJpegSize(small, 9000, 9000);
  progressive.insert(progressive.indexOf("\xFF\xDA") + 14, QByteArray(300'000, 0x55));
  const QString overBudget = "MiB of memory, more than the 224 MiB this program allows for one picture.";
  // A lossy WebP with a lossless alpha plane, its picture data filler.
  const auto squareWebp = [](int side, bool indexed, bool animated) {
    return test::lossyWebpWithLosslessAlpha(test::vp8FrameHeader(side, side, 60'000), side, side, indexed, animated);
  };
  struct Row {
    const char* what;
    QByteArray bytes;
    QString error;  // empty: decodes
  };
  const Row rows[] = {
      {"PNG of 66 bytes whose text chunk claims 1.1 GB, after the picture",
       onePixel.left(onePixel.size() - 12) + lyingChunk("tEXt", 1'100'000'000u), "The PNG file is cut off or damaged."},
      {"the same chunk before the picture",
       onePixel.left(afterHeader) + lyingChunk("tEXt", 1'100'000'000u) + onePixel.mid(afterHeader),
       "The PNG file is cut off or damaged."},
      {"PNG with a real 3 MB text chunk",
       onePixel.left(afterHeader) + test::pngChunkOf("tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(3 << 20, 't')) +
           onePixel.mid(afterHeader),
       {}},
      {"PNG with a compressed text and a colour profile inflating to 64 MB",
       onePixel.left(afterHeader) +
           test::pngChunkOf("zTXt", QByteArray("Comment\0\0", 9) + deflatedZeros(64LL << 20)) +
           test::pngChunkOf("iCCP", QByteArray("icc\0\0", 5) + deflatedZeros(64LL << 20)) + onePixel.mid(afterHeader),
       {}},
      {"lossless WebP of 12247 x 12247 padded with zeros",
       losslessWebpClaiming(12247, 12247, QByteArray(22, 0x5A) + QByteArray(150'000, '\0')),
       "The WebP file holds too little data for a picture of 12247 x 12247 pixels."},
      {"lossless WebP of 8000 x 8000, held whole", losslessWebpClaiming(8000, 8000, QByteArray(70'000, 0x5A)),
       "8000 x 8000 pixels would take 245 " + overBudget},  // 4 bytes a pixel
      {"WebP whose chunk claims more than the file", losslessWebpClaiming(64, 64, "abc").left(20),
       "The WebP file is cut off or damaged."},
      {"progressive JPEG of 9000 x 9000", progressive, overBudget},
      {"progressive JPEG of 300 scans", test::jpegWithScans(test::quarters(1, 1), 300), {}},
      {"progressive JPEG of 301 scans", test::jpegWithScans(test::quarters(1, 1), 301),
       "The JPEG file has 301 scans, more than the 300 any photo encoder writes"},
      // Alpha coded without a colour index: 5 bytes a pixel (2 with one).
      {"lossy WebP of 7000 x 7000, alpha without a colour index",
       squareWebp(7000, false, false), "7000 x 7000 pixels would take 234 " + overBudget},
      // Animated: 12 bytes a pixel, 13 with such an alpha plane.
      {"animated WebP of 4600 x 4600", squareWebp(4600, true, true),
       "4600 x 4600 pixels would take 243 " + overBudget},
      {"animated WebP of 4400 x 4400, alpha without a colour index",
       squareWebp(4400, false, true), "4400 x 4400 pixels would take 241 " + overBudget},
      {"TIFF of 8000 x 8000 in one strip", oneStripTiffClaiming(8000, 8000, 70'000), overBudget},
      {"TIFF whose tags share one megabyte of values", tiffWithSharedValues(), "The TIFF file is cut off or damaged."},
      {"TIFF whose strip passes the end of the file", oneStripTiffClaiming(16, 16, 0).chopped(100),
       "The TIFF file is cut off or damaged."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_FALSE(row.bytes.isEmpty());
    DecodeOptions options;
    options.maxSide = 1280;
    const ImageResult result = ImageDecoder::decodeData(row.bytes, options);
    if (row.error.isEmpty()) {
      ASSERT_TRUE(result.ok()) << result.error.toStdString();
      EXPECT_EQ(result.image.size(), QSize(1, 1));
    } else {
      EXPECT_FALSE(result.ok());
      EXPECT_TRUE(result.error.contains(row.error)) << result.error.toStdString();
    }
  }
  EXPECT_LT(rows[0].bytes.size(), 100);
}

// The coefficient buffer of a JPEG decoder, from the frame header: none for
// a picture streamed in one scan; every block of every component, padded to
// whole sampling units, for a progressive one.
TEST(ReducedReaders, JpegCoefficientsAreCountedFromTheHeader) {
  const QImage picture = test::quarters(100, 60);
  EXPECT_EQ(image_structure::jpegCoefficientBufferBytes(test::jpegOf(picture, false)), 0);
  // libjpeg's defaults: luma at full size, chroma halved both ways (4:2:0):
  // luma 14 x 8 blocks (rounded up to pairs), chroma 7 x 4 each.
  EXPECT_EQ(image_structure::jpegCoefficientBufferBytes(test::jpegOf(picture, true)), (14 * 8 + 2 * 7 * 4) * 128);
  const QByteArray grey = test::encoded(boundsPattern(QImage::Format_Grayscale8, false, QSize(100, 60)), "jpeg");
  EXPECT_EQ(image_structure::jpegCoefficientBufferBytes(grey), 0);
}

// The scans of a JPEG and how a WebP's alpha plane is coded are read from
// the file's structure, before any decoder sees it.
TEST(ReducedReaders, JpegScansAndWebPAlphaCodingAreReadFromTheStructure) {
  const QImage picture = test::quarters(40, 30);
  EXPECT_EQ(image_structure::jpegScanCount(test::jpegOf(picture, false)), 1);
  EXPECT_EQ(image_structure::jpegScanCount(test::jpegOf(picture, true)), 10);
  EXPECT_EQ(image_structure::jpegScanCount(test::jpegWithScans(picture, 1000)), 1000);
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "still");
    const auto layout = [&](bool indexed) {
      return image_structure::webpLayout(
          test::lossyWebpWithLosslessAlpha(test::vp8FrameHeader(64, 48, 100), 64, 48, indexed, animated));
    };
    EXPECT_TRUE(layout(false).whole);
    EXPECT_EQ(layout(false).animated, animated);
    EXPECT_TRUE(layout(false).alphaWithoutIndex);
    EXPECT_FALSE(layout(true).alphaWithoutIndex);
  }
  EXPECT_FALSE(image_structure::webpLayout(test::encoded(picture, "webp", 80)).alphaWithoutIndex);
}

// A little-endian TIFF of 8 x (8 x strips) pixels in JPEG-compressed
// strips, all over one JPEG stream of `scan` bytes of scan data: strip i
// starts `shift` x i bytes into it (0: every strip is the same shared piece)
// and runs to `shift` x strips bytes before its end. The scan holds no
// marker, so a walk over a piece reads all of it.
QByteArray tiffOfJpegStrips(quint32 strips, quint32 shift, quint32 scan, quint32 bitsPerSample = 8) {
  QByteArray tiff("II*\0", 4);
  const auto put = [&](quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) tiff.append(char((v >> (8 * i)) & 0xFF));
  };
  const quint32 entries = 8, offsetsAt = 8 + 2 + 12 * entries + 4, countsAt = offsetsAt + 4 * strips;
  const quint32 dataAt = countsAt + 4 * strips;
  QByteArray data(qsizetype(shift) * strips, '\0');
  data += QByteArray::fromHex("FFD8FFC0000B080008000801011100FFDA0008010100003F00");
  data += QByteArray(qsizetype(scan), 0x11);
  put(8, 4);
  put(entries, 2);
  const auto entry = [&](quint32 tag, quint32 type, quint32 count, quint32 value) {
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    put(value, 4);
  };
  entry(256, 4, 1, 8);
  entry(257, 4, 1, 8 * strips);
  entry(258, 4, 1, bitsPerSample);
  entry(259, 3, 1, 7);  // JPEG
  entry(262, 3, 1, 1);
  entry(273, 4, strips, offsetsAt);
  entry(278, 4, 1, 8);
  entry(279, 4, strips, countsAt);
  put(0, 4);
  for (quint32 i = 0; i < strips; ++i) put(dataAt + shift * i, 4);
  for (quint32 i = 0; i < strips; ++i) put(quint32(data.size()) - shift * strips, 4);
  return tiff + data;
}

// A TIFF's JPEG strips are each walked once: strips sharing one piece are
// whole, distinct strips that overlap (each walk would cost the file again)
// are damage, and a field of 16 bits holding more is damage rather than a
// size that wraps.
TEST(ReducedReaders, TiffJpegStripsAreWalkedOnceAndOverlapIsDamage) {
  struct Row {
    const char* what;
    QByteArray bytes;
    bool whole;
  };
  const Row rows[] = {
      {"one strip", tiffOfJpegStrips(1, 0, 4000), true},
      {"400 strips sharing one piece", tiffOfJpegStrips(400, 0, 4000), true},
      {"400 strips one byte apart over one piece", tiffOfJpegStrips(400, 1, 4000), false},
      {"bits per sample past 16 bits", tiffOfJpegStrips(1, 0, 4000, 0x10008), false},
      {"bits per sample near 32 bits", tiffOfJpegStrips(1, 0, 4000, 0x7FFFFFFF), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(image_structure::tiffLayout(row.bytes).whole, row.whole);
  }
}

}  // namespace
}  // namespace tessaly
