#include "ImageFixtures.h"

#include "platform/image/CaptionRenderer.h"
#include "platform/image/FontResolver.h"
#include "platform/image/TextFrame.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include <thread>

namespace tessaly {
namespace {

const QColor kBackground(60, 60, 60);

QImage plain(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kBackground);
  return image;
}

bool isInk(QRgb p) { return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90; }

// Bounding box of the red caption ink.
QRect inkBox(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (isInk(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

CaptionStyle red(const QString& text, int size = 40) {
  CaptionStyle style;
  style.text = text;
  style.fontName = "DejaVuSans-Bold";
  style.fontSize = size;
  style.color = Qt::red;
  return style;
}

TEST(CaptionRenderer, StandsCentredAtTheTopAndMovesWithItsOffsets) {
  const QImage picture = plain(400, 300);
  const QImage centred = CaptionRenderer::render(picture, red("HOLIDAY"), false);
  ASSERT_EQ(centred.size(), picture.size());
  const QRect home = inkBox(centred);
  ASSERT_TRUE(home.isValid());
  EXPECT_NEAR(home.center().x(), 200, 3);
  EXPECT_LT(home.top(), 20);  // just below the top edge, by the font's ascent gap
  EXPECT_GE(home.top(), 0);

  struct Row {
    int x, y;
  };
  for (const Row& row : {Row{50, 0}, Row{-80, 0}, Row{0, -100}, Row{30, -150}}) {
    CaptionStyle style = red("HOLIDAY");
    style.offsetX = row.x;
    style.offsetY = row.y;
    const QRect moved = inkBox(CaptionRenderer::render(picture, style, false));
    // A positive X moves right, a positive Y moves up (down on screen is -Y).
    EXPECT_NEAR(moved.left() - home.left(), row.x, 1) << row.x << "," << row.y;
    EXPECT_NEAR(moved.top() - home.top(), -row.y, 1) << row.x << "," << row.y;
    EXPECT_NEAR(moved.width(), home.width(), 1);
  }
}

TEST(CaptionRenderer, UsesAFrameAtLeast200High) {
  // Two lines; on a 150-high picture the frame's top is 50 above the picture.
  const CaptionStyle style = red("AAA\nBBB", 30);
  const QRect tall = inkBox(CaptionRenderer::render(plain(400, 250), style, false));
  const QRect low = inkBox(CaptionRenderer::render(plain(400, 150), style, false));
  ASSERT_TRUE(tall.isValid() && low.isValid());
  EXPECT_NEAR(low.bottom(), tall.bottom() - 50, 1);
}

TEST(CaptionRenderer, TurnsCounterClockwiseAboutItsCentre) {
  const QImage picture = plain(400, 400);
  // A thin start and a heavy end tell the direction.
  CaptionStyle style = red("I  WWWW", 40);
  style.offsetY = -150;  // well inside the picture
  const QImage flat = CaptionRenderer::render(picture, style, false);
  style.angle = 90;
  const QImage turned = CaptionRenderer::render(picture, style, false);
  const QRect a = inkBox(flat), b = inkBox(turned);
  ASSERT_TRUE(a.isValid() && b.isValid());
  EXPECT_NEAR(b.width(), a.height(), 3);
  EXPECT_NEAR(b.height(), a.width(), 3);
  // The text's centre line stays where it was across the picture.
  EXPECT_NEAR(b.center().y(), a.center().y(), a.height());
  // Counter-clockwise: the heavy end of the text is now at the top, the thin
  // start at the bottom.
  const int quarter = b.height() / 4;
  int upper = 0, lower = 0;
  for (int y = b.top(); y <= b.bottom(); ++y)
    for (int x = b.left(); x <= b.right(); ++x)
      if (isInk(turned.pixel(x, y))) {
        if (y < b.top() + quarter) ++upper;
        if (y > b.bottom() - quarter) ++lower;
      }
  EXPECT_GT(upper, lower * 2);
}

TEST(CaptionRenderer, OutlinesTheCaptionOnlyWhilePositioning) {
  const QImage picture = plain(400, 300);
  CaptionStyle style = red("HELLO");
  style.offsetY = -100;
  auto whitePixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)).lightness() > 240) ++n;
    return n;
  };
  CaptionLayout layout;
  const QImage outlined = CaptionRenderer::render(picture, style, true, &layout);
  EXPECT_EQ(whitePixels(CaptionRenderer::render(picture, style, false)), 0);
  EXPECT_GT(whitePixels(outlined), 200);
  // The border's top edge runs 100 pixels down, dashed: white with gaps.
  const int left = int(200 - layout.frameSize.width() / 2);
  int white = 0, gaps = 0;
  for (int x = left + 4; x < left + int(layout.frameSize.width()) - 4; ++x)
    (QColor(outlined.pixel(x, 100)).lightness() > 240 ? white : gaps)++;
  EXPECT_GT(white, 10);
  EXPECT_GT(gaps, 3);
  // The layout results: one centred line.
  ASSERT_EQ(layout.origins.size(), 1u);
  EXPECT_NEAR(layout.leftMost, (400 - layout.frameSize.width()) / 2, 0.5);
}

