// The director drawing a three-slide show into an export target: the right
// slide and transition at chosen frames, the end or the loop, where it
// starts from, what it reports when stopped, and the waits that must end.

#include "RenderTestSupport.h"

#include "model/SlideshowProject.h"
#include "model/VideoSlideItem.h"
#include "platform/Task.h"
#include "platform/media/ClipFrameQueue.h"
#include "platform/NotificationCenter.h"
#include "render/FrameConverterTarget.h"
#include "render/PBufferRenderer.h"
#include "render/SlideFrameProvider.h"
#include "render/RenderConstants.h"
#include "render/RenderGlobals.h"
#include "render/SlideLoader.h"
#include "render/SlideshowDirector.h"
#include "render/TextureUploadGate.h"

#include <QDir>

#include "TestGate.h"
#include "TestSupport.h"

#include "platform/decode/IsolatedDecoding.h"
#include "../platform/decode/HelperKill.h"
#include "../platform/decode/StreamTestConfig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace tessaly {
namespace {

using namespace std::chrono_literals;
using test::grabTarget;
using test::pixelIs;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// An export's converter in small: a frame buffer every frame ends in.
class TestTarget : public FrameConverterTarget {
 public:
  void switchOffScreenFBO() override {
    test::renderContext();
    if (fbo_.texWidth() == 0) fbo_.initFBOWithWidth(kWidth, kHeight);
    fbo_.switchToFBO();
  }
  FrameBufferObject* fboOffScreen() const override { return fbo_.texWidth() ? const_cast<FrameBufferObject*>(&fbo_) : nullptr; }

 private:
  FrameBufferObject fbo_;
};

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255);

class DirectorTest : public test::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    project_ = SlideshowProject::mainProject();
    project_->themeManger()->setCurrentThemeID(2);  // "Static": black background, no frame
    project_->setBPlayLoop(false);
    project_->setEncodingSlideshow(false);
    project_->setBExportProgressCancelButtonClicked(false);
    project_->slideshowArray().clear();
    for (const QColor& color : {kRed, kGreen, kBlue}) project_->slideshowArray().push_back(slideOf(color));
    // The first slide crosses into the second with the cross-fade.
    project_->slideshowArray()[0]->setTransitionInfo({{"category", "Blend"}, {"index", 1}});
    project_->slideshowArray()[1]->setTransitionInfo({{"category", "Blend"}, {"index", 1}});

    director_ = SlideshowDirector::create(&test::renderContext());
    director_->SlideshowThemeChanged(project_->themeManger()->currentThemeDict());
    observer_ = ObserverGuard(NotificationCenter::defaultCenter(),
                              NotificationCenter::defaultCenter().addObserver(
                                  render::kNotifyStartMusic, [this](const Notification& note) {
                                    startMusic_.push_back(note.object.toULongLong());
                                  }));
  }

  void TearDown() override {
    director_->stop();
    director_.reset();
    project_->slideshowArray().clear();
    RenderTest::TearDown();
  }

  // A still slide (1 s photo, 1 s transition: 30 + 30 frames) whose picture
  // file in the project is one colour.
  SlideItemPtr slideOf(const QColor& color, bool withFile = true) {
    auto slide = std::make_shared<SlideItem>();
    slide->setPanStartPoint({0, 0});
    slide->setPanEndPoint({0, 0});
    slide->setZoomStart(1.0);
    slide->setZoomEnd(1.0);
    slide->setFSecPhotoDuration(1.0f);
    slide->setFSecTransitionDuration(1.0f);
    const QString name = QString("qmr_%1.jpg").arg(++files_);
    slide->setFileName(name);
    if (withFile) test::solidImage(640, 360, color).save(project_->strMacProjectBundleContentsPath() + "/" + name);
    return slide;
  }

  void startExport(const QList<SlideItemPtr>& slides) {
    director_->setSlideshowArray(slides);
    target_ = std::make_shared<TestTarget>();
    target_->switchOffScreenFBO();
    director_->setRgbConverterObject(target_);
    director_->setNCurrentFrame(0);
  }

  // Draws one frame as an export does; the picture drawn, when asked.
  bool playFrame(QImage* picture = nullptr) {
    target_->switchOffScreenFBO();
    g_screenRatio.store(16.0f / 9.0f);
    const bool more = director_->playOneFrame();
    if (picture) *picture = grabTarget(kWidth, kHeight);
    return more;
  }

  // Plays up to frame `frame` and answers the picture of that frame.
  QImage pictureAt(quint64 frame) {
    QImage picture;
    while (director_->nCurrentFrame() <= frame) EXPECT_TRUE(playFrame(&picture));
    return picture;
  }

  SlideshowProjectPtr project_;
  std::shared_ptr<SlideshowDirector> director_;
  std::shared_ptr<TestTarget> target_;
  ObserverGuard observer_;
  std::vector<qulonglong> startMusic_;
  int files_ = 0;
};

