#include "ImageFixtures.h"
#include "TestSupport.h"

#include "platform/image/BlockAverager.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/PhotoKinds.h"
#include "platform/image/ImageUtilities.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>

namespace tessaly {
namespace {

using test::near;

QColor at(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// Corners of the upright picture: top-left, top-right, bottom-left.
void expectCorners(const QImage& image, QColor tl, QColor tr, QColor bl) {
  const int r = image.width() - 4, b = image.height() - 4;
  EXPECT_TRUE(near(at(image, 3, 3), tl)) << QColor(image.pixel(3, 3)).name().toStdString();
  EXPECT_TRUE(near(at(image, r, 3), tr)) << QColor(image.pixel(r, 3)).name().toStdString();
  EXPECT_TRUE(near(at(image, 3, b), bl)) << QColor(image.pixel(3, b)).name().toStdString();
}

TEST(ImageDecoder, ReadsEveryCommonFormat) {
  const QImage source = test::quarters(64, 32);
  struct Row {
    const char* name;
    QByteArray bytes;
  };
  std::vector<Row> rows = {{"a.jpg", test::encoded(source, "jpeg")},
                           {"a.png", test::encoded(source, "png")},
                           {"a.bmp", test::encoded(source, "bmp")},
                           {"a.tif", test::encoded(source, "tiff")}};
  const QByteArray gif = test::gifOf(source);
  ASSERT_FALSE(gif.isEmpty()) << "ImageMagick's convert is needed to make the GIF fixture";
  rows.push_back({"a.gif", gif});
  const QString dir = test::freshDir("formats");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ImageResult result = ImageDecoder::decodeFile(test::writeFile(dir, row.name, row.bytes));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.image.size(), QSize(64, 32));
    EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
    expectCorners(result.image, Qt::red, Qt::green, Qt::blue);
  }
}

// Every EXIF orientation code turns the stored picture upright. The stored
// picture's quarters are red, green / blue, white.
TEST(ImageDecoder, AppliesTheStoredOrientation) {
  const QByteArray jpeg = test::encoded(test::quarters(64, 32), "jpeg");
  struct Row {
    int code;
    QSize size;
    QColor tl, tr, bl;
  };
  const Row rows[] = {
      {1, {64, 32}, Qt::red, Qt::green, Qt::blue},    // as stored
      {2, {64, 32}, Qt::green, Qt::red, Qt::white},   // mirrored
      {3, {64, 32}, Qt::white, Qt::blue, Qt::green},  // half turn
      {4, {64, 32}, Qt::blue, Qt::white, Qt::red},    // flipped
      {5, {32, 64}, Qt::red, Qt::blue, Qt::green},    // transposed
      {6, {32, 64}, Qt::blue, Qt::red, Qt::white},    // quarter turn clockwise
      {7, {32, 64}, Qt::white, Qt::green, Qt::blue},  // transversed
      {8, {32, 64}, Qt::green, Qt::white, Qt::red},   // quarter turn counter-clockwise
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const ImageResult result = ImageDecoder::decodeData(test::withExif(jpeg, row.code));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.image.size(), row.size);
    expectCorners(result.image, row.tl, row.tr, row.bl);
  }
  // TIFF carries its orientation in its own tag.
  QByteArray tiff;
  {
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(test::quarters(64, 32)));
  }
  const ImageResult turned = ImageDecoder::decodeData(tiff);
  ASSERT_TRUE(turned.ok()) << turned.error.toStdString();
  // The writer stores the pixels as given and tags them "turn clockwise".
  EXPECT_EQ(turned.image.size(), QSize(32, 64));
  expectCorners(turned.image, Qt::blue, Qt::red, Qt::white);
}

TEST(ImageDecoder, ShrinksToTheLimitAndNeverEnlarges) {
  const QByteArray jpeg = test::encoded(test::quarters(400, 300), "jpeg");
  struct Row {
    int maxSide;
    QSize expected;
  };
  for (const Row& row : {Row{100, {100, 75}}, Row{399, {399, 299}}, Row{400, {400, 300}},
                         Row{1000, {400, 300}}, Row{0, {400, 300}}}) {
    SCOPED_TRACE(row.maxSide);
    DecodeOptions options;
    options.maxSide = row.maxSide;
    const ImageResult result = ImageDecoder::decodeData(jpeg, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.image.size(), row.expected);
  }
  // The limit applies to the upright picture: a portrait stored sideways.
  DecodeOptions options;
  options.maxSide = 100;
  const ImageResult portrait = ImageDecoder::decodeData(test::withExif(jpeg, 6), options);
  ASSERT_TRUE(portrait.ok());
  EXPECT_EQ(portrait.image.size(), QSize(75, 100));
}

