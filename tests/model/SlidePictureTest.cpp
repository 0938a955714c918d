/*
 * Checks how a slide's finished picture is built. The photo is read from a file written into a
 * bundle project, then captioned, filtered and passed to an injected decorator where the slide and
 * theme call for it, and textures are built through an injected maker. One project serves the
 * whole suite and is registered through retainProject, so changing its theme changes what slide
 * loads produce. Each test's TearDown clears both hooks and resets the project's status and theme,
 * so no test leaks its setup into the next. The last test checks the video orientation reader
 * against hand-given transforms and ffmpeg-made clips.
 */
#include "ImageFixtures.h"
#include "TestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideItem.h"
#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"
#include "model/VideoOrientation.h"
#include "platform/image/ImageDecoder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <cmath>

namespace tessaly {

// The renderer's texture class, as this test program sees it: a holder of
// the pixels it was made from.
class TextureObject {
 public:
  // Takes the pixels by value and moves them in, so the tests read back exactly the pixels the
  // maker was handed.
  explicit TextureObject(TexturePixels p) : pixels(std::move(p)) {}
  TexturePixels pixels;
};

namespace {

using namespace model;
using test::near;

// Shares one bundle project across the suite. The helpers write pictures into its Contents folder
// and build caption maps and solid images.
class SlidePictureTest : public testing::Test {
 protected:
  // Runs once before any test. A failed creation stops setup with the error text; otherwise the
  // project is registered and stays registered until TearDownTestSuite passes null.
  static void SetUpTestSuite() {
    QString error;
    project_ = SlideshowProject::createNewBundleProject("Pictures", &error);
    ASSERT_TRUE(project_) << error.toStdString();
    SlideshowProject::retainProject(project_);
  }
  static void TearDownTestSuite() {
    // Clears the registration before the fixture drops its own pointer to the project.
    SlideshowProject::retainProject(nullptr);
    project_.reset();
  }
  // Empty functions remove the texture maker and photo decorator. Status 0 and theme 0 restore the
  // defaults later tests assume, since the project outlives every test.
  void TearDown() override {
    SlidePicture::setTextureMaker({});
    SlidePicture::setPhotoDecorator({});
    project_->setNCurrentStatus(0);
    project_->themeManger()->setCurrentThemeID(0);
  }

  // A slide whose picture is `image`, written into the project's Contents.
  static std::shared_ptr<SlideItem> slideWith(const QImage& image, const QString& name) {
    auto slide = std::make_shared<SlideItem>();
    // The Contents folder is shared by the whole suite, which is why each test passes its own file
    // name.
    const QString path = project_->strMacProjectBundleContentsPath() + "/" + name;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(image.save(path, "PNG"));
    slide->setFileName(path);
    return slide;
  }

  // Red text is chosen so isRed can count caption pixels against the blue photos. The vertical
  // offset defaults to -40, with no horizontal offset and no angle.
  static QVariantMap caption(const QString& text, int offsetY = -40) {
    return {{kFontText, text},           {kFontName, "DejaVuSans-Bold"}, {kFontSize, 40},
            {kFontColor, QColor(Qt::red)}, {kFontPositionOffsetX, 0},     {kFontPositionOffsetY, offsetY},
            {kFontAngle, 0}};
  }

  // RGB32 has no alpha, so every pixel holds exactly this opaque colour. The default 300×240 is
  // the size the caption tests expect back.
  static QImage solid(QColor colour, int w = 300, int h = 240) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }

  static std::shared_ptr<SlideshowProject> project_;
};

std::shared_ptr<SlideshowProject> SlidePictureTest::project_;

// Visits every pixel once, so the count runs from 0 to width×height.
int countWhere(const QImage& image, const std::function<bool(QColor)>& pred) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (pred(image.pixelColor(x, y))) ++n;
  return n;
}

// Thresholds rather than exact red, so blended edge pixels of the caption still count. The photo
// colour (30, 90, 160) fails on both red and blue.
bool isRed(QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }
// Lightness above 240 picks out near-white pixels such as the editing outline. Neither pure red
// (lightness 127) nor the blue photo comes close.
bool isWhite(QColor c) { return c.lightness() > 240; }

