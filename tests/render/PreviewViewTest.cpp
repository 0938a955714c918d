// The preview view: its 16:9 viewport, drag scaling, drags announced as pan
// or caption moves, and a played show whose frame counter follows the
// clock.

#include "RenderTestSupport.h"

#include "../platform/gl/GLDriverPin.h"

#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/gl/DisplayLink.h"
#include "render/NSGLView.h"
#include "render/OpenGLRenderObject.h"
#include "render/PreviewMainObject.h"
#include "render/RenderConstants.h"
#include "render/SlideFrameProvider.h"
#include "render/SlideshowDirector.h"
#include "TestGate.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextEdit>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {
namespace {

TEST(PreviewViewportTest, FitsSixteenByNine) {
  struct Case {
    quint32 w, h;
    PreviewViewport expected;
  };
  const Case cases[] = {
      {1440, 900, {0, 45, 1440, 810}},
      {1000, 800, {0, 119, 1000, 562}},
      {1280, 720, {0, 0, 1280, 720}},
      {2000, 720, {360, 0, 1280, 720}},
  };
  for (const auto& c : cases) {
    const PreviewViewport v = fitPreviewViewport(c.w, c.h);
    EXPECT_EQ(v.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(v.height, c.expected.height) << c.w << "x" << c.h;
  }
}

TEST(PreviewViewportTest, DragsAreInPixelsOfA1080pPicture) {
  EXPECT_EQ(scaledDragDelta({10, 0}, {960, 540}), QPointF(20, 0));
  EXPECT_EQ(scaledDragDelta({0, -27}, {960, 540}), QPointF(0, -54));
}

class FakeMainObject : public PreviewMainObject {
 public:
  bool m_bPlaying() const override { return playing; }
  void setDirector(std::shared_ptr<SlideshowDirector> d) override { director = std::move(d); }
  void setOpengGLView(NSGLView* v) override { view = v; }
  void setDisplayLink(DisplayLink* l) override { link = l; }
  void clearOpenGLWindow() override { ++cleared; }
  void refreshUIForOpenProject() override { ++refreshed; }

  bool playing = false;
  std::shared_ptr<SlideshowDirector> director;
  NSGLView* view = nullptr;
  DisplayLink* link = nullptr;
  int cleared = 0;
  int refreshed = 0;
};

class PreviewViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = SlideshowProject::mainProject();
    project_->themeManger()->setCurrentThemeID(2);
    project_->setBPlayLoop(true);
    project_->setNCurrentStatus(0);
    view_.setSlideshowMainObj(&main_);
    view_.resize(320, 180);
    view_.show();
    ASSERT_TRUE(test::waitUntil([&] { return main_.director != nullptr; }));
    test::pinGLDriver();
  }
  void TearDown() override {
    main_.playing = false;
    if (main_.director) main_.director->stop();
    project_->slideshowArray().clear();
    project_->setNCurrentStatus(0);
  }

  // Slides of one colour each (2 s photo, 1 s transition), in the project.
  void addSlides(const std::vector<QColor>& colors, qint32 type = SlideItem::kItemTypePhoto) {
    for (const QColor& color : colors) {
      auto slide = std::make_shared<SlideItem>();
      slide->setItemType(type);
      slide->setFSecPhotoDuration(2.0f);
      slide->setFSecTransitionDuration(1.0f);
      const QString name = QString("qmr_preview_%1.jpg").arg(color.name().mid(1));
      test::solidImage(320, 180, color).save(project_->strMacProjectBundleContentsPath() + "/" + name);
      slide->setFileName(name);
      project_->slideshowArray().push_back(slide);
    }
  }

  SlideshowProjectPtr project_;
  FakeMainObject main_;
  NSGLView view_;
};

