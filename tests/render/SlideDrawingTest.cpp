// One slide drawn at one frame: aspect fit, flip, caption timing, span
// lengths, and a rotated, panned and zoomed slide landing where its matrix
// says.

#include "RenderTestSupport.h"

#include "TestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "render/GLHeaders.h"
#include "render/SlideFrameProvider.h"
#include "render/SlideshowImageObject.h"
#include "render/StageBackground.h"
#include "render/TextureObject.h"

#include <QPainter>

#include <cmath>

namespace tessaly {
namespace {

using test::grabTarget;
using test::makeTarget;
using test::pixelIs;

constexpr int kW = 160, kH = 90;  // a 16:9 target

class SlideDrawingTest : public test::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    project_ = SlideshowProject::mainProject();
    ASSERT_TRUE(project_);
    project_->slideshowArray().clear();
    background_.setTheme({{model::kThemeBackgroundID, StageBackground::kBlack}});
    object_.setBackgrondRender(&background_);
    g_screenRatio.store(static_cast<float>(kW) / kH);
  }
  void TearDown() override {
    project_->slideshowArray().clear();
    RenderTest::TearDown();
  }
  QImage draw(const SlideItemPtr& slide, quint64 frame, bool flip = true) {
    object_.setSlideItemData(slide);
    object_.initSlideshowParam();
    auto target = makeTarget(kW, kH);
    object_.playSlideshow(frame, 0, flip, true);
    return grabTarget(kW, kH);
  }

  std::shared_ptr<SlideshowProject> project_;
  StageBackground background_;
  SlideshowImageObject object_;
};

TEST_F(SlideDrawingTest, FourByThreePhotoFillsTheHeight) {
  // Height fills the target; width is 4/3 of 90 = 120 pixels, centred.
  const QImage frame = draw(test::stillSlide(test::solidImage(400, 300, Qt::red)), 10);
  EXPECT_TRUE(pixelIs(frame, 22, 45, Qt::red));
  EXPECT_TRUE(pixelIs(frame, 137, 45, Qt::red));
  EXPECT_TRUE(pixelIs(frame, 80, 1, Qt::red));
  EXPECT_TRUE(pixelIs(frame, 17, 45, Qt::black));
  EXPECT_TRUE(pixelIs(frame, 142, 45, Qt::black));
}

TEST_F(SlideDrawingTest, PanoramaFillsTheWidth) {
  // A 3:1 picture: height 160 / 3 = 53.3 pixels, from 18.3 to 71.7.
  const QImage frame = draw(test::stillSlide(test::solidImage(300, 100, Qt::red)), 10);
  EXPECT_TRUE(pixelIs(frame, 1, 45, Qt::red));
  EXPECT_TRUE(pixelIs(frame, 80, 21, Qt::red));
  EXPECT_TRUE(pixelIs(frame, 80, 15, Qt::black));
  EXPECT_TRUE(pixelIs(frame, 80, 75, Qt::black));
}

TEST_F(SlideDrawingTest, FlipNoMirrorsVertically) {
  QImage picture = test::solidImage(160, 90, Qt::blue);
  QPainter(&picture).fillRect(0, 0, 160, 45, Qt::red);  // top half red
  const SlideItemPtr slide = test::stillSlide(picture);
  const QImage upright = draw(slide, 10, true);
  EXPECT_TRUE(pixelIs(upright, 80, 10, Qt::red));
  EXPECT_TRUE(pixelIs(upright, 80, 80, Qt::blue));
  const QImage mirrored = draw(slide, 10, false);
  EXPECT_TRUE(pixelIs(mirrored, 80, 10, Qt::blue));
  EXPECT_TRUE(pixelIs(mirrored, 80, 80, Qt::red));
}

