// The stage background: each kind, the project picture, and the per-slide
// cross-fade keyed to the show position.

#include "RenderTestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "render/StageBackground.h"

#include "TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

using test::grabTarget;
using test::makeTarget;
using test::pixelIs;

QVariantMap themeWithBackground(int id) { return {{model::kThemeBackgroundID, id}}; }

class StageBackgroundTest : public test::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    project_ = SlideshowProject::mainProject();
    ASSERT_TRUE(project_);
    project_->setStrThemeBackground({});
  }
  void TearDown() override {
    project_->setStrThemeBackground({});
    RenderTest::TearDown();
  }
  // A slide whose blurred background picture is one colour.
  SlideItemPtr slideWithBackground(const QColor& color) {
    const QString name = QString("bk_%1.jpg").arg(color.name().mid(1));
    const QString path = SlideshowProject::openProjectContentsPath() + "/" + name;
    EXPECT_TRUE(test::solidImage(64, 36, color).save(path, "JPG", 100));
    auto slide = std::make_shared<SlideItem>();
    slide->setBackgroudImageFileName(name);
    return slide;
  }
  // The 3D frames' layer (depth-tested) or the flat frames' one.
  QColor centre(StageBackground& background, bool flat = false) {
    auto target = makeTarget(32, 18);
    if (flat)
      background.DrawFlatLayer(true);
    else
      background.DrawOneFrame(true);
    return grabTarget(32, 18).pixelColor(16, 9);
  }
  std::shared_ptr<SlideshowProject> project_;
};

TEST_F(StageBackgroundTest, FixedKinds) {
  StageBackground background;
  // Black draws nothing over what the slide drawing cleared.
  background.setTheme(themeWithBackground(StageBackground::kBlack));
  auto target = makeTarget(32, 18);
  background.DrawOneFrame(true);
  EXPECT_TRUE(pixelIs(grabTarget(32, 18), 16, 9, Qt::black, 0));

  // The theme pictures fill the target: red cloth, blue sky, brown wood.
  background.setTheme(themeWithBackground(StageBackground::kCloth));
  QColor c = centre(background);
  EXPECT_GT(c.red(), c.green() + 40);
  background.setTheme(themeWithBackground(StageBackground::kClouds));
  c = centre(background);
  EXPECT_GT(c.blue(), c.red());
  background.setTheme(themeWithBackground(StageBackground::kTable));
  c = centre(background);
  EXPECT_GT(c.red(), c.green());
  EXPECT_GT(c.green(), c.blue());
}

TEST_F(StageBackgroundTest, ProjectPictureWinsOverTheTheme) {
  const QString path = test::freshDir("own") + "/own.png";
  ASSERT_TRUE(test::solidImage(16, 16, Qt::green).save(path));
  project_->setStrThemeBackground(path);
  StageBackground background;
  background.setTheme(themeWithBackground(StageBackground::kClouds));
  EXPECT_TRUE(test::colorNear(centre(background), Qt::green));
}

TEST(StageBackgroundBlendTest, CrossFadeOverTheLastFortyPercent) {
  // Default durations: a cycle of 180 frames fades from frame 108 for 72.
  EXPECT_FLOAT_EQ(StageBackground::blendFactorAt(0, 180), 0.0f);
  EXPECT_FLOAT_EQ(StageBackground::blendFactorAt(107, 180), 0.0f);
  EXPECT_NEAR(StageBackground::blendFactorAt(108, 180), 1.0f / 72.0f, 1e-6f);
  EXPECT_FLOAT_EQ(StageBackground::blendFactorAt(179, 180), 1.0f);
  EXPECT_FLOAT_EQ(StageBackground::blendFactorAt(500, 180), 1.0f);
  EXPECT_FLOAT_EQ(StageBackground::blendFactorAt(3, 0), 0.0f);
}