TEST_F(PreviewViewTest, PreparingTheContextHandsOverDirectorViewAndLink) {
  EXPECT_EQ(main_.view, &view_);
  EXPECT_EQ(main_.link, view_.displayLink());
  EXPECT_TRUE(main_.link->isRunning());
  EXPECT_EQ(main_.cleared, 1);
  EXPECT_EQ(main_.refreshed, 1);
  EXPECT_EQ(main_.director->directorStatus(), 0);
  EXPECT_NE(view_.mainContext(), nullptr);
  EXPECT_EQ(project_->nWidthOpenGLView(), 320);
  EXPECT_EQ(project_->nHeightOpenGLView(), 180);
}

// A still handed to the view reaches the screen by itself: the view's
// window swaps it without anything else painting.
TEST_F(PreviewViewTest, AStillIsSwappedToTheWindow) {
  std::atomic<int> swapped{0};
  QObject receiver;  // the connection ends with the test
  QObject::connect(&view_, &NSGLView::frameSwapped, &receiver, [&] { ++swapped; });
  view_.showStillImage(test::solidImage(160, 90, Qt::red));
  EXPECT_TRUE(test::waitUntil([&] { return swapped.load() > 0; }, 30000));
}

TEST_F(PreviewViewTest, DragsAnnouncePanOrCaptionMoves) {
  QVariantMap pan, caption;
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard a(center, center.addObserver(render::kNotifyPanZoomChanged,
                                             [&](const Notification& n) { pan = n.object.toMap(); }));
  ObserverGuard b(center, center.addObserver(render::kNotifyTextPositionChanged,
                                             [&](const Notification& n) { caption = n.object.toMap(); }));
  // The mouse reaches the view through its native window.
  QWindow* window = view_.previewWindow();
  auto drag = [&](QPointF from, QPointF to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
  };
  drag({10, 10}, {20, 10});  // no editing mode: nothing
  EXPECT_TRUE(pan.isEmpty());
  EXPECT_TRUE(caption.isEmpty());

  project_->setNCurrentStatus(3);
  drag({10, 10}, {20, 5});
  EXPECT_EQ(pan.value(render::kDragName).toString(), "PAN");
  EXPECT_DOUBLE_EQ(pan.value(render::kDragValue).toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(pan.value(render::kDragDeltaX).toDouble(), 60.0);  // 10 of 320 points
  EXPECT_DOUBLE_EQ(pan.value(render::kDragDeltaY).toDouble(), -30.0);  // 5 of 180 points, upwards
  EXPECT_TRUE(caption.isEmpty());

  project_->setNCurrentStatus(2);
  drag({10, 10}, {10, 19});
  EXPECT_EQ(caption.value(render::kDragName).toString(), "PAN");
  EXPECT_FALSE(caption.contains(render::kDragValue));
  EXPECT_DOUBLE_EQ(caption.value(render::kDragDeltaY).toDouble(), 54.0);
}

// Two presses in the preview's window make a double click (the window
// tells it from the presses); one press does not.
TEST_F(PreviewViewTest, DoubleClickOpensAnEditableText) {
  QWindow* window = view_.previewWindow();
  auto click = [&] {
    const QPointF at(30, 40);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
  };
  click();
  EXPECT_TRUE(view_.findChildren<QTextEdit*>().isEmpty());
  click();
  const auto texts = view_.findChildren<QTextEdit*>();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts.first()->toPlainText(), "Hello");
  EXPECT_EQ(texts.first()->geometry(), QRect(30, 40, 200, 50));
}

