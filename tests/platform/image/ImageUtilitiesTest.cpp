/*
 * Checks the picture-fitting, file-saving, texture and photo-import helpers against small pictures
 * built inside the tests. Each test builds its input with the fixtures, such as coloured quarters,
 * encoded bytes or an EXIF orientation, then runs one helper. It then decodes or samples pixels to
 * check the result's size and which quarter landed where. Colour checks go through near() with a
 * tolerance, because JPEG coding and smooth scaling shift exact values. Failure cases check that
 * an error string is filled and that no output file appears.
 */
#include "ImageFixtures.h"
#include "TestSupport.h"

#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageUtilities.h"
#include "platform/image/PhotoImportImages.h"
#include "platform/image/TexturePixels.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tessaly {
namespace {

using test::near;

// Compares each of the four coordinates on its own within the tolerance, because planned
// rectangles hold fractions such as 342.86 that exact equality would miss.
void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 0.01) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
  EXPECT_NEAR(actual.width(), expected.width(), tolerance);
  EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

TEST(FitPlan, CropsAndScalesAsTheMethodsSay) {
  // One case per row: src is the part of the source taken, dst is where it lands in the target,
  // and what names the row in a failure through SCOPED_TRACE.
  struct Row {
    const char* what;
    QSizeF source, target;
    int method;
    QRectF src, dst;  // src with its origin at the top left
  };
  // For the crop rows the scale is the larger of 80/400 = 0.2 and 70/300 ≈ 0.233, so the height
  // fills the target and the source width taken is 80 divided by that scale.
  const double w = 80.0 / (70.0f / 300.0f);  // ~342.86
  // For kFitScale the smaller scale wins instead: 0.2 turns 400 x 300 into 80 x 60, and 0.25 turns
  // 100 x 400 into 25 x 100, centred at x = (100 - 25) / 2 = 37.5.
  const Row rows[] = {
      // 400 x 300 scaled to (93, 70); cx = n(6.5) = 7 -> 7 / (70/300) = 30.
      {"centre crop", {400, 300}, {80, 70}, kFitCropCentre, {30, 0, w, 300}, {0, 0, 80, 70}},
      {"start crop across", {400, 300}, {80, 70}, kFitCropStart, {0, 0, w, 300}, {0, 0, 80, 70}},
      // cx = n(93 - 80) = 13 scaled pixels.
      {"end crop across", {400, 300}, {80, 70}, kFitCropEnd, {13 / (70.0f / 300.0f), 0, w, 300}, {0, 0, 80, 70}},
      // A tall picture keeps its top part with "start" and its bottom with "end".
      {"start crop down", {100, 400}, {100, 100}, kFitCropStart, {0, 0, 100, 100}, {0, 0, 100, 100}},
      {"end crop down", {100, 400}, {100, 100}, kFitCropEnd, {0, 300, 100, 100}, {0, 0, 100, 100}},
      {"centre crop down", {100, 400}, {100, 100}, kFitCropCentre, {0, 150, 100, 100}, {0, 0, 100, 100}},
      // 80 x 60 drawn 5 units from the bottom (and top) edge.
      {"scale", {400, 300}, {80, 70}, kFitScale, {0, 0, 400, 300}, {0, 5, 80, 60}},
      {"scale tall", {100, 400}, {100, 100}, kFitScale, {0, 0, 100, 400}, {37.5, 0, 25, 100}},
      {"square into square", {300, 300}, {50, 50}, kFitCropCentre, {0, 0, 300, 300}, {0, 0, 50, 50}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const FitPlan plan = fitPlan(row.source, row.target, row.method);
    expectRect(plan.source, row.src);
    expectRect(plan.target, row.dst);
  }
}

TEST(FitPlan, MakesPicturesOfExactlyTheSize) {
  // Top half red, bottom half blue.
  QImage tall(100, 400, QImage::Format_RGB32);
  // Rows 0 to 199 are red over a blue fill, so each 100-row crop of this 100 x 400 picture either
  // lies in one colour or straddles the line at row 200.
  tall.fill(Qt::blue);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 100; ++x) tall.setPixel(x, y, qRgb(255, 0, 0));

  // Start keeps rows 0 to 99 (red) and end keeps rows 300 to 399 (blue); the centre crop keeps
  // rows 150 to 249, so its scaled top is red and its bottom blue.
  const QImage top = imageToFitSize(tall, QSize(50, 50), kFitCropStart);
  ASSERT_EQ(top.size(), QSize(50, 50));
  EXPECT_TRUE(near(top.pixel(25, 45), Qt::red));
  const QImage bottom = imageToFitSize(tall, QSize(50, 50), kFitCropEnd);
  EXPECT_TRUE(near(bottom.pixel(25, 5), Qt::blue));
  const QImage middle = imageCroppedToFitSize(tall, QSize(50, 50));
  EXPECT_TRUE(near(middle.pixel(25, 5), Qt::red));
  EXPECT_TRUE(near(middle.pixel(25, 45), Qt::blue));

  // Fitted inside: transparent margins left and right.
  const QImage fitted = imageScaledToFitSize(tall, QSize(80, 80));
  // The 100 x 400 picture shrinks to 20 x 80, centred between x = 30 and x = 50: x = 2 lies in the
  // margin and x = 40 on the picture.
  ASSERT_EQ(fitted.size(), QSize(80, 80));
  EXPECT_EQ(qAlpha(fitted.pixel(2, 40)), 0);
  EXPECT_EQ(qAlpha(fitted.pixel(40, 40)), 255);

  // A large picture shrinks smoothly: fine stripes average to grey.
  QImage stripes(2000, 2000, QImage::Format_RGB32);
  for (int y = 0; y < 2000; ++y)
    for (int x = 0; x < 2000; ++x) stripes.setPixel(x, y, (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  // One-pixel black and white columns alternate; a nearest-pixel shrink would give pure black or
  // white, so grey within 20 of 128 shows that pixels were averaged.
  const QImage small = imageCroppedToFitSize(stripes, QSize(80, 70));
  EXPECT_TRUE(near(small.pixel(40, 35), QColor(128, 128, 128), 20)) << QColor(small.pixel(40, 35)).name().toStdString();

  const QImage exact = thumbnailImage(tall, QSize(128, 128));
  EXPECT_EQ(exact.size(), QSize(128, 128));
  // A null picture and a zero-width target both give a null result rather than a picture of some
  // other size.
  EXPECT_TRUE(thumbnailImage(QImage(), QSize(128, 128)).isNull());
  EXPECT_TRUE(imageToFitSize(QImage(), QSize(80, 70), kFitCropCentre).isNull());
  EXPECT_TRUE(imageToFitSize(tall, QSize(0, 70), kFitCropCentre).isNull());
}

TEST(ImageFiles, SaveRotateAndRefuseToWriteNowhere) {
  const QString dir = test::freshDir("files");
  const QImage picture = test::quarters(40, 20);
  // quarters(40, 20) is red at (3, 3); PNG is lossless, so it is compared exactly, while the JPEG
  // is compared through near().
  ASSERT_TRUE(saveToJpegFile(picture, dir + "/a.jpg"));
  ASSERT_TRUE(saveToPNGFile(picture, dir + "/a.png"));
  EXPECT_EQ(QImage(dir + "/a.png").pixel(3, 3), qRgb(255, 0, 0));
  const ImageResult jpeg = ImageDecoder::decodeFile(dir + "/a.jpg");
  ASSERT_TRUE(jpeg.ok());
  EXPECT_TRUE(near(jpeg.image.pixel(3, 3), Qt::red));

  // A quarter turn clockwise: the bottom-left quarter (blue) comes to the top left.
  ASSERT_TRUE(rotateImageFile(dir + "/a.jpg"));
  const ImageResult turned = ImageDecoder::decodeFile(dir + "/a.jpg");
  ASSERT_TRUE(turned.ok());
  // The size swaps to 20 x 40, and the top-left red quarter moves to the top right, hence red at x
  // = 16.
  EXPECT_EQ(turned.image.size(), QSize(20, 40));
  EXPECT_TRUE(near(turned.image.pixel(3, 3), Qt::blue));
  EXPECT_TRUE(near(turned.image.pixel(16, 3), Qt::red));

  QString error;
  // A save into a folder that does not exist fails and fills error; saving a null picture fails
  // without creating the file.
  EXPECT_FALSE(saveToJpegFile(picture, dir + "/missing-folder/a.jpg", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(saveToPNGFile(QImage(), dir + "/b.png", &error));
  EXPECT_FALSE(QFile::exists(dir + "/b.png"));
  // A file that cannot be read is not rewritten.
  test::writeFile(dir, "bad.jpg", "not a picture");
  EXPECT_FALSE(rotateImageFile(dir + "/bad.jpg", &error));
  // The bytes are read back to show that the failed rotation left the file exactly as it was.
  QFile bad(dir + "/bad.jpg");
  ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
  EXPECT_EQ(bad.readAll(), QByteArray("not a picture"));
}

TEST(TexturePixels, FitsTheLimitAndStoresTheBottomRowFirst) {
  struct Row {
    QSize in, out;
  };
  // The longer side is capped at 2048 and the other side is scaled and rounded down: 1000 * 2048 /
  // 3000 = 682.67 gives 682, and 10 * 2048 / 2049 = 9.995 gives 9; sides within 2048 stay as they
  // are.
  for (const Row& row : {Row{{4000, 3000}, {2048, 1536}}, Row{{1000, 3000}, {682, 2048}},
                         Row{{3000, 1000}, {2048, 682}}, Row{{2048, 2048}, {2048, 2048}},
                         Row{{2049, 10}, {2048, 9}}, Row{{640, 480}, {640, 480}}}) {
    EXPECT_EQ(TexturePixels::fittedSize(row.in.width(), row.in.height()), row.out) << row.in.width();
  }
  // Top row half-transparent red, bottom row opaque blue.
  QImage image(3, 2, QImage::Format_ARGB32);
  for (int x = 0; x < 3; ++x) {
    image.setPixel(x, 0, qRgba(255, 0, 0, 128));
    image.setPixel(x, 1, qRgba(0, 0, 255, 255));
  }
  const TexturePixels pixels = TexturePixels::fromImage(image);
  ASSERT_EQ(pixels.width, 3);
  ASSERT_EQ(pixels.height, 2);
  ASSERT_EQ(pixels.rgba.size(), 3 * 2 * 4);
  // Each pixel is 4 bytes R, G, B, A, so row 0 spans bytes 0 to 11 and row 1 begins at byte 12.
  const auto byte = [&](int i) { return int(uchar(pixels.rgba[i])); };
  EXPECT_EQ(byte(0), 0);  // row 0 is the bottom: blue
  EXPECT_EQ(byte(2), 255);
  EXPECT_EQ(byte(3), 255);
  EXPECT_EQ(byte(12), 128);  // row 1, red premultiplied by alpha 128
  EXPECT_EQ(byte(13), 0);
  EXPECT_EQ(byte(15), 128);
  // toImage flips the rows back, so y = 1 is the bottom row again and is blue.
  EXPECT_EQ(pixels.toImage().pixelColor(0, 1).blue(), 255);

  const TexturePixels big = TexturePixels::fromImage(test::quarters(3000, 1000));
  EXPECT_EQ(QSize(big.width, big.height), QSize(2048, 682));
  // ratio is the width over the height of the fitted 2048 x 682 size, not of the 3000 x 1000
  // source.
  EXPECT_FLOAT_EQ(big.ratio(), 2048.0f / 682.0f);
  QString error;
  // Bytes that decode to nothing give an empty result and a message, and a null picture also gives
  // an empty result.
  EXPECT_TRUE(TexturePixels::fromData("junk", &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(TexturePixels::fromImage(QImage()).isEmpty());
}

TEST(PhotoImportImages, MakesTheThreeImportPictures) {
  const QString dir = test::freshDir("import");
  // A landscape photo stored sideways: upright it is 1200 x 1600.
  const QString photo =
      test::writeFile(dir, "photo.JPG", test::withExif(test::encoded(test::quarters(1600, 1200), "jpeg"), 6));
  // The thumbnail is 80 x 70 whatever the photo's shape; the slide picture scales the upright 1200
  // x 1600 by 0.8 to 960 x 1280, and the background is half of that, 480 x 640.
  ASSERT_TRUE(PhotoImportImages::writeThumbnail(photo, dir + "/thumb.jpg"));
  ASSERT_TRUE(PhotoImportImages::writeSlidePictureAndBackground(photo, dir + "/qmr.jpg",
                                                                dir + "/qmr_bk.jpg", 1280));
  const ImageResult thumb = ImageDecoder::decodeFile(dir + "/thumb.jpg");
  const ImageResult picture = ImageDecoder::decodeFile(dir + "/qmr.jpg");
  const ImageResult background = ImageDecoder::decodeFile(dir + "/qmr_bk.jpg");
  ASSERT_TRUE(thumb.ok() && picture.ok() && background.ok());
  EXPECT_EQ(thumb.image.size(), QSize(80, 70));
  EXPECT_EQ(picture.image.size(), QSize(960, 1280));
  EXPECT_EQ(background.image.size(), QSize(480, 640));
  // Upright: the stored bottom-left (blue) quarter is now the top left.
  EXPECT_TRUE(near(picture.image.pixel(10, 10), Qt::blue));
  // The background is blurred: the corner where four quarters meet is mixed.
  const QColor mixed = background.image.pixelColor(240, 320);
  EXPECT_GT(mixed.red(), 40);
  EXPECT_GT(mixed.blue(), 40);

  // 1080p projects keep up to 1920; small photos are not enlarged.
  const QString small = test::writeFile(dir, "small.png", test::encoded(test::quarters(300, 200), "png"));
  // With a limit of 1920 the upright 1200 x 1600 photo keeps its size; the 300 x 200 PNG also
  // keeps its size at 1280, and its background is not halved either.
  const auto large = PhotoImportImages::makeSlidePictureAndBackground(photo, 1920);
  EXPECT_EQ(large.picture.size(), QSize(1200, 1600));
  const auto tiny = PhotoImportImages::makeSlidePictureAndBackground(small, 1280);
  EXPECT_EQ(tiny.picture.size(), QSize(300, 200));
  EXPECT_EQ(tiny.background.size(), QSize(300, 200));

  // A damaged photo writes nothing and says why.
  const QString broken = test::writeFile(dir, "broken.jpg", test::encoded(test::quarters(300, 200), "jpeg").left(500));
  // The first 500 bytes of a JPEG fail both writers, either call may fill error, and the checks
  // show that neither the thumbnail nor the slide picture was written.
  QString error;
  EXPECT_FALSE(PhotoImportImages::writeThumbnail(broken, dir + "/t2.jpg", &error));
  EXPECT_FALSE(PhotoImportImages::writeSlidePictureAndBackground(broken, dir + "/p2.jpg", dir + "/b2.jpg", 1280, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(dir + "/t2.jpg"));
  EXPECT_FALSE(QFile::exists(dir + "/p2.jpg"));
}

}  // namespace
}  // namespace tessaly
