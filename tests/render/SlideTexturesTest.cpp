// A slide's finished picture: caption, filter and decoration in that order,
// uploaded as its texture.

#include "RenderTestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowThemeManager.h"
#include "render/SlideTextures.h"
#include "render/TextureObject.h"

namespace tessaly {
namespace {

// Each test calls SlideshowProject::mainProject() first, and photoSlide writes its photo into that
// open project's contents folder.
class SlideTexturesTest : public test::RenderTest {
 protected:
  // Saves a 300 by 200 solid JPG at quality 100 under one fixed name, so each call overwrites the
  // last, and returns a slide that names the file without its folder.
  SlideItemPtr photoSlide(const QColor& color) {
    const QString name = "qmr_test.jpg";
    EXPECT_TRUE(test::solidImage(300, 200, color).save(SlideshowProject::openProjectContentsPath() + "/" + name,
                                                       "JPG", 100));
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(name);
    return slide;
  }
};

TEST_F(SlideTexturesTest, FilterThenFrame) {
  SlideshowProject::mainProject();
  const SlideItemPtr slide = photoSlide(Qt::red);
  // "Grayscale Frame": greyed photo inside a white frame of 30.
  const QImage picture = slidePicturePixels(*slide, SlideshowThemeManager::themeNo11(), false).toImage();
  ASSERT_EQ(picture.size(), QSize(300, 200));
  // (10, 10) lies inside the 30-pixel frame; the centre is inside the photo, where 54 is 0.2126 ×
  // 255, red's Rec. 709 luminance share, with 8 of slack for JPG loss.
  EXPECT_TRUE(test::colorNear(picture.pixelColor(10, 10), Qt::white));
  EXPECT_TRUE(test::colorNear(picture.pixelColor(150, 100), QColor(54, 54, 54), 8));
  // No decoration and no filter: the photo as it is.
  const QImage plain = slidePicturePixels(*slide, SlideshowThemeManager::themeNo1(), false).toImage();
  EXPECT_TRUE(test::colorNear(plain.pixelColor(10, 10), Qt::red, 8));
}

TEST_F(SlideTexturesTest, CaptionIsBurntInAndFilteredToo) {
  SlideshowProject::mainProject();
  const SlideItemPtr slide = photoSlide(Qt::blue);
  QVariantMap info = slide->textInfo();
  info.insert(model::kFontText, "WWWWWWWW");
  info.insert(model::kFontSize, 60);
  info.insert(model::kFontColor, QColor(Qt::yellow));
  slide->setTextInfo(info);
  const QImage captioned = slideImageAfterTextInfo(*slide, false);
  ASSERT_EQ(captioned.size(), QSize(300, 200));
  // Checks every second pixel of the top half and stops at the first one near yellow; the wide,
  // large caption is sure to cross that grid.
  bool yellow = false;
  for (int x = 0; x < 300 && !yellow; x += 2)
    for (int y = 0; y < 100 && !yellow; y += 2) yellow = test::colorNear(captioned.pixelColor(x, y), Qt::yellow, 40);
  EXPECT_TRUE(yellow) << "caption drawn near the top";
  const QImage grey = slidePicturePixels(*slide, SlideshowThemeManager::themeNo11(), false).toImage();
  // The region stays inside the 30-pixel frame; the yellow caption (red 255, blue 0) would fail
  // the check unless the filter runs after it.
  for (int x = 30; x < 270; x += 7)
    for (int y = 30; y < 170; y += 7) {
      const QColor c = grey.pixelColor(x, y);
      ASSERT_LE(std::abs(c.red() - c.blue()), 3) << "greyed at " << x << "," << y;
    }
}

TEST_F(SlideTexturesTest, LoadsTexturesOntoTheSlide) {
  SlideshowProject::mainProject();
  const SlideItemPtr slide = photoSlide(Qt::green);
  loadTextureobj(*slide);
  ASSERT_TRUE(slide->textureObj());
  EXPECT_NE(slide->textureObj()->textureID(), 0u);
  // The texture width is the photo's 300 pixels.
  EXPECT_EQ(slide->textureObj()->textWidth(), 300);

  // No text picture named: nothing, and an older one is released.
  slide->setTextTextureObj(std::make_shared<TextureObject>());
  loadStringTextureObj(*slide);
  EXPECT_FALSE(slide->textTextureObj());

  // A missing picture file leaves an empty texture.
  auto missing = std::make_shared<SlideItem>();
  missing->setFileName("qmr_missing.jpg");
  loadTextureobj(*missing);
  ASSERT_TRUE(missing->textureObj());
  // The slide still gets a texture object, but with a zero texture ID.
  EXPECT_EQ(missing->textureObj()->textureID(), 0u);
}

}  // namespace
}  // namespace tessaly