TEST(ImageDecoder, UsesTheEmbeddedThumbnailOnlyWhenAskedTo) {
  QImage magenta(40, 20, QImage::Format_RGB32);
  magenta.fill(Qt::magenta);
  const QByteArray main = test::encoded(test::quarters(400, 200), "jpeg");
  const QByteArray file = test::withExif(main, 6, test::encoded(magenta, "jpeg"));

  DecodeOptions thumb;
  thumb.maxSide = 256;
  thumb.allowEmbeddedThumbnail = true;
  const ImageResult small = ImageDecoder::decodeData(file, thumb);
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small.image.size(), QSize(20, 40));  // the file's orientation applies to it too
  EXPECT_TRUE(near(at(small.image, 10, 20), Qt::magenta));

  DecodeOptions full;
  full.maxSide = 256;
  const ImageResult decoded = ImageDecoder::decodeData(file, full);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.image.size(), QSize(128, 256));
  EXPECT_FALSE(near(at(decoded.image, 64, 128), Qt::magenta));

  // A damaged thumbnail falls back to the picture itself.
  const QByteArray broken = test::withExif(main, 1, QByteArray("\xFF\xD8\xFF\xE0garbage", 11));
  const ImageResult fallback = ImageDecoder::decodeData(broken, thumb);
  ASSERT_TRUE(fallback.ok()) << fallback.error.toStdString();
  EXPECT_EQ(fallback.image.size(), QSize(256, 128));
}

TEST(ImageDecoder, RefusesBadInputWithAReason) {
  const QImage source = test::quarters(64, 32);
  const QByteArray jpeg = test::encoded(source, "jpeg");
  const QByteArray png = test::encoded(source, "png");
  const QByteArray bmp = test::encoded(source, "bmp");
  const QByteArray tiff = test::encoded(source, "tiff");
  const QByteArray gif = test::gifOf(source);
  ASSERT_FALSE(gif.isEmpty());
  struct Row {
    const char* what;
    QByteArray bytes;
    QString name;
  };
  const Row rows[] = {
      {"empty file", {}, "a.jpg"},
      {"text", "this is not a picture at all", "a.jpg"},
      {"cut-off JPEG", jpeg.left(jpeg.size() / 2), "a.jpg"},
      {"JPEG without its end marker", jpeg.left(jpeg.size() - 2), "a.jpg"},
      {"cut-off PNG", png.left(png.size() / 2), "a.png"},
      {"cut-off BMP", bmp.left(bmp.size() / 2), "a.bmp"},
      {"cut-off TIFF", tiff.left(tiff.size() / 2), "a.tif"},
      {"cut-off GIF", gif.left(gif.size() / 2), "a.gif"},
      {"PNG claiming 100000 x 100000", test::pngClaiming(100000, 100000), "a.png"},
      {"PNG claiming 20000 x 20000", test::pngClaiming(20000, 20000), "a.png"},
      {"camera raw that is not one", "II*\0 not really a raw file", "a.nef"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ImageResult result = ImageDecoder::decodeData(row.bytes, {}, row.name);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.image.isNull());
    EXPECT_FALSE(result.error.isEmpty());
  }
  // The size is refused from the header, before any pixel is decoded.
  const ImageResult bomb = ImageDecoder::decodeData(test::pngClaiming(20000, 20000));
  EXPECT_TRUE(bomb.error.contains("20000 x 20000")) << bomb.error.toStdString();
  const QString dir = test::freshDir("bad");
  QString why;
  EXPECT_FALSE(ImageDecoder::uprightSize(test::writeFile(dir, "bomb.png", test::pngClaiming(20000, 20000)), &why).isValid());
  EXPECT_FALSE(why.isEmpty());
  const ImageResult missing = ImageDecoder::decodeFile(dir + "/no-such-file.jpg");
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error.contains("no-such-file.jpg"));
}