TEST_F(SlidePictureTest, BurnsTheCaptionIntoThePhotoOnlyWhenThereIsText) {
  auto slide = slideWith(solid(QColor(30, 90, 160)), "caption.png");
  // Empty theme and status 0, with no text info: the picture comes back at the photo's own size
  // and with no red in it.
  const QImage plain = SlidePicture::finishedPicture(*slide, {}, 0);
  ASSERT_EQ(plain.size(), QSize(300, 240));
  EXPECT_EQ(countWhere(plain, isRed), 0);

  slide->setTextInfo(caption("Hello"));
  const QImage captioned = SlidePicture::finishedPicture(*slide, {}, 0);
  EXPECT_GT(countWhere(captioned, isRed), 100);
  // Outside caption-editing status, no white outline is drawn.
  EXPECT_EQ(countWhere(captioned, isWhite), 0);
  // In caption-editing mode the caption carries its dashed white outline.
  const QImage editing = SlidePicture::finishedPicture(*slide, {}, kStatusCaptionEditing);
  EXPECT_GT(countWhere(editing, isWhite), 100);
  // finishedPicture also leaves the captioned picture on the slide, at the photo's size.
  EXPECT_EQ(slide->slideImageAfterTextInfo().size(), QSize(300, 240));

  // The caption's defaults stand in for missing entries.
  const CaptionStyle defaults = SlidePicture::captionStyle({});
  EXPECT_EQ(defaults.fontName, "Vandera");
  EXPECT_EQ(defaults.fontSize, 80);
  EXPECT_EQ(defaults.color, QColor(Qt::green));
}

TEST_F(SlidePictureTest, FiltersTheCaptionAlongWithThePhoto) {
  auto slide = slideWith(solid(QColor(30, 90, 160)), "filter.png");
  slide->setTextInfo(caption("Grey"));
  // Greyscale must grey even the red caption, which shows the filter runs after the caption is
  // burnt in. The next check demands equal channels in every pixel.
  const QImage grey = SlidePicture::finishedPicture(*slide, {{kThemePhotoFilter, kFilterGrayscale}}, 0);
  EXPECT_EQ(countWhere(grey, isRed), 0);
  EXPECT_EQ(countWhere(grey, [](QColor c) { return c.red() != c.green() || c.green() != c.blue(); }), 0);
  const QImage sepia = SlidePicture::finishedPicture(*slide, {{kThemePhotoFilter, kFilterSepiaTone}}, 0);
  // A pixel near the bottom-left corner must come out warm, with red above green above blue,
  // although the photo started blue-dominant.
  const QColor tone = sepia.pixelColor(5, 230);
  EXPECT_GT(tone.red(), tone.green());
  EXPECT_GT(tone.green(), tone.blue());
  // An unknown filter leaves the picture alone.
  EXPECT_EQ(SlidePicture::finishedPicture(*slide, {{kThemePhotoFilter, "CIBloom"}}, 0),
            SlidePicture::finishedPicture(*slide, {}, 0));
}