TEST_F(StageBackgroundTest, SlidePicturesCrossFadeByPositionAndEndInBlack) {
  // The first slide has no picture of its own: black, fading into red.
  const QList<SlideItemPtr> slides = {std::make_shared<SlideItem>(), slideWithBackground(Qt::red),
                                      slideWithBackground(Qt::green), slideWithBackground(Qt::blue)};
  StageBackground background;
  background.setTheme(themeWithBackground(StageBackground::kSlideBlur));
  background.setMainContext(&test::renderContext());
  background.SetProjectSlideshowArray(slides);

  const struct {
    qint64 index, frame;
    QColor expected;
  } rows[] = {
      {0, 0, Qt::black},
      {0, 150, QColor(152, 0, 0)},  // 43 / 72 of the way from black to red
      {1, 0, Qt::red},
      {1, 107, Qt::red},
      {1, 143, QColor(128, 128, 0)},  // (143 - 108 + 1) / 72 = half way to green
      {1, 179, Qt::green},
      {2, 0, Qt::green},  // the next slide starts on its own picture
      {2, 150, QColor(0, 103, 152)},  // 43 / 72 of the way to blue
      {3, 0, Qt::blue},
      {3, 150, QColor(0, 0, 103)},  // the last slide fades to black
      {3, 179, Qt::black},
  };
  // The flat layer mixes the pictures its own way: the same colours.
  for (const bool flat : {false, true}) {
    for (const auto& row : rows) {
      // Drawn twice (both slides of a transition draw it): the same picture.
      for (int pass = 0; pass < 2; ++pass) {
        background.setShowPosition(row.index, row.frame, 180);
        EXPECT_TRUE(test::colorNear(centre(background, flat), row.expected, 10))
            << "slide " << row.index << " frame " << row.frame << " pass " << pass << " flat " << flat;
      }
    }
  }
  background.stop();
}

TEST_F(StageBackgroundTest, GreyedSlidePicturesAndStartFromALaterSlide) {
  const QList<SlideItemPtr> slides = {slideWithBackground(Qt::red), slideWithBackground(Qt::blue)};
  StageBackground background;
  background.setTheme(themeWithBackground(StageBackground::kSlideBlurGrey));
  background.setMainContext(&test::renderContext());
  background.SetProjectSlideshowArray(slides, 1);
  background.setShowPosition(1, 0, 180);
  // Blue in grey: Rec. 709 luminance 0.0721.
  EXPECT_TRUE(test::colorNear(centre(background), QColor(18, 18, 18), 6));
  background.stop();
}

TEST_F(StageBackgroundTest, NoLoaderMeansBlackNotAWait) {
  StageBackground background;
  background.setTheme(themeWithBackground(StageBackground::kBlack));
  background.setMainContext(&test::renderContext());
  background.SetProjectSlideshowArray({slideWithBackground(Qt::red)});
  // The theme turns to per-slide pictures mid-play: no loader runs until
  // the next play, so black is drawn at once.
  background.setTheme(themeWithBackground(StageBackground::kSlideBlur));
  background.setShowPosition(0, 0, 180);
  EXPECT_TRUE(test::colorNear(centre(background), Qt::black, 0));
}

// The preview draws on the GUI thread: when the loader lags it draws what
// there is (black for the rest) and takes the pictures once they are there,
// never waiting for them. Here the loader is held until the drawing has been
// done: a drawing that waited would never return.
TEST_F(StageBackgroundTest, ThePreviewNeverWaitsForTheLoader) {
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  StageBackground::setPictureLoadHookForTesting([&] {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return go; });
  });
  StageBackground background;
  background.setTheme(themeWithBackground(StageBackground::kSlideBlur));
  background.setMainContext(&test::renderContext());
  background.SetProjectSlideshowArray({slideWithBackground(Qt::red), slideWithBackground(Qt::green)});
  background.setWaitsForPictures(false);
  background.setShowPosition(0, 0, 180);
  EXPECT_TRUE(test::colorNear(centre(background), Qt::black, 0));
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  released.notify_all();
  // The pictures arrive and are taken at a later frame.
  EXPECT_TRUE(test::waitUntil([&] { return test::colorNear(centre(background), Qt::red, 10); }, test::kHangGuardMs));
  background.stop();
  StageBackground::setPictureLoadHookForTesting({});
}

// The project's own picture is decoded on the loader, never in a preview
// frame: while the loader is held the preview draws black and returns, and
// the picture shows at a later frame.
TEST_F(StageBackgroundTest, OwnPictureIsLoadedOnTheLoaderNotInAPreviewFrame) {
  const QString path = test::freshDir("own") + "/own.png";
  ASSERT_TRUE(test::solidImage(16, 16, Qt::green).save(path));
  project_->setStrThemeBackground(path);
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  std::vector<std::thread::id> loaders;
  StageBackground::setPictureLoadHookForTesting([&] {
    std::unique_lock lock(mutex);
    loaders.push_back(std::this_thread::get_id());
    released.wait(lock, [&] { return go; });
  });
  StageBackground background;
  background.setTheme(themeWithBackground(StageBackground::kClouds));
  background.setMainContext(&test::renderContext());
  background.SetProjectSlideshowArray({std::make_shared<SlideItem>()});
  background.setWaitsForPictures(false);
  EXPECT_TRUE(test::colorNear(centre(background, true), Qt::black, 0));
  EXPECT_FALSE(background.holdsFixedPicture());
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  released.notify_all();
  EXPECT_TRUE(test::waitUntil([&] { return test::colorNear(centre(background, true), Qt::green); }, test::kHangGuardMs));
  EXPECT_TRUE(background.holdsFixedPicture());
  background.stop();
  StageBackground::setPictureLoadHookForTesting({});
  std::lock_guard lock(mutex);
  ASSERT_FALSE(loaders.empty());
  for (const std::thread::id& loader : loaders) EXPECT_NE(loader, std::this_thread::get_id());
}