// Played in the view, the show's frame counter follows the clock, not the
// ticks: with the clock standing it holds however many ticks come, and when
// the clock moves a second on, the next tick takes the counter along (by
// twice the frames it is behind, as the pacing does). The clock is the
// test's own, so how fast this machine draws plays no part.
TEST_F(PreviewViewTest, FrameCounterFollowsTheClockNotTheTicks) {
  addSlides({Qt::red, Qt::green, Qt::blue});
  auto director = main_.director;
  // Every display tick of a playing show reads the clock once: counting the
  // reads tells the test how many ticks have passed.
  std::atomic<double> now{1000.0};
  std::atomic<int> ticks{0};
  director->setClock([&now, &ticks] {
    ++ticks;
    return now.load();
  });
  auto waitTicks = [&ticks](int n) {
    const int from = ticks.load();
    return test::waitUntil([&] { return ticks.load() >= from + n; }, 30000);
  };
  // Played frames are drawn and swapped off the GUI thread.
  struct Swaps {
    std::atomic<int> offGui{0}, onGui{0};
  };
  auto swaps = std::make_shared<Swaps>();  // outlives the test if an assertion ends it
  QObject::connect(&view_, &NSGLView::frameSwapped, [swaps] {
    ++(QThread::currentThread() == qApp->thread() ? swaps->onGui : swaps->offGui);
  });
  director->setSlideshowArray(project_->slideshowArray());
  main_.playing = true;

  // The first five frames are drawn freely; from then on the standing clock
  // holds the counter within a frame of where it is.
  ASSERT_TRUE(test::waitUntil([&] { return director->nCurrentFrame() >= 6; }, 30000));
  ASSERT_TRUE(waitTicks(20));
  const quint64 f0 = director->nCurrentFrame();
  EXPECT_LE(f0, 7u);

  now = now.load() + 1.0;  // 30 frame periods
  ASSERT_TRUE(test::waitUntil([&] { return director->nCurrentFrame() >= f0 + 50; }, 30000));
  ASSERT_TRUE(waitTicks(20));
  const quint64 f1 = director->nCurrentFrame();
  EXPECT_GE(f1, f0 + 52);
  EXPECT_LE(f1, f0 + 60);
  EXPECT_EQ(director->directorStatus(), 1);
  EXPECT_GT(swaps->offGui.load(), 0);
  EXPECT_EQ(swaps->onGui.load(), 0);
  director->setClock(nullptr);
}

// The navigation buttons' push and bounce: the pictures are made and drawn
// on the drawing thread, paced by the clock (at a standing clock the ticks
// draw nothing new; when it moves on, the picture due is drawn and those
// passed are skipped), and the animation ends on the still handed over
// with it. The clock is the test's own.
TEST_F(PreviewViewTest, AStillAnimationIsPacedOnTheDrawingThreadAndEndsOnTheStill) {
  std::atomic<double> now{50.0};
  std::atomic<int> reads{0};
  view_.setAnimationClock([&now, &reads] {
    ++reads;
    return now.load();
  });
  struct Made {
    std::mutex mutex;
    std::vector<int> pictures;
    int onGui = 0;
    std::atomic<int> swapsOnGui{0};
  };
  auto made = std::make_shared<Made>();  // outlives the test if an assertion ends it
  QObject::connect(&view_, &NSGLView::frameSwapped, [made] {
    if (QThread::currentThread() == qApp->thread()) ++made->swapsOnGui;
  });
  const auto pictures = [made] {
    std::lock_guard lock(made->mutex);
    return made->pictures;
  };
  const auto waitReads = [&reads](int n) {
    const int from = reads.load();
    return test::waitUntil([&] { return reads.load() >= from + n; }, 30000);
  };
  view_.showStillAnimation({20, [made](int index) {
                              std::lock_guard lock(made->mutex);
                              made->pictures.push_back(index);
                              if (QThread::currentThread() == qApp->thread()) ++made->onGui;
                              return test::solidImage(160, 90, Qt::blue);
                            }});
  view_.showStillImage(test::solidImage(160, 90, Qt::red));
  EXPECT_TRUE(view_.isAnimating());

  // The clock stands: however many ticks come, the first picture stays.
  ASSERT_TRUE(waitReads(10));
  EXPECT_EQ(pictures(), std::vector<int>{0});
  EXPECT_EQ(view_.shows(), NSGLView::Shows::AnimationPicture);
  EXPECT_TRUE(view_.isAnimating());

  now = now.load() + 5.5 / 60.0;
  ASSERT_TRUE(test::waitUntil([&] { return pictures().back() == 5; }, 30000));
  ASSERT_TRUE(waitReads(5));
  EXPECT_EQ(pictures(), (std::vector<int>{0, 5}));

  // Its time passed: the still handed over with it shows.
  now = now.load() + 1.0;
  ASSERT_TRUE(test::waitUntil([&] { return !view_.isAnimating() && view_.shows() == NSGLView::Shows::Still; }, 30000));
  EXPECT_EQ(pictures(), (std::vector<int>{0, 5}));
  std::lock_guard lock(made->mutex);
  EXPECT_EQ(made->onGui, 0);
  EXPECT_EQ(made->swapsOnGui.load(), 0);
  view_.setAnimationClock(nullptr);
}