TEST_F(DirectorTest, ThreeSlideShowDrawsEachSlideAndTransitionThenEnds) {
  startExport(project_->slideshowArray());
  EXPECT_EQ(director_->nTotalFrames(), 150u);  // 30 + 30 + 30 + 30 + 30
  EXPECT_EQ(director_->directorStatus(), 1);

  const int cx = kWidth / 2, cy = kHeight / 2;
  EXPECT_TRUE(pixelIs(pictureAt(10), cx, cy, kRed, 12));
  EXPECT_TRUE(pixelIs(pictureAt(45), cx, cy, QColor(128, 128, 0), 24));  // halfway through the cross-fade
  EXPECT_TRUE(pixelIs(pictureAt(75), cx, cy, kGreen, 12));
  EXPECT_TRUE(pixelIs(pictureAt(140), cx, cy, kBlue, 12));
  EXPECT_EQ(director_->currentFrameTimeStamp().ticks, 140 * 20);

  while (director_->nCurrentFrame() < 150) ASSERT_TRUE(playFrame());
  EXPECT_FALSE(playFrame());  // the show does not loop
  EXPECT_EQ(director_->directorStatus(), 0);
  EXPECT_EQ(director_->nCurrentFrame(), 150u);
  EXPECT_EQ(startMusic_, (std::vector<qulonglong>{0}));
}

TEST_F(DirectorTest, LoopingShowStartsAgainWithTheFirstSlide) {
  project_->setBPlayLoop(true);
  startExport(project_->slideshowArray());
  pictureAt(149);
  QImage picture;
  EXPECT_TRUE(playFrame(&picture));  // frame 150 is frame 0 again
  EXPECT_EQ(director_->nCurrentFrame(), 1u);
  EXPECT_TRUE(pixelIs(picture, kWidth / 2, kHeight / 2, kRed, 12));
  EXPECT_TRUE(pixelIs(pictureAt(75), kWidth / 2, kHeight / 2, kGreen, 12));
  EXPECT_EQ(startMusic_.size(), 1u);  // the music is rewound, not started again
}

TEST_F(DirectorTest, PlaysFromASlideOrFromAFrameInATransition) {
  director_->setSlideshowArrayFromIndex(project_->slideshowArray(), 1);
  target_ = std::make_shared<TestTarget>();
  director_->setRgbConverterObject(target_);
  EXPECT_EQ(director_->nCurrentFrame(), 60u);
  QImage picture;
  ASSERT_TRUE(playFrame(&picture));
  EXPECT_TRUE(pixelIs(picture, kWidth / 2, kHeight / 2, kGreen, 12));
  EXPECT_EQ(startMusic_, (std::vector<qulonglong>{60}));

  // The first frame drawn is the first slide's transition.
  director_->setSlideshowArrayFromFrame(project_->slideshowArray(), 45);
  ASSERT_TRUE(playFrame(&picture));
  EXPECT_TRUE(pixelIs(picture, kWidth / 2, kHeight / 2, QColor(128, 128, 0), 24));
  EXPECT_EQ(director_->currentFrameTimeStamp().ticks, 45 * 20);
}