TEST(ImageDecoder, HeadersClaimingMorePictureThanTheirDataAreDamage) {
  // A few hundred bytes claiming 12000 x 12000 pixels (144 megapixels, under
  // the size limit) must not become a full-size picture of paint.
  const QImage small = test::quarters(32, 24);
  const QByteArray baseline = test::jpegOf(small, false);
  const QByteArray progressive = test::jpegOf(small, true);
  const QByteArray gif = test::gifOf(small);
  ASSERT_FALSE(gif.isEmpty());
  const QByteArray bmp = test::encoded(small, "bmp");
  const QByteArray png = test::encoded(small, "png");
  struct Row {
    const char* what;
    QByteArray hostile;
    QByteArray cutOff;  // an ordinary damaged file of the same format
  };
  const Row rows[] = {
      {"baseline JPEG", test::withClaimedJpegSize(baseline, 12000, 12000), baseline.left(baseline.size() / 2)},
      {"progressive JPEG", test::withClaimedJpegSize(progressive, 12000, 12000), progressive.left(progressive.size() / 2)},
      {"GIF", test::gifClaiming(12000, 12000), gif.left(gif.size() / 2)},
      {"run-length BMP", test::rleBmpClaiming(12000, 12000), bmp.left(bmp.size() / 2)},
      {"PNG", test::pngClaiming(12000, 12000), png.left(png.size() / 2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_LT(row.hostile.size(), 2000);
    const ImageResult hostile = ImageDecoder::decodeData(row.hostile);
    EXPECT_FALSE(hostile.ok());
    const ImageResult cut = ImageDecoder::decodeData(row.cutOff);
    EXPECT_FALSE(cut.ok());
    if (QByteArray(row.what) != "PNG") {  // a cut-off PNG is refused by its decoder, in its words
      EXPECT_EQ(hostile.error, cut.error);
    }
    EXPECT_FALSE(hostile.error.isEmpty());
  }

  // The bounds are each format's best compression: pictures that compress
  // as well as a picture can still decode.
  QImage flat(1600, 1200, QImage::Format_RGB32);
  flat.fill(QColor(40, 90, 160));
  const QByteArray flatGif = test::gifOf(flat);
  ASSERT_FALSE(flatGif.isEmpty());
  DecodeOptions small256;
  small256.maxSide = 256;
  for (const QByteArray& whole : {test::jpegOf(flat, false, 0, 50), test::jpegOf(flat, true, 0, 50),
                                  test::encoded(flat, "png"), flatGif}) {
    const ImageResult result = ImageDecoder::decodeData(whole, small256);
    ASSERT_TRUE(result.ok()) << result.error.toStdString() << " " << whole.size() << " bytes";
    EXPECT_EQ(result.image.width(), 256);
  }
}

// A small TIFF whose first directory claims width x height.
QByteArray tiffClaiming(quint16 width, quint16 height) {
  QByteArray tiff = test::encoded(test::quarters(16, 16), "tiff");
  if (!tiff.startsWith("II*")) return {};
  const auto u16 = [&](qsizetype at) { return quint32(quint8(tiff[at])) | quint32(quint8(tiff[at + 1])) << 8; };
  const qsizetype ifd = qsizetype(u16(4) | u16(6) << 16);
  for (quint32 i = 0; i < u16(ifd); ++i) {
    const qsizetype entry = ifd + 2 + 12 * qsizetype(i);
    const quint32 tag = u16(entry);
    if (tag != 256 && tag != 257) continue;
    const quint16 value = tag == 256 ? width : height;
    tiff[entry + 8] = char(value & 0xFF);
    tiff[entry + 9] = char(value >> 8);
    tiff[entry + 10] = tiff[entry + 11] = 0;
  }
  return tiff;
}

// Each class of hostile picture, whatever door it comes through: a kind the
// import does not take (recognised by content, not by name), a picture the
// decoder would allocate larger than its header's own size says, and files
// of kinds without a compression bound that claim far more than they hold.
TEST(ImageDecoder, EveryClassOfHostilePictureIsRefusedBeforeDecoding) {
  const QByteArray small = test::jpegOf(test::quarters(32, 24), false);
  QByteArray strayByte = test::withClaimedJpegSize(small, 12000, 12000);
  strayByte.insert(2, char(0x00));
  QImage flat(3000, 3000, QImage::Format_RGB32);
  flat.fill(QColor(40, 90, 160));
  const QByteArray flatWebp = test::encoded(flat, "webp", 100);
  ASSERT_FALSE(flatWebp.isEmpty());
  const QByteArray ico = test::encoded(test::quarters(64, 64), "ico");
  ASSERT_FALSE(ico.isEmpty());
  const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="12000" height="12000"/>)";
  const QString notAPhoto = "not a photo of a kind this program imports";
  struct Row {
    const char* what;
    QByteArray bytes;
    const char* name;
    QString error;
  };
  const Row rows[] = {
      {"JPEG with a stray byte after its start marker", strayByte, "a.jpg", "The JPEG file is cut off or damaged."},
      {"GIF frame at y 11984 on a 0 x 0 screen", test::gifFrameOn(0, 0, 0, 11984, 12000, 16), "a.gif",
       "The GIF file is cut off or damaged."},
      {"GIF frame placed past the side limit", test::gifFrameOn(16, 16, 60000, 0, 12000, 16), "a.gif",
       "declares 72000 x 16 pixels"},
      {"icon", ico, "a.ico", notAPhoto},
      {"icon named as a photo", ico, "a.png", notAPhoto},
      {"SVG claiming 12000 x 12000", svg, "a.jpg", notAPhoto},
      {"TIFF of 1 KB claiming 12000 x 12000", tiffClaiming(12000, 12000), "a.tif",
       "The TIFF file holds too little data for a picture of 12000 x 12000 pixels."},
      {"lossless WebP of one colour", flatWebp, "a.webp",
       "The WebP file holds too little data for a picture of 3000 x 3000 pixels."},
  };
  const QString dir = test::freshDir("hostile");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_FALSE(row.bytes.isEmpty());
    const ImageResult result = ImageDecoder::decodeFile(test::writeFile(dir, row.name, row.bytes));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(row.error)) << result.error.toStdString();
    QString why;
    EXPECT_FALSE(ImageDecoder::uprightSize(dir + "/" + row.name, &why).isValid());
  }
  // The same kinds of file holding a real picture decode.
  DecodeOptions options;
  options.maxSide = 256;
  QImage noisy(600, 400, QImage::Format_RGB32);
  for (int y = 0; y < noisy.height(); ++y)
    for (int x = 0; x < noisy.width(); ++x) noisy.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, 90));
  for (const char* format : {"webp", "tiff"}) {
    SCOPED_TRACE(format);
    const ImageResult result = ImageDecoder::decodeData(test::encoded(noisy, format, 80), options);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.image.size(), QSize(256, 171));
  }
  const ImageResult onScreen = ImageDecoder::decodeData(test::gifOf(test::quarters(64, 32)), options);
  ASSERT_TRUE(onScreen.ok()) << onScreen.error.toStdString();
}