TEST_F(SlideDrawingTest, SpanLengthsFollowTheNeighbours) {
  project_->slideshowArray() = {std::make_shared<SlideItem>(), std::make_shared<SlideItem>(),
                                std::make_shared<SlideItem>()};
  project_->slideshowArray()[1]->setFSecTransitionDuration(1.0f);
  const struct {
    int index;
    quint64 frames;
  } rows[] = {{0, 0 + 120 + 60}, {1, 60 + 120 + 30}, {2, 30 + 120 + 0}};
  for (const auto& row : rows) {
    object_.setSlideItemData(project_->slideshowArray()[row.index]);
    object_.initSlideshowParam();
    EXPECT_EQ(object_.nTotalFrames(), row.frames) << "slide " << row.index;
  }
  // A slide outside the show: half the default transition plus the photo.
  object_.setSlideItemData(std::make_shared<SlideItem>());
  object_.initSlideshowParam();
  EXPECT_EQ(object_.nTotalFrames(), static_cast<quint64>(project_->nTransitionDurationFrameCount() / 2 +
                                                         project_->nPhotoDurationFrameCount()));
}

TEST_F(SlideDrawingTest, CaptionShowsInTheMiddleHalfOfTheSpan) {
  SlideItemPtr slide = test::stillSlide(test::solidImage(160, 90, Qt::blue));
  slide->setStrPhotoDescription("caption");
  auto caption = std::make_shared<TextureObject>();
  caption->LoadCIImage(test::solidImage(64, 8, Qt::yellow));
  slide->setTextTextureObj(caption);
  project_->slideshowArray() = {slide};  // span 0 + 120 + 60 = 180: from frame 45 to 135
  // It rises from 0.2 below its place over the first sixth of its time and
  // sinks back over the last sixth, so its first and last frames lie just
  // below the target.
  const struct {
    quint64 frame;
    bool shown;
  } rows[] = {{44, false}, {45, false}, {47, true}, {90, true}, {133, true}, {135, false}, {136, false}};
  for (const auto& row : rows) {
    const QImage frame = draw(slide, row.frame);
    EXPECT_TRUE(pixelIs(frame, 80, kH - 1, row.shown ? QColor(Qt::yellow) : QColor(Qt::blue))) << "frame " << row.frame;
  }
  // In place, the band reaches a tenth of the height up (rows 81..89).
  const QImage frame = draw(slide, 90);
  EXPECT_TRUE(pixelIs(frame, 80, 82, Qt::yellow));
  EXPECT_TRUE(pixelIs(frame, 80, 79, Qt::blue));
  // Drawn for a frame buffer the caption lies along the top, read back
  // upright later.
  const QImage mirrored = draw(slide, 90, false);
  EXPECT_TRUE(pixelIs(mirrored, 80, 3, Qt::yellow));
}

TEST_F(SlideDrawingTest, OnlyOpaqueLayersSkipBlending) {
  // Over the project's own blue background: an opaque picture covers it,
  // a translucent one (and a translucent caption over an opaque picture)
  // still blends over what lies below. Pictures are premultiplied and
  // blended by their alpha, so half-transparent red adds a quarter of red.
  const QString own = test::freshDir("own") + "/own.png";
  ASSERT_TRUE(test::solidImage(16, 16, Qt::blue).save(own));
  project_->setStrThemeBackground(own);
  const struct {
    const char* name;
    QColor picture;
    QColor caption;  // invalid: no caption
    QColor centre;   // expected at the centre
    QColor bottom;   // expected at the bottom centre, over the caption's band
  } rows[] = {
      {"opaque", Qt::red, QColor(), Qt::red, Qt::red},
      {"translucent", QColor(255, 0, 0, 128), QColor(), QColor(64, 0, 127), QColor(64, 0, 127)},
      {"translucent caption", Qt::red, QColor(255, 255, 0, 128), Qt::red, QColor(191, 64, 0)},
  };
  for (const auto& row : rows) {
    SlideItemPtr slide = test::stillSlide(test::solidImage(160, 90, row.picture));
    if (row.caption.isValid()) {
      slide->setStrPhotoDescription("caption");
      auto caption = std::make_shared<TextureObject>();
      caption->LoadCIImage(test::solidImage(64, 8, row.caption));
      slide->setTextTextureObj(caption);
    }
    project_->slideshowArray() = {slide};
    const QImage frame = draw(slide, 90);
    EXPECT_TRUE(pixelIs(frame, 80, 45, row.centre)) << row.name;
    EXPECT_TRUE(pixelIs(frame, 80, kH - 3, row.bottom)) << row.name;
  }
  project_->setStrThemeBackground(QString());
}