TEST_F(DirectorTest, StopReportsTheSlideActuallyPlaying) {
  // With the project's default durations (120 + 60 frames) a guess from
  // them would say slide 0; the show's own 30-frame slides are at slide 1.
  startExport(project_->slideshowArray());
  pictureAt(99);
  int reported = -1;
  ObserverGuard guard(NotificationCenter::defaultCenter(),
                      NotificationCenter::defaultCenter().addObserver(
                          render::kNotifyPlaySlideIndexChanged, [&](const Notification& note) {
                            reported = note.userInfo.value(render::kPlayingItemIndex).toInt();
                          }));
  director_->stop();
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(director_->directorStatus(), 0);
  EXPECT_EQ(director_->nCurrentFrame(), 0u);
}

// The largest difference of any channel of any pixel of two pictures.
int largestDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                          std::abs(p.blue() - q.blue())});
    }
  return largest;
}

// Stop returns at once and the edit roads then write the slides at once
// (a theme's motion for every slide, pan and zoom, durations), while the
// drawing thread may still be inside a frame. The frame draws the play's own
// copy of the slides: an edit made inside it (the frame's hook, where the
// drawing thread stands as the GUI thread writes) changes nothing of what
// it draws, from where the frame lies in the show to the transition.
TEST_F(DirectorTest, AFrameInFlightDrawsThePlaysCopyOfTheSlidesNotTheirEdits) {
  const struct {
    const char* name;
    quint64 frame;  // in the first slide's photo, or its cross-fade into the second
    std::function<void(SlideItem&)> edit;
  } rows[] = {
      {"zoom", 10, [](SlideItem& s) { s.setZoomStart(0.3); s.setZoomEnd(0.3); }},
      {"pan", 10, [](SlideItem& s) { s.setPanStartPoint({0.8, 0.6}); s.setPanEndPoint({0.8, 0.6}); }},
      {"turn", 10, [](SlideItem& s) { s.setRotate_z_start(0.6); s.setRotate_z_end(0.6); }},
      {"durations", 10, [](SlideItem& s) { s.setFSecPhotoDuration(0.1f); s.setFSecTransitionDuration(0.1f); }},
      {"transition", 45, [](SlideItem& s) { s.setTransitionInfo({{"category", "3D"}, {"index", 0}}); }},
      {"transition time", 45, [](SlideItem& s) { s.setFSecTransitionDuration(3.0f); }},
  };
  // The frame a fresh play draws first, with `edit` made inside it on the
  // first two slides.
  const auto firstFrameOfAPlay = [&](quint64 frame, const std::function<void(SlideItem&)>& edit) {
    QList<SlideItemPtr> slides;
    for (const QColor& color : {kRed, kGreen, kBlue}) slides.push_back(slideOf(color));
    for (int i : {0, 1}) slides[i]->setTransitionInfo({{"category", "Blend"}, {"index", 1}});
    project_->slideshowArray() = slides;
    startExport(slides);
    director_->setNCurrentFrame(frame);
    bool edited = false;
    director_->setFrameHookForTesting([&](quint64) {
      if (edit && !std::exchange(edited, true))
        for (int i : {0, 1}) edit(*slides[i]);
    });
    QImage picture;
    EXPECT_TRUE(playFrame(&picture));
    director_->setFrameHookForTesting({});
    EXPECT_TRUE(!edit || edited);
    director_->stop();
    return picture;
  };
  const QImage photo = firstFrameOfAPlay(10, {}), crossFade = firstFrameOfAPlay(45, {});
  ASSERT_TRUE(pixelIs(photo, kWidth / 2, kHeight / 2, kRed, 12));
  ASSERT_TRUE(pixelIs(crossFade, kWidth / 2, kHeight / 2, QColor(128, 128, 0), 24));
  for (const auto& row : rows) {
    const QImage drawn = firstFrameOfAPlay(row.frame, row.edit);
    EXPECT_LE(largestDifference(drawn, row.frame == 10 ? photo : crossFade), 2) << row.name;
  }
}