// A 16-bit picture within the pixel cap needs more memory than Qt's default
// allocation limit (8 bytes a pixel): it decodes, shrunk a band at a time.
TEST(ImageDecoder, SixteenBitPicturesWithinTheCapDecode) {
  QImage deep(5800, 5800, QImage::Format_RGBA64);
  const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};
  for (int y = 0; y < deep.height(); ++y) {
    QRgba64* line = reinterpret_cast<QRgba64*>(deep.scanLine(y));
    for (int x = 0; x < deep.width(); ++x) {
      const QColor c = colours[(y >= 2900 ? 2 : 0) + (x >= 2900 ? 1 : 0)];
      // Noise in the low bits of the first rows keeps the file from
      // compressing past what deflate can reach.
      const quint16 noise = y < 24 ? quint16((x * 2654435761u + y * 40503u) >> 24) : 0;
      line[x] = QRgba64::fromRgba64(quint16(c.red() * 257) ^ noise, quint16(c.green() * 257) ^ noise,
                                    quint16(c.blue() * 257) ^ noise, 65535);
    }
  }
  const QByteArray png = test::encoded(deep, "png");
  deep = QImage();
  ASSERT_FALSE(png.isEmpty());
  DecodeOptions options;
  options.maxSide = 1280;
  const ImageResult result = ImageDecoder::decodeData(png, options);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_EQ(result.image.size(), QSize(1280, 1280));
  expectCorners(result.image, Qt::red, Qt::green, Qt::blue);
  // Up to the cap: 150 megapixels at 8 bytes (10000 x 15000 in 16-bit RGBA).
  EXPECT_GE(qint64(QImageReader::allocationLimit()) * 1024 * 1024, 150'000'000LL * 8);
}