// Holds the drawing thread inside a played frame's drawing (at the first
// picture it asks of a composition slide once armed) until released.
class HoldingFrameProvider : public SlideFrameProvider {
 public:
  SlideFrame frameForSlide(SlideItem&, quint64, double) override {
    gate_.pass();
    return {};
  }
  void arm() { gate_.shut(); }
  bool held() const { return gate_.waiting(); }
  void release() { gate_.open(); }

 private:
  test::Gate gate_;
};

// The play stops while a frame is being drawn, and the still is handed over
// before that frame is done: the frame is dropped and the still shows, and
// stays (no frame drawn before the stop replaces it).
TEST_F(PreviewViewTest, AStillHandedOverWhileAFrameIsDrawnIsShown) {
  HoldingFrameProvider provider;
  SlideFrameProvider* installed = slideFrameProvider();
  setSlideFrameProvider(&provider);
  struct Restore {
    SlideFrameProvider* installed;
    HoldingFrameProvider& provider;
    ~Restore() {
      provider.release();
      setSlideFrameProvider(installed);
    }
  } restore{installed, provider};
  addSlides({Qt::red, Qt::green}, SlideItem::kItemTypeQuartzComposer);
  auto director = main_.director;
  director->setSlideshowArray(project_->slideshowArray());
  main_.playing = true;
  ASSERT_TRUE(test::waitUntil([&] { return view_.shows() == NSGLView::Shows::PlayedFrame; }, 30000));

  // The GUI thread's loop runs meanwhile: its ticks ask for the frames.
  provider.arm();
  ASSERT_TRUE(test::waitUntil([&] { return provider.held(); }, 60000));
  // The controller's stop: the ticks end, the director stops, the still
  // comes.
  main_.playing = false;
  director->stop();
  view_.showStillImage(test::solidImage(160, 90, Qt::blue));
  provider.release();
  // The drawing thread runs one job at a time: the still's job comes after
  // the held frame's.
  EXPECT_TRUE(test::waitUntil([&] { return view_.shows() == NSGLView::Shows::Still; }, 30000));
}

// Repeat is turned on the GUI thread while the drawing thread plays: the
// show goes round while it is on and ends by itself once it is off.
TEST_F(PreviewViewTest, RepeatTurnedWhilePlayingIsFollowed) {
  for (const QColor& color : {QColor(Qt::red), QColor(Qt::green)}) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFSecPhotoDuration(0.2f);
    slide->setFSecTransitionDuration(0.1f);
    const QString name = QString("qmr_repeat_%1.jpg").arg(color.name().mid(1));
    test::solidImage(64, 36, color).save(project_->strMacProjectBundleContentsPath() + "/" + name);
    slide->setFileName(name);
    project_->slideshowArray().push_back(slide);
  }
  auto director = main_.director;
  project_->setBPlayLoop(true);
  director->setSlideshowArray(project_->slideshowArray());
  main_.playing = true;
  const quint64 total = director->nTotalFrames();
  ASSERT_GT(total, 0u);
  // Round once: the counter comes back below where it was.
  quint64 highest = 0;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const quint64 frame = director->nCurrentFrame();
        if (frame + 3 < highest) return true;
        highest = std::max(highest, frame);
        return false;
      },
      60000));
  project_->setBPlayLoop(false);
  ASSERT_TRUE(test::waitUntil([&] { return director->directorStatus() == 0; }, 60000));
  EXPECT_GE(director->nCurrentFrame(), total);
  project_->setBPlayLoop(true);
}

}  // namespace
}  // namespace tessaly