// A preview play loads each slide's picture as large as the preview shows
// it at the slide's largest zoom as the play took it: zooms edited while its
// loader works reach the next play.
TEST_F(DirectorTest, PreviewPicturesAreBoundByTheZoomsThePlayTook) {
  const QList<SlideItemPtr> slides = project_->slideshowArray();
  slides[1]->setZoomEnd(2.5);
  test::Gate loading(true);
  std::mutex mutex;
  std::vector<int> bounds;
  director_->loader().setLoadFunction([&](SlideCacheEntry& entry) {
    loading.pass();
    std::lock_guard lock(mutex);
    bounds.push_back(entry.pictureBound);
  });
  const auto loaded = [&] {
    std::lock_guard lock(mutex);
    return bounds;
  };
  director_->setPreviewSize(320, 180);
  for (const auto& expected : {std::vector<int>{320, 800, 320}, std::vector<int>{1280, 1280, 1280}}) {
    {
      std::lock_guard lock(mutex);
      bounds.clear();
    }
    loading.shut();
    director_->setSlideshowArray(slides);
    ASSERT_TRUE(loading.waitUntilWaiting());  // the first slide's load is under way
    for (const SlideItemPtr& slide : slides) slide->setZoomEnd(4.0);
    loading.open();
    ASSERT_TRUE(test::waitUntil([&] { return loaded().size() == 3; }, 30000));
    EXPECT_EQ(loaded(), expected);
    director_->stop();
  }
}

TEST_F(DirectorTest, EmptyListEndsAtOnceEvenWhenLooping) {
  project_->setBPlayLoop(true);
  startExport({});
  EXPECT_FALSE(playFrame());
  EXPECT_EQ(director_->directorStatus(), 0);
}

// A slide whose picture never appears: the preview holds its frame without
// waiting; an export waits until it is cancelled; a new list does not wait
// for the old play's loader.
TEST_F(DirectorTest, MissingPictureNeverHangs) {
  QList<SlideItemPtr> slides = {slideOf(kRed, false), slideOf(kGreen)};

  // Only the cancel can end the export's wait for the missing picture: the
  // wait's own time-out is out of reach (a wait the cancel did not end would
  // run into the test's time limit).
  director_->setSlideReadyTimeout(std::chrono::hours(1));
  director_->setSlideshowArray(slides);
  test::makeTarget(kWidth, kHeight);
  EXPECT_TRUE(director_->playOneFrame());  // preview: held
  EXPECT_EQ(director_->nCurrentFrame(), 0u);
  EXPECT_EQ(director_->directorStatus(), 1);

  startExport(slides);  // the old play was not stopped
  // The export's wait for the missing slide looks at the project's cancel
  // flag (set by the progress window's Cancel) each time it wakes, the
  // first time as it begins (the loader's own test cancels a wait already
  // under way): the cancel ends it, and the frame is drawn without the slide.
  project_->setBExportProgressCancelButtonClicked(true);
  EXPECT_TRUE(playFrame());
  EXPECT_EQ(director_->nCurrentFrame(), 1u);  // drawn without the slide
}

