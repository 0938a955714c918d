/*
 * Checks the image filters against values worked out in the test itself. Colour controls and
 * grayscale are compared with a luminance-weighted formula, and sepia with a fixed matrix blended
 * by intensity. The Gaussian blur is compared with its normalised kernel on one lit pixel, and its
 * edge, zero-sigma and null-image cases are checked. A last test checks that filters keep alpha
 * and return premultiplied ARGB. Most inputs are single-colour images, so one probe pixel stands
 * for the whole result.
 */
#include "ImageFixtures.h"

#include "platform/image/ImageFilters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaly {
namespace {

// Every pixel is the same, so any probe away from the borders shows the filter's per-pixel result.
QImage filled(QColor colour, int w = 8, int h = 8) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Clamps before scaling so that overshoot from brightness or contrast saturates; e.g. 0.5 gives
// lround(127.5) = 128 and 1.3 gives 255.
int to255(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Colour controls, worked out here from the formula for a few colours.
TEST(ImageFilters, ColourControlsFollowTheirFormula) {
  struct Row {
    QColor in;
    double s, b, c;
  };
  // The rows cover the identity settings (s 1, b 0, c 1), full desaturation to luminance (s 0),
  // mixed values, over-saturation with negative brightness, and clamping at white and black. For
  // black with contrast 3 the expected value is (0 - 0.5) x 3 + 0.5 = -1, which clamps to 0.
  const Row rows[] = {{QColor(200, 100, 50), 1.0, 0.0, 1.0},  {QColor(200, 100, 50), 0.0, 0.0, 1.0},
                      {QColor(200, 100, 50), 0.5, 0.1, 1.2},  {QColor(10, 240, 128), 1.8, -0.2, 0.7},
                      {QColor(255, 255, 255), 1.0, 0.3, 1.0}, {QColor(0, 0, 0), 1.0, 0.0, 3.0}};
  for (const Row& row : rows) {
    const double r = row.in.redF(), g = row.in.greenF(), b = row.in.blueF();
    const double lum = 0.2125 * r + 0.7154 * g + 0.0721 * b;
    // Saturation scales each channel's distance from luminance, brightness is added, then contrast
    // scales around 0.5.
    auto f = [&](double v) { return to255((lum + row.s * (v - lum) + row.b - 0.5) * row.c + 0.5); };
    const QColor out = ImageFilters::colorControls(filled(row.in), row.s, row.b, row.c).pixelColor(3, 3);
    // A tolerance of 1 absorbs rounding differences between this double arithmetic and the
    // filter's.
    EXPECT_NEAR(out.red(), f(r), 1);
    EXPECT_NEAR(out.green(), f(g), 1);
    EXPECT_NEAR(out.blue(), f(b), 1);
  }
  const QColor grey = ImageFilters::grayscale(filled(QColor(200, 100, 50))).pixelColor(0, 0);
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
  // This reduces to the weighted sum of the 8-bit channels: 42.5 + 71.54 + 3.605 = 117.6, so about
  // 118.
  EXPECT_NEAR(grey.red(), 255 * (0.2125 * 200 + 0.7154 * 100 + 0.0721 * 50) / 255, 1);
}

TEST(ImageFilters, SepiaFollowsItsFormula) {
  for (const QColor& in : {QColor(200, 100, 50), QColor(20, 60, 220), QColor(255, 255, 255)}) {
    for (double k : {1.0, 0.5}) {
      const double r = in.redF(), g = in.greenF(), b = in.blueF();
      // Each sepia channel is capped at 1; e.g. for white the red sum is 1.351, which becomes 1. k
      // then blends linearly from the input (0) to the full sepia value (1).
      const double sr = std::min(1.0, 0.393 * r + 0.769 * g + 0.189 * b);
      const double sg = std::min(1.0, 0.349 * r + 0.686 * g + 0.168 * b);
      const double sb = std::min(1.0, 0.272 * r + 0.534 * g + 0.131 * b);
      const QColor out = ImageFilters::sepiaTone(filled(in), k).pixelColor(1, 1);
      EXPECT_NEAR(out.red(), to255(r + k * (sr - r)), 1);
      EXPECT_NEAR(out.green(), to255(g + k * (sg - g)), 1);
      EXPECT_NEAR(out.blue(), to255(b + k * (sb - b)), 1);
    }
  }
}

TEST(ImageFilters, GaussianBlurSpreadsOnePixelByItsWeights) {
  // One white pixel on black: the result is 255 x w(dx) x w(dy).
  QImage dot = filled(Qt::black, 41, 41);
  dot.setPixel(20, 20, qRgb(255, 255, 255));
  const double sigma = 4.0;
  const QImage blurred = ImageFilters::gaussianBlur(dot, sigma);
  ASSERT_EQ(blurred.size(), dot.size());
  double sum = 0;
  // The expected kernel has 25 taps, out to three sigma (12) on each side, normalised by their
  // sum. Because the blur is separable, the weight at (dx, dy) is w(dx) x w(dy).
  for (int k = -12; k <= 12; ++k) sum += std::exp(-k * k / (2 * sigma * sigma));
  auto w = [&](int k) { return std::exp(-k * k / (2 * sigma * sigma)) / sum; };
  struct Probe {
    int dx, dy;
  };
  for (const Probe& p : {Probe{0, 0}, Probe{1, 0}, Probe{0, 4}, Probe{3, -3}, Probe{8, 0}}) {
    EXPECT_NEAR(qRed(blurred.pixel(20 + p.dx, 20 + p.dy)), 255 * w(p.dx) * w(p.dy), 1.0)
        << p.dx << "," << p.dy;
  }
  // Offset 13 lies outside the 25-tap kernel.
  EXPECT_EQ(qRed(blurred.pixel(20 + 13, 20)), 0);  // beyond three sigma nothing arrives

  // Edges repeat the edge pixel: a flat picture stays flat, borders included.
  const QImage flat = ImageFilters::gaussianBlur(filled(QColor(90, 160, 30), 20, 10), 4.0);
  // Corners stay at the input colour only if the border pixel is repeated; zero padding would
  // darken them.
  EXPECT_EQ(flat.pixelColor(0, 0), QColor(90, 160, 30));
  EXPECT_EQ(flat.pixelColor(19, 9), QColor(90, 160, 30));
  // Sigma 0 leaves the image unchanged, and a null image gives a null result.
  EXPECT_EQ(ImageFilters::gaussianBlur(dot, 0).pixel(20, 20), qRgb(255, 255, 255));
  EXPECT_TRUE(ImageFilters::gaussianBlur(QImage(), 4).isNull());
}

TEST(ImageFilters, KeepAlpha) {
  // A translucent input checks that each filter returns premultiplied ARGB and that qAlpha still
  // reads the alpha of 100.
  QImage clear(4, 4, QImage::Format_ARGB32);
  clear.fill(qRgba(200, 100, 50, 100));
  for (const QImage& out : {ImageFilters::grayscale(clear), ImageFilters::sepiaTone(clear),
                            ImageFilters::gaussianBlur(clear, 2)}) {
    EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(out.pixel(2, 2)), 100);
  }
}

}  // namespace
}  // namespace tessaly