TEST_F(SlideDrawingTest, RotatedPannedZoomedSlideLandsWhereItsMatrixSays) {
  SlideItemPtr slide = test::stillSlide(test::solidImage(200, 100, Qt::red));
  slide->setPanStartPoint({0.3, 0.2});
  slide->setPanEndPoint({0.3, 0.2});
  slide->setZoomStart(0.5);
  slide->setZoomEnd(0.5);
  slide->setRotate_z_start(M_PI / 6);
  slide->setRotate_z_end(M_PI / 6);
  const QImage frame = draw(slide, 20);
  const ESMatrix& m = object_.mvp();
  // Where the matrix sends a point of the picture's quad (half-diagonal 1).
  const auto toPixel = [&](float x, float y) {
    float out[4];
    for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + m.m[3][j];
    const float nx = out[0] / out[3], ny = out[1] / out[3];
    return QPoint(static_cast<int>((nx + 1) / 2 * kW), static_cast<int>((1 - ny) / 2 * kH));
  };
  const float c = std::cos(std::atan(0.5f)), s = std::sin(std::atan(0.5f));
  const QPoint centre = toPixel(0, 0);
  // The pan puts the centre right of and above the middle of the target.
  EXPECT_GT(centre.x(), kW / 2 + 10);
  EXPECT_LT(centre.y(), kH / 2 - 5);
  EXPECT_TRUE(pixelIs(frame, centre.x(), centre.y(), Qt::red));
  for (const auto& corner : {std::pair{c, s}, std::pair{-c, s}, std::pair{c, -s}, std::pair{-c, -s}}) {
    const QPoint inside = toPixel(corner.first * 0.8f, corner.second * 0.8f);
    const QPoint outside = toPixel(corner.first * 1.25f, corner.second * 1.25f);
    EXPECT_TRUE(pixelIs(frame, inside.x(), inside.y(), Qt::red)) << "inside " << corner.first << "," << corner.second;
    if (outside.x() >= 0 && outside.x() < kW && outside.y() >= 0 && outside.y() < kH) {
      EXPECT_TRUE(pixelIs(frame, outside.x(), outside.y(), Qt::black)) << "outside";
    }
  }
  // The rotation is in the matrix: the picture's long axis is not level.
  const QPoint right = toPixel(c, 0);
  EXPECT_NE(right.y(), centre.y());
}

// A clip of 160 x 90 pixels whose track is turned a quarter: one green frame.
class TurnedClip : public SlideFrameProvider {
 public:
  SlideFrame frameForSlide(SlideItem&, quint64, double) override {
    return {texture, 160, 90, 0, true};
  }
  std::uint32_t texture = 0;
};

TEST_F(SlideDrawingTest, QuarterTurnedClipIsTurnedBackAndFitted) {
  const unsigned char argb[4] = {255, 0, 255, 0};
  TurnedClip clip;
  glGenTextures(1, &clip.texture);
  glBindTexture(GL_TEXTURE_2D, clip.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, argb);
  setSlideFrameProvider(&clip);
  SlideItemPtr slide = test::stillSlide(test::solidImage(4, 4, Qt::red));
  slide->setItemType(SlideItem::kItemTypeVideo);
  const QImage frame = draw(slide, 10);
  setSlideFrameProvider(nullptr);
  glDeleteTextures(1, &clip.texture);
  // Upright it is 90 x 160: the zoom divided by the target's ratio makes
  // it the target's height, 9/16 of that wide (about 51 pixels), centred.
  EXPECT_TRUE(pixelIs(frame, 80, 2, Qt::green));
  EXPECT_TRUE(pixelIs(frame, 80, 87, Qt::green));
  EXPECT_TRUE(pixelIs(frame, 60, 45, Qt::green));
  EXPECT_TRUE(pixelIs(frame, 50, 45, Qt::black));
  EXPECT_TRUE(pixelIs(frame, 110, 45, Qt::black));
}

}  // namespace
}  // namespace tessaly