// A picture with detail in every channel; alpha varies when asked.
QImage patterned(QImage::Format format, bool alpha, QSize size = QSize(403, 301)) {
  QImage argb(size, QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      argb.setPixel(x, y, qRgba((x * 7 + y * 3) % 256, (x * y) % 256, (x + 2 * y) % 256, alpha ? (x * 5 + y) % 256 : 255));
  return argb.convertToFormat(format);
}

// Each kind of PNG, shrunk while its rows are read, matches Qt's decode of
// the whole picture shrunk afterwards (within rounding): the same colours,
// alpha, edge blocks and colour space.
TEST(ImageDecoder, ShrinksPngRowsAsTheyArriveLikeAFullDecode) {
  QVector<QRgb> palette;
  palette << qRgba(0, 0, 0, 0);
  for (int i = 1; i < 16; ++i) palette << qRgb(i * 16, 255 - i * 12, (i * 97) % 256);
  QImage indexed(403, 301, QImage::Format_Indexed8);
  indexed.setColorTable(palette);
  for (int y = 0; y < indexed.height(); ++y)
    for (int x = 0; x < indexed.width(); ++x) indexed.setPixel(x, y, uint((x / 7 + y / 5) % 16));
  QImage adobe = patterned(QImage::Format_RGB32, false);
  adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
  struct Row {
    const char* what;
    QByteArray png;
  };
  const Row rows[] = {
      {"8-bit RGB", test::encoded(patterned(QImage::Format_RGB32, false), "png")},
      {"8-bit RGBA", test::encoded(patterned(QImage::Format_ARGB32, true), "png")},
      {"palette with a transparent colour", test::encoded(indexed, "png")},
      {"8-bit gray", test::encoded(patterned(QImage::Format_Grayscale8, false), "png")},
      {"1-bit", test::encoded(patterned(QImage::Format_Mono, false), "png")},
      {"16-bit RGBA", test::encoded(patterned(QImage::Format_RGBA64, true), "png")},
      {"16-bit gray", test::encoded(patterned(QImage::Format_Grayscale16, false), "png")},
      {"RGB with an ICC profile", test::encoded(adobe, "png")},  // Qt writes it as an iCCP chunk
      {"RGB with a gamma of 1.0", test::withPngChunk(test::encoded(patterned(QImage::Format_RGB32, false), "png"),
                                                     "gAMA", QByteArray::fromHex("000186a0"))},
      {"RGB with sRGB's gamma", test::withPngChunk(test::encoded(patterned(QImage::Format_RGB32, false), "png"),
                                                   "gAMA", QByteArray::fromHex("0000b18f"))},
      {"RGB marked sRGB", test::withPngChunk(test::withPngChunk(test::encoded(patterned(QImage::Format_RGB32, false), "png"),
                                                                "gAMA", QByteArray::fromHex("0000b18f")),
                                           "sRGB", QByteArray(1, '\0'))},
      {"RGB with a gamma and wide primaries",
       test::withPngChunk(test::withPngChunk(test::encoded(patterned(QImage::Format_RGB32, false), "png"), "gAMA",
                                             QByteArray::fromHex("0000b18f")),
                          "cHRM", QByteArray::fromHex("00007a26" "00008084" "000109a0" "00007d00" "00006784" "00010d88" "00003a98" "00001770"))},
      {"interlaced RGBA", test::interlacedPngOf(patterned(QImage::Format_ARGB32, true))},
      {"interlaced 16-bit RGBA", test::interlacedPngOf(patterned(QImage::Format_RGBA64, true))},
      {"interlaced, 3 pixels wide (passes without pixels)",
       test::interlacedPngOf(patterned(QImage::Format_RGB32, false, QSize(3, 700)))},
  };
  DecodeOptions options;
  options.maxSide = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_FALSE(row.png.isEmpty()) << "Qt (or ImageMagick's convert, for interlacing) could not write it";
    QImage full = QImage::fromData(row.png, "png");
    ASSERT_FALSE(full.isNull());
    const bool alpha = full.hasAlphaChannel();
    QImage expected = image::reducedByBlocks(full, options.maxSide)
                          .convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    expected = expected.scaled(sizeFittedWithin(full.size(), options.maxSide), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    if (expected.colorSpace().isValid()) expected.convertToColorSpace(QColorSpace::SRgb);

    const ImageResult result = ImageDecoder::decodeData(row.png, options);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.image.size(), expected.size());
    EXPECT_EQ(std::max(expected.width(), expected.height()), options.maxSide);
    EXPECT_EQ(result.image.format(), expected.format());
    int worst = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x) {
        const QRgb a = result.image.pixel(x, y), b = expected.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      }
    EXPECT_LE(worst, 2);
  }

  // A file damaged inside its pixel data is refused in the PNG's words.
  const QByteArray png = test::encoded(patterned(QImage::Format_ARGB32, true), "png");
  const qsizetype data = png.indexOf("IDAT");
  ASSERT_GT(data, 0);
  QByteArray flipped = png;
  flipped[data + 200] = char(flipped[data + 200] ^ 0x55);
  for (const QByteArray& damaged : {png.left(data + (png.size() - data) / 2), flipped}) {
    const ImageResult result = ImageDecoder::decodeData(damaged, options);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.startsWith("The PNG file is cut off or damaged")) << result.error.toStdString();
  }
}