TEST_F(SlidePictureTest, DecoratesOnlyForThemesWithAFrameOrShadow) {
  auto slide = slideWith(solid(QColor(30, 90, 160)), "decor.png");
  int calls = 0;
  // The fake decorator grows the picture by the theme's shadow offset in both directions and
  // counts its calls, so the output size shows whether it ran.
  SlidePicture::setPhotoDecorator([&](const QImage& picture, const QVariantMap& theme, QSize) {
    ++calls;
    const int o = theme.value(kThemePhotoShadow).toMap().value(kShadowOffset).toInt();
    QImage out(picture.width() + o, picture.height() + o, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    return out;
  });
  const QVariantMap shadow{{kThemePhotoShadow, QVariantMap{{kShadowNeed, true}, {kShadowOffset, 10}}}};
  // kShadowNeed true with offset 10: 300×240 becomes 310×250 after one decorator call.
  EXPECT_EQ(SlidePicture::finishedPicture(*slide, shadow, 0).size(), QSize(310, 250));
  EXPECT_EQ(calls, 1);
  const QVariantMap none{{kThemePhotoShadow, QVariantMap{{kShadowNeed, false}, {kShadowOffset, 10}}}};
  // kShadowNeed false: the decorator is skipped even though an offset is present, so the count
  // stays at one and the size is unchanged.
  EXPECT_EQ(SlidePicture::finishedPicture(*slide, none, 0).size(), QSize(300, 240));
  EXPECT_EQ(calls, 1);
}

// A bounded picture is decoded at the bound, captioned or framed too: what
// is laid out in the photo's own pixels is scaled with it (the decorator is
// told the photo's own size).
TEST_F(SlidePictureTest, DecodesAtTheBoundWhateverIsLaidOnThePhoto) {
  // Both photos are 3000×2000. With a bound of 600, the longer side becomes 600, giving 600×400.
  auto plain = slideWith(solid(Qt::darkGreen, 3000, 2000), "bounded.png");
  auto captioned = slideWith(solid(Qt::darkGreen, 3000, 2000), "bounded-caption.png");
  // Only the text is given; every other caption field takes the defaults that captionStyle
  // supplies.
  captioned->setTextInfo({{kFontText, "Hello"}});
  SlidePicture::setPhotoDecorator([](const QImage& picture, const QVariantMap&, QSize photoSize) {
    // The margin scales with the decoded width against the photo's own width: 10×600/3000 = 2 at
    // the bound and 10×3000/3000 = 10 unbounded. This gives the 602×402 and 3010×2010 rows.
    const int margin = 10 * picture.width() / photoSize.width();
    return QImage(picture.width() + margin, picture.height() + margin, QImage::Format_ARGB32_Premultiplied);
  });
  const QVariantMap framed{{kThemePhotoShadow, QVariantMap{{kShadowNeed, true}, {kShadowOffset, 10}}}};
  const struct {
    const char* name;
    // A reference, so each row borrows a slide made above, and those slides outlive the loop.
    const SlideItem& slide;
    QVariantMap theme;
    QSize bounded;  // asked for 600 pixels at most
    QSize whole;    // asked for no bound
  } rows[] = {
      {"plain", *plain, {}, QSize(600, 400), QSize(3000, 2000)},
      {"captioned", *captioned, {}, QSize(600, 400), QSize(3000, 2000)},
      {"framed", *plain, framed, QSize(602, 402), QSize(3010, 2010)},
  };
  for (const auto& row : rows) {
    // The fourth argument is the bound. The row name is streamed into failure messages to tell
    // rows apart.
    EXPECT_EQ(SlidePicture::finishedPicture(row.slide, row.theme, 0, 600).size(), row.bounded) << row.name;
    EXPECT_EQ(SlidePicture::finishedPicture(row.slide, row.theme, 0).size(), row.whole) << row.name;
  }
}

TEST_F(SlidePictureTest, LoadsTexturesThroughTheRenderersMaker) {
  // A wide photo: the texture is fitted into 2048 pixels, bottom row first.
  QImage photo = solid(Qt::blue, 3000, 1000);
  // Paints the top 500 rows yellow and leaves the bottom half blue, so the first stored row shows
  // whether rows were flipped.
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 3000; ++x) photo.setPixel(x, y, qRgb(255, 255, 0));
  auto slide = slideWith(photo, "wide.png");
  std::vector<TexturePixels> made;
  // Records every texture built, so later checks can tell whether the maker was called at all.
  SlidePicture::setTextureMaker([&](const TexturePixels& pixels) {
    made.push_back(pixels);
    return std::make_shared<TextureObject>(pixels);
  });
  ASSERT_TRUE(slide->loadTextureobj());
  ASSERT_TRUE(slide->textureObj());
  const TexturePixels& pixels = slide->textureObj()->pixels;
  // 3000×1000 fitted into 2048 wide: 1000×2048/3000 = 682.67, rounded to 683.
  EXPECT_EQ(QSize(pixels.width, pixels.height), QSize(2048, 683));  // decoded at that size, rounded
  // Byte 2 is the blue of the first RGBA pixel and byte 0 its red. Blue 255 with red 0 means the
  // first row stored comes from the blue bottom, not the yellow top.
  EXPECT_EQ(uchar(pixels.rgba[2]), 255);  // first row stored: the blue bottom
  EXPECT_EQ(uchar(pixels.rgba[0]), 0);
  // After release, textureObj is null until the next load.
  slide->releaseTextureObj();
  EXPECT_FALSE(slide->textureObj());

  // The project's theme and editing mode apply: the grey theme greys it.
  project_->themeManger()->setCurrentThemeID(10);
  ASSERT_TRUE(slide->loadTextureobj());
  const QImage grey = slide->textureObj()->pixels.toImage();
  // A greyed pixel has equal red and blue, which neither the yellow nor the blue original has.
  EXPECT_EQ(grey.pixelColor(10, 10).red(), grey.pixelColor(10, 10).blue());

  // No text picture named: released, nothing made.
  const size_t before = made.size();
  // No text picture has been set on this slide, so the load reports false, no text texture is kept
  // and the maker count is unchanged.
  EXPECT_FALSE(slide->loadStringTextureObj());
  EXPECT_FALSE(slide->textTextureObj());
  EXPECT_EQ(made.size(), before);
  // The blurred background, as stored.
  const QString bk = project_->strMacProjectBundleContentsPath() + "/bk.png";
  ASSERT_TRUE(solid(Qt::darkGreen, 64, 36).save(bk));
  slide->setBackgroudImageFileName(bk);
  // The background is loaded at its stored 64×36 size, as the width check shows.
  ASSERT_TRUE(slide->loadBackgroundTextureObj());
  EXPECT_EQ(slide->backgroundTextureObj()->pixels.width, 64);

  // A picture not written yet: a texture of size 0, and false.
  auto missing = std::make_shared<SlideItem>();
  // A relative name for which no file has been written.
  missing->setFileName("qmr_1.00.jpg");
  // A failed read still leaves a texture in place, with empty pixels, and the load reports false.
  EXPECT_FALSE(missing->loadTextureobj());
  ASSERT_TRUE(missing->textureObj());
  EXPECT_TRUE(missing->textureObj()->pixels.isEmpty());

  // Without a maker nothing is built.
  SlidePicture::setTextureMaker({});
  EXPECT_FALSE(slide->loadTextureobj());
  EXPECT_FALSE(slide->textureObj());
}