TEST(CaptionRenderer, CastsAShadowAndKeepsTheCaptionAlpha) {
  const QImage picture = plain(400, 300);
  CaptionStyle style = red("HELLO", 60);
  const QImage shadowed = CaptionRenderer::render(picture, style, false);
  const QRect ink = inkBox(shadowed);
  // Just below the ink, the shadow darkens the background.
  int darkest = 255;
  for (int x = ink.left(); x <= ink.right(); ++x)
    darkest = std::min(darkest, qGreen(shadowed.pixel(x, ink.bottom() + 3)));
  EXPECT_LT(darkest, kBackground.green() - 20);

  style.color = QColor(255, 0, 0, 0);  // invisible text casts a shadow only
  const QImage clear = CaptionRenderer::render(picture, style, false);
  EXPECT_FALSE(inkBox(clear).isValid());
  // No caption text: the picture comes back as it was.
  EXPECT_EQ(CaptionRenderer::render(picture, red(""), false), picture);
  EXPECT_TRUE(CaptionRenderer::render(QImage(), red("x"), false).isNull());
}

// The slide loader renders captions on its own thread while the main thread
// may render a still: the results must not depend on the thread.
TEST(CaptionRenderer, RendersTheSameOnWorkerThreads) {
  const QImage picture = plain(320, 240);
  CaptionStyle style = red("Threads", 36);
  style.fontName = "Georgia-Bold";
  style.angle = 15;
  const QImage expected = CaptionRenderer::render(picture, style, true);
  std::vector<QImage> results(4);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < results.size(); ++i)
    workers.emplace_back([&, i] { results[i] = CaptionRenderer::render(picture, style, true); });
  for (std::thread& t : workers) t.join();
  for (const QImage& result : results) EXPECT_EQ(result, expected);
}

TEST(FontResolver, MapsStoredNamesToInstalledFamilies) {
  const QStringList installed = QFontDatabase::families();
  for (const char* name : {"Vandera", "Georgia-Bold", "Helvetica-BoldOblique", "TimesNewRomanPSMT",
                           "Courier", "MarkerFelt-Thin", "", "DejaVuSans-Bold"}) {
    EXPECT_TRUE(installed.contains(FontResolver::resolvedFamily(name))) << name;
  }
  EXPECT_EQ(FontResolver::resolvedFamily("DejaVuSans-Bold"), "DejaVu Sans");
  EXPECT_EQ(FontResolver::resolvedFamily("dejavu serif"), "DejaVu Serif");
  const QFont bold = FontResolver::fontForName("Georgia-Bold", 80);
  EXPECT_EQ(bold.weight(), QFont::Bold);
  EXPECT_EQ(bold.pixelSize(), 80);
  EXPECT_TRUE(FontResolver::fontForName("Helvetica-BoldOblique", 20).italic());
  EXPECT_TRUE(QFontInfo(FontResolver::fontForName("Courier", 20)).fixedPitch());
}

TEST(TextFrame, MeasuresLaidOutText) {
  const QFont font = FontResolver::fontForName("DejaVu Sans", 20);
  const QSizeF one = TextFrame::sizeWithAttributes("Hello", font, 500);
  EXPECT_GT(one.width(), 20);
  EXPECT_EQ(one.width(), std::ceil(one.width()));
  const QSizeF two = TextFrame::sizeWithAttributes("Hello\nHello", font, 500);
  EXPECT_EQ(two.width(), one.width());
  EXPECT_GT(two.height(), one.height() * 1.6);
  // A narrow column wraps at the space.
  const QSizeF wrapped = TextFrame::sizeWithAttributes("Hello Hello", font, one.width() + 5);
  EXPECT_EQ(wrapped.height(), two.height());
  EXPECT_EQ(TextFrame::sizeWithAttributes("", font, 500), QSizeF(0, 0));
  // Lines that do not fit in the frame are left out.
  const TextFrame frame("a\nb\nc\nd\ne\nf", font, QSizeF(100, 50), true);
  EXPECT_EQ(frame.lines().size(), 2u);
}

}  // namespace
}  // namespace tessaly