// A small file at the pixel cap in 16-bit RGBA (150 megapixels, 1.2 GB
// decoded whole), and an interlaced one of 54 megapixels (432 MB), decode
// while Qt's reader is held to its default 256 MB: the picture is read
// without ever being held at its full size.
TEST(ImageDecoder, LargePngIsNeverHeldAtItsFullSize) {
  ASSERT_TRUE(ImageDecoder::decodeData(test::encoded(test::quarters(8, 8), "png")).ok());  // the limit is raised once
  const int raised = QImageReader::allocationLimit();
  DecodeOptions options;
  options.maxSide = 1280;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    const QSize size = interlaced ? QSize(6000, 9000) : QSize(10000, 15000);
    const QByteArray png = test::flatPng16(quint32(size.width()), quint32(size.height()),
                                           QRgba64::fromRgba64(0xC040, 0x4040, 0x2020, 0xFFFF), interlaced);
    ASSERT_LT(png.size(), 8 << 20);
    ASSERT_EQ(png[28], char(interlaced ? 1 : 0));
    QImageReader::setAllocationLimit(256);
    const ImageResult result = ImageDecoder::decodeData(png, options);
    QImageReader::setAllocationLimit(raised);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.image.size(), QSize(853, 1280));
    EXPECT_EQ(result.image.pixel(400, 600), qRgba(0xC0, 0x40, 0x20, 0xFF));
  }
}

TEST(ImageDecoder, KeepsACutOffPhotoOnlyWhenMostOfItArrived) {
  // A camera photo written with restart markers, whose last blocks never
  // reached the card; the marker count tells how much of it arrived.
  const QImage photo = test::quarters(256, 256);
  const QByteArray jpeg = test::jpegOf(photo, false, 4);
  const qsizetype scan = jpeg.indexOf("\xFF\xDA");
  ASSERT_GT(scan, 0);
  // Cuts as a share of the scan data.
  auto cut = [&](double share) { return jpeg.left(scan + qsizetype(double(jpeg.size() - 2 - scan) * share)); };
  const ImageResult mostly = ImageDecoder::decodeData(cut(0.97));
  ASSERT_TRUE(mostly.ok()) << mostly.error.toStdString();
  EXPECT_EQ(mostly.image.size(), QSize(256, 256));
  EXPECT_TRUE(test::near(mostly.image.pixelColor(10, 10), Qt::red));
  EXPECT_TRUE(test::near(mostly.image.pixelColor(245, 140), Qt::white));
  for (double share : {0.5, 0.8}) {
    SCOPED_TRACE(share);
    EXPECT_FALSE(ImageDecoder::decodeData(cut(share)).ok());
  }
  // Without restart markers nothing tells how much arrived: refused.
  const QByteArray plain = test::jpegOf(photo, false);
  EXPECT_FALSE(ImageDecoder::decodeData(plain.left(plain.size() - 40)).ok());
  // A progressive photo is drawn over the whole picture scan by scan: refused.
  const QByteArray progressive = test::jpegOf(photo, true, 4);
  EXPECT_FALSE(ImageDecoder::decodeData(progressive.left(progressive.size() - 40)).ok());
}