// While a loader makes a texture the preview holds its frame rather than
// wait for the driver's lock; the next tick after it draws.
TEST_F(DirectorTest, PreviewFrameWaitsForTheTurnOfATextureBeingMade) {
  director_->setSlideshowArray(project_->slideshowArray());
  const auto target = test::makeTarget(kWidth, kHeight);
  // The first frame is drawn once the loader has the first slide.
  for (int tick = 0; tick < 100000 && director_->nCurrentFrame() == 0; ++tick) {
    ASSERT_TRUE(director_->playOneFrame());
    if (director_->nCurrentFrame() == 0) std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(director_->nCurrentFrame(), 1u);
  // The loader's own uploads (the coming slides, up to the end mark) are
  // done first: only the upload held below competes with the frames.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const std::vector<qint64> cached = director_->loader().cachedIndices();
        return std::find(cached.begin(), cached.end(), -1) != cached.end();
      },
      30000));

  std::promise<void> holding, release;
  std::thread loader([&] {
    const TextureUploadGate::Hold upload = TextureUploadGate::forUpload();
    holding.set_value();
    release.get_future().wait();
  });
  holding.get_future().wait();
  EXPECT_TRUE(director_->playOneFrame());  // held, not blocked
  EXPECT_EQ(director_->nCurrentFrame(), 1u);
  release.set_value();
  loader.join();
  EXPECT_TRUE(director_->playOneFrame());
  EXPECT_EQ(director_->nCurrentFrame(), 2u);
}

// A one-second blue clip's slide.
std::shared_ptr<VideoSlideItem> blueClipSlide() {
  const QString clip = test::scratchDir() + "/blue.mp4";
  const auto made = Task::run(Task::findExecutable("ffmpeg"),
                              {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "color=c=blue:size=160x90:rate=30:duration=1", "-c:v", "libx264", "-preset",
                               "ultrafast", "-pix_fmt", "yuv420p", clip},
                              600000);
  EXPECT_TRUE(made.ok()) << made.standardError.toStdString();
  QString error;
  auto slide = VideoSlideItem::makeWithClip(clip, &error);
  EXPECT_TRUE(slide) << error.toStdString();
  return slide;
}

// Holds the preview's clip decoder (before it opens the clip, and before
// each picture) while held.
class DecoderGate {
 public:
  static DecoderGate& shared() {
    static DecoderGate gate;
    return gate;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !held_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
};

// A clip slide between two photos draws the clip's pictures through the
// installed clip picture source; an export waits for each exact picture.
TEST_F(DirectorTest, ClipSlideBetweenPhotosShowsTheClip) {
  auto clipSlide = blueClipSlide();
  ASSERT_TRUE(clipSlide);
  installSlidePictureSources();

  QList<SlideItemPtr> slides = {slideOf(kRed), clipSlide, slideOf(kGreen)};
  project_->slideshowArray() = slides;
  project_->setEncodingSlideshow(true);
  startExport(slides);
  // 30 + 30 (red), 30 + 0 (the 1 s clip, no transition), 30 (green).
  EXPECT_EQ(director_->nTotalFrames(), 120u);
  EXPECT_TRUE(pixelIs(pictureAt(75), kWidth / 2, kHeight / 2, kBlue, 40));
  EXPECT_TRUE(pixelIs(pictureAt(105), kWidth / 2, kHeight / 2, kGreen, 12));
  setSlideFrameProvider(nullptr);
}

// Preview tests of a clip slide between two photos, whose decoder is held
// until the test lets it go; the clip is blue, its still picture red.
class PreviewClipTest : public DirectorTest {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    DecoderGate::shared().hold();
    ClipFrameQueue::setDecodeObserverForTesting([] { DecoderGate::shared().pass(); });
    clipSlide_ = blueClipSlide();
    ASSERT_TRUE(clipSlide_);
    const QString still = "clip_still.jpg";
    ASSERT_TRUE(test::solidImage(160, 90, kRed).save(project_->strMacProjectBundleContentsPath() + "/" + still));
    clipSlide_->setFileName(still);
    installSlidePictureSources();
    slides_ = {slideOf(kGreen), clipSlide_, slideOf(kGreen)};
    project_->slideshowArray() = slides_;
  }
  void TearDown() override {
    DecoderGate::shared().release();
    setSlideFrameProvider(nullptr);
    DirectorTest::TearDown();
  }

  std::shared_ptr<VideoSlideItem> clipSlide_;
  QList<SlideItemPtr> slides_;
};

