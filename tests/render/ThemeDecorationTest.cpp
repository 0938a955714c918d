// The theme's photo decoration: shadow, plain and pattern frames, rounded
// corners, and the pattern cache.

#include "model/ModelConstants.h"
#include "model/SlideshowThemeManager.h"
#include "render/QuartzUtils.h"
#include "render/ThemeDecoration.h"

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>

namespace tessaly {
namespace {

using namespace model;

// Opaque solid-red photo, 300 × 200 unless sized otherwise. The probes below compare against this
// red.
QImage redPhoto(int w = 300, int h = 200) {
  QImage photo(w, h, QImage::Format_RGB32);
  photo.fill(Qt::red);
  return photo;
}

TEST(ThemeDecorationTest, ShadowOnlyWidensAndLowersThePicture) {
  // The frame's need flag is false, so its white colour must not appear and only the shadow
  // decorates.
  const QVariantMap theme = {
      {kThemePhotoShadow, QVariantMap{{kShadowNeed, true}, {kShadowOffset, 10}}},
      {kThemePhotoFrame, QVariantMap{{kFrameNeed, false}, {kFrameColorFrame, true}, {kFrameColor, QColor(Qt::white)}}},
  };
  const QImage out = applyTheme(redPhoto(), theme);
  // A shadow offset of 10 adds 10 to each side length: 300 + 10 by 200 + 10. The photo keeps rows
  // 10 to 209, so row 3 is clear and column 304 falls in the shadow.
  ASSERT_EQ(out.size(), QSize(310, 210));
  // The photo fills the lower-left 300 x 200; the top strip stays clear.
  EXPECT_EQ(out.pixelColor(150, 110), QColor(Qt::red));
  EXPECT_EQ(out.pixelColor(5, 205), QColor(Qt::red));
  EXPECT_EQ(qAlpha(out.pixel(150, 3)), 0);
  // The shadow shows to the right, dark and translucent.
  const QColor shade = out.pixelColor(304, 110);
  EXPECT_GT(shade.alpha(), 20);
  EXPECT_LT(shade.alpha(), 120);
  EXPECT_EQ(shade.red(), 0);
}

TEST(ThemeDecorationTest, WhiteFrameInsetsThePhoto) {
  // "Grayscale Frame": a white frame of 30 on every side, no shadow.
  const QImage out = applyTheme(redPhoto(), SlideshowThemeManager::themeNo11());
  // Without a shadow the size is unchanged and the frame is drawn inside the photo's bounds. Red
  // then spans 30 to 269 by 30 to 169, and (35, 35) and (264, 164) sit just inside it.
  ASSERT_EQ(out.size(), QSize(300, 200));
  EXPECT_EQ(out.pixelColor(10, 100), QColor(Qt::white));
  EXPECT_EQ(out.pixelColor(150, 10), QColor(Qt::white));
  EXPECT_EQ(out.pixelColor(150, 190), QColor(Qt::white));
  EXPECT_EQ(out.pixelColor(35, 35), QColor(Qt::red));
  EXPECT_EQ(out.pixelColor(264, 164), QColor(Qt::red));
}

TEST(ThemeDecorationTest, PatternFrameHasADarkRim) {
  // "Wood Frame": a tiled wood frame of 65 with a 2-pixel dark grey rim.
  const QImage out = applyTheme(redPhoto(), SlideshowThemeManager::themeNo12());
  ASSERT_EQ(out.size(), QSize(300, 200));
  // With a frame of 65, columns 63 and 64 are the two rim pixels just inside the frame's inner
  // edge, and column 66 is already photo.
  EXPECT_EQ(out.pixelColor(64, 100), QColor(85, 85, 85));
  EXPECT_EQ(out.pixelColor(63, 100), QColor(85, 85, 85));
  EXPECT_EQ(out.pixelColor(66, 100), QColor(Qt::red));
  const QColor wood = out.pixelColor(30, 100);
  EXPECT_GT(wood.red(), wood.blue());
  EXPECT_NE(wood, QColor(85, 85, 85));
}

TEST(ThemeDecorationTest, RoundedCornersClipTheFrame) {
  // "White Border with Blur Background": white frame, corners of radius 20.
  const QImage out = applyTheme(redPhoto(), SlideshowThemeManager::themeNo8());
  ASSERT_EQ(out.size(), QSize(300, 200));
  // Corner (1, 1) is about 27 pixels from the arc's centre (20, 20), beyond radius 20, so it is
  // transparent. (6, 6) is about 19.8 away and stays white.
  for (const QPoint corner : {QPoint(1, 1), QPoint(298, 1), QPoint(1, 198), QPoint(298, 198)})
    EXPECT_EQ(qAlpha(out.pixel(corner)), 0) << corner.x() << "," << corner.y();
  EXPECT_EQ(out.pixelColor(20, 1), QColor(Qt::white));
  EXPECT_EQ(out.pixelColor(6, 6), QColor(Qt::white));  // inside the quarter circle
}

TEST(ThemeDecorationTest, MarginsWiderThanThePhotoDropTheInset) {
  // A margin of 70 on each side of a 100-wide photo leaves no room (70 + 70 > 100), so the inset
  // is dropped and even pixel (2, 2) is photo.
  const QImage out = applyTheme(redPhoto(100, 100), SlideshowThemeManager::themeNo13());  // paper, 70
  ASSERT_EQ(out.size(), QSize(100, 100));
  EXPECT_EQ(out.pixelColor(50, 50), QColor(Qt::red));
  EXPECT_EQ(out.pixelColor(2, 2), QColor(Qt::red));
}

TEST(ThemeDecorationTest, PatternsAreCachedByName) {
  const QBrush first = GetCGPatternNamed("wood017.gif");
  const QBrush second = GetCGPatternNamed("wood017.gif");
  ASSERT_EQ(first.style(), Qt::TexturePattern);
  // Equal cache keys mean the second lookup hands back the same image instead of loading the
  // pattern again. An unknown name yields an empty brush.
  EXPECT_EQ(first.textureImage().cacheKey(), second.textureImage().cacheKey());
  EXPECT_EQ(first.textureImage().size(), QSize(128, 128));
  EXPECT_EQ(GetCGPatternNamed("no-such-pattern.gif").style(), Qt::NoBrush);
}

TEST(ThemeDecorationTest, EveryDecoratedTheme) {
  SlideshowThemeManager manager;
  QList<QVariantMap> themes = manager.themeArray();
  themes.append(SlideshowThemeManager::themeNo14());
  int decorated = 0;
  for (const QVariantMap& theme : themes) {
    if (!SlideshowThemeManager::bNeedApplyTheme(theme)) continue;
    ++decorated;
    SCOPED_TRACE(theme.value(kThemeName).toString().toStdString());
    const QVariantMap frame = theme.value(kThemePhotoFrame).toMap();
    const QVariantMap shadow = theme.value(kThemePhotoShadow).toMap();
    // o and pad are zero whenever the theme turns the shadow or frame off, so the same checks
    // below hold for every decorated theme.
    const int o = shadow.value(kShadowNeed).toBool() ? shadow.value(kShadowOffset).toInt() : 0;
    const int pad = frame.value(kFrameNeed).toBool() ? frame.value(kFrameLeftPadding).toInt() : 0;
    const QImage out = applyTheme(redPhoto(400, 300), theme);
    ASSERT_EQ(out.size(), QSize(400 + o, 300 + o));
    // The photo sits inset by the margins in the lower-left 400 x 300.
    EXPECT_EQ(out.pixelColor(200, o + 150), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(pad + 3, o + 150), QColor(Qt::red));
    // Only when pad exceeds 4 does pad / 2 sit at least 2 pixels inside the border on both sides,
    // clear of the photo's edge.
    if (pad > 4) {
      const QColor border = out.pixelColor(pad / 2, o + 150);
      EXPECT_NE(border, QColor(Qt::red));
      EXPECT_EQ(border.alpha(), 255);
    }
    if (o > 0) {
      EXPECT_EQ(qAlpha(out.pixel(200, o / 2)), 0);       // the clear strip along the top
      EXPECT_GT(qAlpha(out.pixel(400 + o / 2, 150)), 0);  // the shadow on the right
    }
  }
  // Nine themes in the list need decoration, so this count fails if any of them is skipped.
  EXPECT_EQ(decorated, 9);
}

TEST(ThemeDecorationTest, WoodFrameGolden) {
  QImage photo(160, 120, QImage::Format_RGB32);
  QPainter painter(&photo);
  QLinearGradient gradient(0, 0, 160, 120);
  gradient.setColorAt(0, Qt::darkCyan);
  gradient.setColorAt(1, Qt::yellow);
  painter.fillRect(photo.rect(), gradient);
  painter.end();
  QVariantMap theme = SlideshowThemeManager::themeNo12();
  QVariantMap frame = theme.value(kThemePhotoFrame).toMap();
  // All four paddings are set to 20 so the wood frame leaves most of the small 160 × 120 gradient
  // photo visible in the golden comparison.
  for (const char* key : {kFrameLeftPadding, kFrameRightPadding, kFrameTopPadding, kFrameBottomPadding})
    frame.insert(key, 20);
  theme.insert(kThemePhotoFrame, frame);
  EXPECT_TRUE(test::matchesGolden(applyTheme(photo, theme), "decoration_wood"));
}

}  // namespace
}  // namespace tessaly