TEST(ImageDecoder, ReportsTheUprightSizeFromTheHeader) {
  const QString dir = test::freshDir("size");
  const QByteArray jpeg = test::encoded(test::quarters(64, 32), "jpeg");
  EXPECT_EQ(ImageDecoder::uprightSize(test::writeFile(dir, "a.jpg", jpeg)), QSize(64, 32));
  EXPECT_EQ(ImageDecoder::uprightSize(test::writeFile(dir, "b.jpg", test::withExif(jpeg, 8))),
            QSize(32, 64));
  EXPECT_TRUE(PhotoKinds::isCameraRawExtension("NEF"));
  EXPECT_FALSE(PhotoKinds::isCameraRawExtension("tif"));
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

int lightnessAt(const QImage& image, double fx, double fy) {
  return QColor(image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)))).lightness();
}

// Camera raw files are developed by LibRaw, turned upright by their own
// orientation code, and developed at half size when that is still enough.
TEST(ImageDecoder, DevelopsCameraRawFiles) {
  struct Row {
    int code;
    QSize size;
    double brightX, brightY;  // where the stored top-left quarter ends up
  };
  for (const Row& row : {Row{1, {64, 32}, 0.25, 0.25}, Row{3, {64, 32}, 0.75, 0.75},
                         Row{6, {32, 64}, 0.75, 0.25}, Row{8, {32, 64}, 0.25, 0.75}}) {
    SCOPED_TRACE(row.code);
    const QByteArray raw = test::rawPhoto(64, 32, row.code);
    const ImageResult full = ImageDecoder::decodeData(raw, {}, "photo.NEF");
    ASSERT_TRUE(full.ok()) << full.error.toStdString();
    EXPECT_EQ(full.image.size(), row.size);
    const double darkX = 1.0 - row.brightX, darkY = 1.0 - row.brightY;
    EXPECT_GT(lightnessAt(full.image, row.brightX, row.brightY),
              lightnessAt(full.image, darkX, darkY) + 60);
  }
  const QByteArray raw = test::rawPhoto(64, 32, 1);
  DecodeOptions small;
  small.maxSide = 20;
  small.allowEmbeddedThumbnail = true;  // none in this file: it is developed
  const ImageResult half = ImageDecoder::decodeData(raw, small, "photo.arw");
  ASSERT_TRUE(half.ok()) << half.error.toStdString();
  EXPECT_EQ(half.image.size(), QSize(20, 10));
  const QString dir = test::freshDir("raw");
  EXPECT_EQ(ImageDecoder::uprightSize(test::writeFile(dir, "a.cr2", test::rawPhoto(64, 32, 6))),
            QSize(32, 64));
  // A JPEG or PNG that only carries a raw name is read by its content.
  const QImage picture = test::quarters(48, 24);
  for (const auto& [bytes, name] : {std::pair{test::encoded(picture, "jpeg"), QString("a.nef")},
                                    std::pair{test::encoded(picture, "png"), QString("b.CR2")}}) {
    SCOPED_TRACE(name.toStdString());
    const ImageResult read = ImageDecoder::decodeData(bytes, {}, name);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.image.size(), QSize(48, 24));
    EXPECT_EQ(ImageDecoder::uprightSize(test::writeFile(dir, name, bytes)), QSize(48, 24));
  }
  // Cut off in its pixel data, a little or a lot.
  for (qsizetype cut : {raw.size() - 64, raw.size() / 3}) {
    const ImageResult damaged = ImageDecoder::decodeData(raw.left(cut), {}, "a.srw");
    EXPECT_FALSE(damaged.ok()) << cut;
    EXPECT_FALSE(damaged.error.isEmpty());
  }
}

}  // namespace
}  // namespace tessaly