// The preview never shows black for a clip: when its first picture is not
// decoded in time, the slide shows the clip's still picture, then the
// clip's pictures once they come.
TEST_F(PreviewClipTest, ShowsTheClipsStillUntilItsFirstPictureIsDecoded) {
  DecoderGate& decoder = DecoderGate::shared();
  director_->setSlideReadyTimeout(50ms);
  director_->setSlideshowArrayFromIndex(slides_, 1);
  const quint64 clipFrame = director_->nCurrentFrame();
  const auto target = test::makeTarget(kWidth, kHeight);
  g_screenRatio.store(16.0f / 9.0f);
  // Draws the clip's frame again (the preview holds it until its pictures
  // are loaded) and answers what it shows.
  auto drawClipFrame = [&] {
    director_->setNCurrentFrame(clipFrame);
    EXPECT_TRUE(director_->playOneFrame());
    return director_->nCurrentFrame() > clipFrame ? grabTarget(kWidth, kHeight) : QImage();
  };
  QImage shown;
  ASSERT_TRUE(test::waitUntil([&] { return !(shown = drawClipFrame()).isNull(); }, 30000));
  EXPECT_TRUE(pixelIs(shown, kWidth / 2, kHeight / 2, kRed, 24));

  decoder.release();
  ASSERT_TRUE(test::waitUntil(
      [&] {
        shown = drawClipFrame();
        return !shown.isNull() && test::colorNear(shown.pixelColor(kWidth / 2, kHeight / 2), kBlue, 40);
      },
      30000));
}

// While the clip's decoder opens, the preview holds at the clip however late
// the display ticks come (the time held is not caught up by running past
// the clip), then shows the clip's own picture first.
TEST_F(PreviewClipTest, HoldsAtTheClipUntilItsFirstPictureIsDecoded) {
  director_->setSlideReadyTimeout(std::chrono::hours(1));
  double now = 1000.0;
  director_->setClock([&now] { return now; });
  director_->setSlideshowArrayFromIndex(slides_, 1);
  const quint64 clipFrame = director_->nCurrentFrame();
  const auto target = test::makeTarget(kWidth, kHeight);
  g_screenRatio.store(16.0f / 9.0f);
  // A display tick half a second after the last one, as the preview's view
  // runs it.
  auto tick = [&] {
    now += 0.5;
    if (!director_->DropOrPaddingFrame()) {
      EXPECT_TRUE(director_->playOneFrame());
    }
  };
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(director_->nCurrentFrame(), clipFrame);

  DecoderGate::shared().release();
  ASSERT_TRUE(test::waitUntil(
      [&] {
        tick();
        return director_->nCurrentFrame() != clipFrame;
      },
      30000));
  EXPECT_EQ(director_->nCurrentFrame(), clipFrame + 1);
  EXPECT_TRUE(pixelIs(grabTarget(kWidth, kHeight), kWidth / 2, kHeight / 2, kBlue, 40));
}


// The helper of the clip's stream, found by the clip it holds open; 0 when
// none does.
pid_t streamHelperHolding(const QString& clip) {
  for (const pid_t pid : test::childHelpers()) {
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System))
      if (QFile::symLinkTarget(fds + "/" + fd) == clip) return pid;
  }
  return 0;
}