TEST(VideoOrientation, ReadsTheTurnOfTheFirstVideoTrack) {
  struct Row {
    double a, b;
    int code;
  };
  // 89.9 degrees in radians: a turn just short of a right angle, which must not be snapped to one.
  const double nearly = 89.9 * M_PI / 180.0;
  // Each row gives the first two transform entries and the expected code. The -0.0 row expects 99
  // where +0 gives 2, so the sign of a zero b changes the result.
  for (const Row& row : {Row{1, 0, 3}, Row{0, 1, 0}, Row{0, -1, 1}, Row{-1, 0, 2}, Row{-1, -0.0, 99},
                         Row{std::cos(nearly), std::sin(nearly), 99}, Row{0.7, 0.7, 99}}) {
    EXPECT_EQ(videoOrientationFromTransform(row.a, row.b), row.code) << row.a << "," << row.b;
  }
  const QString dir = test::freshDir("movies");
  // ffmpeg's "rotate" tag asks players to turn the picture clockwise; it is
  // stored as the transform turning it that far counter-clockwise.
  auto run = [](const QStringList& args) {
    QProcess ffmpeg;
    // -y overwrites earlier outputs, and -v error limits ffmpeg's output to errors.
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    // The wait is limited through hangGuardMs. Only finishing in time is checked, not ffmpeg's
    // exit code.
    EXPECT_TRUE(ffmpeg.waitForFinished(tessaly::test::hangGuardMs(600000)));
  };
  const QString upright = dir + "/upright.mov";
  // A 0.4 s, 64×48 clip at 5 frames per second from lavfi's test source, with no rotate tag. It is
  // expected to give 3, the same code as the transform (1, 0).
  run({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-t", "0.4", "-c:v", "mpeg4", upright});
  EXPECT_EQ(videoOrientation(upright), 3);
  struct Turn {
    const char* rotate;
    int code;
  };
  for (const Turn& turn : {Turn{"90", 1}, Turn{"270", 0}, Turn{"180", 2}}) {
    const QString turned = dir + "/turned" + turn.rotate + ".mov";
    // A stream copy re-wraps the upright clip and only adds a rotate tag to the first video
    // stream. The picture data stays the same; only the stored turn differs.
    run({"-i", upright, "-c", "copy", "-metadata:s:v:0", QString("rotate=") + turn.rotate, turned});
    EXPECT_EQ(videoOrientation(turned), turn.code) << turn.rotate;
  }
  // A text file is not a readable movie and is expected to give 99.
  EXPECT_EQ(videoOrientation(test::writeFile(dir, "not.mov", "not a movie")), 99);
}

}  // namespace
}  // namespace tessaly