// A theme change while a large picture loads does not wait for that load on
// the GUI thread: the new picture gets a loader of its own and shows while
// the first is still held.
TEST_F(StageBackgroundTest, AThemeChangeDoesNotWaitForTheLoadingPicture) {
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  bool releasedByGuard = false;
  int loads = 0;
  StageBackground::setPictureLoadHookForTesting([&] {
    std::unique_lock lock(mutex);
    if (++loads == 1) released.wait(lock, [&] { return go; });
  });
  const auto release = [&] {
    std::lock_guard lock(mutex);
    go = true;
    released.notify_all();
  };
  {
    StageBackground background;
    background.setTheme(themeWithBackground(StageBackground::kCloth));
    background.setMainContext(&test::renderContext());
    background.setWaitsForPictures(false);
    background.SetProjectSlideshowArray({std::make_shared<SlideItem>()});
    ASSERT_TRUE(test::waitUntil(
        [&] {
          std::lock_guard lock(mutex);
          return loads == 1;
        },
        test::kHangGuardMs));

    // Hang guard only: a drawing that waited for the held load would never
    // return; the guard then releases it and the test fails.
    std::thread guard([&] {
      std::unique_lock lock(mutex);
      if (!released.wait_for(lock, test::hangGuard(std::chrono::seconds(60)), [&] { return go; })) {
        releasedByGuard = true;
        go = true;
        released.notify_all();
      }
    });
    // The theme changes and the play is set up again (on the GUI thread in
    // the application): the held load is not waited for.
    background.setTheme(themeWithBackground(StageBackground::kClouds));
    background.SetProjectSlideshowArray({std::make_shared<SlideItem>()});
    const bool sky = test::waitUntil(
        [&] {
          const QColor c = centre(background, true);
          return c.blue() > c.red() + 20;
        },
        test::kHangGuardMs);
    {
      std::lock_guard lock(mutex);
      EXPECT_FALSE(releasedByGuard) << "the set-up or the drawing waited for the held load";
    }
    EXPECT_TRUE(sky);
    release();
    guard.join();
  }
  StageBackground::setPictureLoadHookForTesting({});
}

// A preview frame on its drawing thread that finds the theme's picture
// missing never waits for the GUI thread (which may be waiting for the
// frame: a resize, a play's set-up, the quit): with the GUI thread blocked
// the frame returns, black; the loader's context comes from the GUI
// thread's loop, and a later frame draws the picture.
TEST_F(StageBackgroundTest, APreviewFrameNeverWaitsForTheGuiThread) {
  StageBackground background;
  background.setTheme(themeWithBackground(StageBackground::kBlack));
  background.setMainContext(&test::renderContext());
  background.SetProjectSlideshowArray({std::make_shared<SlideItem>()});
  background.setWaitsForPictures(false);
  // The theme changes while the show plays: the next frame wants the cloth.
  background.setTheme(themeWithBackground(StageBackground::kCloth));
  std::unique_ptr<GLContext> drawing = GLContext::create(&test::renderContext());
  ASSERT_TRUE(drawing);
  // One frame drawn on a thread of its own, as the preview's drawing
  // thread draws it: the centre of the frame.
  const auto frame = [&] {
    return std::async(std::launch::async, [&] {
      GLContextScope scope(*drawing);
      if (!scope.ok()) return QColor();
      return centre(background, true);
    });
  };
  std::future<QColor> first = frame();
  // The GUI thread does not run its loop meanwhile (hang guard only: a
  // frame waiting for it would never return).
  const bool returned = first.wait_for(test::hangGuard(std::chrono::minutes(1))) == std::future_status::ready;
  if (!returned) test::waitUntil([&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
  ASSERT_TRUE(returned) << "the frame waited for the GUI thread";
  EXPECT_TRUE(test::colorNear(first.get(), Qt::black, 0));

  // Later frames, with the GUI thread's loop running.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        std::future<QColor> next = frame();
        test::waitUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
        return !test::colorNear(next.get(), Qt::black, 4) && background.holdsFixedPicture();
      },
      30000));
  background.stop();
}

}  // namespace
}  // namespace tessaly