// A clip's helper lost while the clip plays in the preview, beside busy
// loops: while a fresh helper takes over (held here at its open of the clip
// by a gate, however many display ticks pass) the show holds at the clip,
// then the clip goes on from the picture after the last one shown, plays
// to its end, and the next slide is shown. Before, the show ran on over the
// frozen clip (and, late, jumped ahead twice as far), and the clip then
// dropped the pictures it had missed.
// The preview keeps the show's time: a machine that decodes slower than the
// clip plays drops pictures, so how far the clip gets in a slide of its own
// length is the machine's speed. Here its slide lasts far longer than the
// clip (its last picture stays on screen), so the clip's end is waited for
// as a condition; the show is then taken to the slide's last frame.
TEST_F(DirectorTest, AClipWhoseHelperIsLostResumesWhereItWasAndNoSlideIsSkipped) {
  constexpr double kPeriod = 1.0 / 30.0;
  const QString clip = test::scratchDir() + "/counting.mp4";
  const auto made = Task::run(Task::findExecutable("ffmpeg"),
                              {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=160x90:rate=30:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                               "-pix_fmt", "yuv420p", clip},
                              test::hangGuardMs(600000));
  ASSERT_TRUE(made.ok()) << made.standardError.toStdString();
  QString error;
  auto clipSlide = VideoSlideItem::makeWithClip(clip, &error);
  ASSERT_TRUE(clipSlide) << error.toStdString();
  const QString still = "still_of_the_clip.jpg";  // not read through the gate
  ASSERT_TRUE(test::solidImage(160, 90, kRed).save(project_->strMacProjectBundleContentsPath() + "/" + still));
  clipSlide->setFileName(still);
  // Longer than every wait below can take, ticks of a period each.
  const int guard = test::hangGuardMs(120000) / 33;
  clipSlide->setFSecPhotoDuration(static_cast<float>(5 * guard) * static_cast<float>(kPeriod));
  installSlidePictureSources();
  const QList<SlideItemPtr> slides = {slideOf(kGreen), clipSlide, slideOf(kGreen), slideOf(kBlue)};
  project_->slideshowArray() = slides;

  // The clip's stream helpers wait on the gate as they open the clip.
  test::makeGate(clip);
  const QByteArray gate = QFile::encodeName(clip + ".gate");
  IsolatedDecoding isolated(test::streamTestConfig("stall:counting"));
  std::atomic<bool> crowded{true};
  std::vector<std::thread> busy;
  for (int i = 0; i < 4; ++i)
    busy.emplace_back([&crowded] {
      volatile unsigned long spin = 0;
      while (crowded) spin = spin + 1;
    });
  struct Quiet {
    std::atomic<bool>& crowded;
    std::vector<std::thread>& busy;
    ~Quiet() {
      crowded = false;
      for (std::thread& thread : busy) thread.join();
    }
  } quiet{crowded, busy};

  // Every frame comes on time by the director's clock: the show moves one
  // frame per display tick, which the test beats at the show's rate (the
  // clip's own pacing follows the wall clock, as in the application).
  quint64 ticks = 0;
  director_->setClock([&ticks] { return static_cast<double>(++ticks) * kPeriod; });
  director_->setSlideReadyTimeout(std::chrono::hours(1));
  director_->setSlideshowArrayFromIndex(slides, 1);
  const auto target = test::makeTarget(kWidth, kHeight);
  g_screenRatio.store(16.0f / 9.0f);
  std::vector<double> shown;  // the clip times of the clip's pictures shown, in order
  std::vector<qint64> slidesShown;
  quint64 generation = 0;
  std::atomic<bool> replacementWaits{false};
  const auto tick = [&] {
    std::this_thread::sleep_for(std::chrono::duration<double>(kPeriod));  // the display link's beat
    if (!director_->DropOrPaddingFrame()) director_->playOneFrame();
    const VideoSlideItem::Picture picture = clipSlide->currentPicture();
    if (picture.frame && picture.generation != generation) shown.push_back(picture.frame->seconds);
    generation = picture.generation;
    if (director_->nPreviousSlide() >= 0 && (slidesShown.empty() || slidesShown.back() != director_->nPreviousSlide()))
      slidesShown.push_back(director_->nPreviousSlide());
  };

  {
    // The first helper's open passes, and the gate is made afresh for the next.
    const int writer = ::open(gate.constData(), O_WRONLY | O_CLOEXEC);
    ::unlink(gate.constData());
    ::mkfifo(gate.constData(), 0600);
    ASSERT_GE(writer, 0);
    ::close(writer);
  }
  for (int i = 0; i < guard && (shown.empty() || shown.back() < 0.5); ++i) tick();
  ASSERT_FALSE(shown.empty());
  ASSERT_GE(shown.back(), 0.5);
  const pid_t lost = streamHelperHolding(clip);
  ASSERT_NE(lost, 0);
  std::promise<void> release;
  std::thread replacementGate([&, released = release.get_future()] {
    const int writer = ::open(gate.constData(), O_WRONLY | O_CLOEXEC);  // once a helper waits on it
    replacementWaits = writer >= 0;
    released.wait();
    ::unlink(gate.constData());
    if (writer >= 0) ::close(writer);
  });
  struct Release {
    std::promise<void>& release;
    std::thread& thread;
    const QByteArray& gate;
    ~Release() {
      try {
        release.set_value();
      } catch (const std::future_error&) {
      }
      // A reader lets the writer's open return when no helper came.
      const int reader = ::open(gate.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      thread.join();
      if (reader >= 0) ::close(reader);
    }
  } releaseAtEnd{release, replacementGate, gate};
  ::kill(lost, SIGKILL);

  // The fresh helper waits on the gate (the writer's open returns once it
  // does); the pictures read ahead are shown, then the show holds at the clip.
  for (int i = 0; i < guard && !replacementWaits; ++i) tick();
  ASSERT_TRUE(replacementWaits) << "a fresh helper opened the clip";
  quint64 before = 0;
  for (int i = 0; i < guard && director_->nPreviousSlide() == 1; ++i) {
    before = director_->nCurrentFrame();
    tick();
    if (director_->nCurrentFrame() == before) break;
  }
  ASSERT_EQ(director_->nPreviousSlide(), 1) << "the show ran past the clip while its reader was replaced";
  const quint64 held = director_->nCurrentFrame();
  const size_t shownBefore = shown.size();
  // A second of display ticks at least (each beat sleeps a period).
  for (int i = 0; i < 30; ++i) tick();
  EXPECT_EQ(director_->nCurrentFrame(), held) << "the show holds while the clip's reader is replaced";

  release.set_value();
  // Until the clip's last picture (the 60th of 2 s at 30 a second) is shown:
  // a preview that falls behind drops pictures on the way, but takes the
  // newest once the clip has ended.
  constexpr double kLastPicture = 59.0 / 30.0;
  for (int i = 0; i < guard && (shown.size() == shownBefore || shown.back() < kLastPicture - 0.001); ++i) tick();
  ASSERT_GT(shown.size(), shownBefore);
  // Within the lag its pacing had before (a loaded machine's late ticks
  // drop a picture or two), far from the second held.
  EXPECT_LT(shown[shownBefore] - shown[shownBefore - 1], 0.5)
      << "the clip goes on from where it was (" << shown[shownBefore - 1] << " s, then " << shown[shownBefore]
      << " s), not from where the held time would have taken it";
  ASSERT_GE(shown.back(), kLastPicture - 0.001) << "the clip played on to its end";
  ASSERT_EQ(director_->nPreviousSlide(), 1);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "the clip's pictures came in order";

  // The rest of the slide holds the clip's last picture: the show is taken
  // to the slide's last frame, and goes on to the next slide from there.
  const SlideshowPosition at = SlideshowDirector::CS_GetSlideIndexFromCurrentFrame(director_->nCurrentFrame(), slides);
  ASSERT_EQ(at.nSlideIndex, 1u);
  ASSERT_TRUE(at.bInPhoto);
  director_->setNCurrentFrame(director_->nCurrentFrame() - at.nFrameFromSlideStart + at.nPhotoFrames - 1);
  for (int i = 0; i < guard && director_->nPreviousSlide() < 2; ++i) tick();
  ASSERT_EQ(director_->nPreviousSlide(), 2);
  EXPECT_EQ(slidesShown, (std::vector<qint64>{1, 2})) << "no slide was skipped";
  EXPECT_EQ(test::processStat(lost).state, 0) << "reaped: no zombie is left";
}

}  // namespace
}  // namespace tessaly
