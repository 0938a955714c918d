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
#include "render/SlideshowDirector.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextEdit>
#include <QWindow>

#include <atomic>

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
  QObject::connect(&view_, &NSGLView::frameSwapped, [&] { ++swapped; });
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
  for (const QColor& color : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFSecPhotoDuration(2.0f);
    slide->setFSecTransitionDuration(1.0f);
    const QString name = QString("qmr_preview_%1.jpg").arg(color.name().mid(1));
    test::solidImage(320, 180, color).save(project_->strMacProjectBundleContentsPath() + "/" + name);
    slide->setFileName(name);
    project_->slideshowArray().push_back(slide);
  }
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
  director->setClock(nullptr);
}

}  // namespace
}  // namespace tessaly
