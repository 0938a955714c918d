// The window's slide keys (Left and Right move the slide selection) in the
// shown main window: a focused control that moves with those keys itself,
// a slider of the options pane, keeps them; with the timeline focused they
// move the selection.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/SlideshowMainObject.h"
#include "views/dialogs/DurationSliders.h"
#include "views/dialogs/ImageBrowserObject.h"
#include "views/dialogs/SlideshowOptionsViewController.h"

#include <QApplication>
#include <QSlider>
#include <QTest>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

TEST(ArrowKeys, AFocusedSliderKeepsTheArrowKeysAndTheTimelineMovesTheSelection) {
  // The recorder collects alerts; at the end the test expects none.
  PromptRecorder prompts;
  auto project = test::openFreshProject("Arrows");
  const QString folder = test::freshDir("arrows");
  ShownWindow shown;
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tessaly::test::hangGuardMs()));
  // Launch completion is called by hand after the window is exposed, before photos are imported.
  shown.delegate.applicationDidFinishLaunching();
  SlideshowMainObject* controller = shown.controller();
  QList<QUrl> urls;
  for (int i = 0; i < 3; ++i)
    urls << QUrl::fromLocalFile(test::writePhoto(QString("%1/%2.jpg").arg(folder).arg(i), {320, 180}));
  // Three 320x180 photos give slide indexes 0 to 2.
  controller->importPhotos(urls, true);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, test::kHangGuardMs));
  // Draining the queue lets work queued by the import finish before the views are used.
  ASSERT_TRUE(test::drainMainQueue());

  // The options view has to be showing for its slider to become visible and take focus.
  window->imageBrowser()->switchToOptionsView();
  QSlider* slider = window->imageBrowser()->optionsViewController()->durations()->sliderSlideshowTime();
  QWidget* timeline = controller->outlets().scrollView1;
  ASSERT_TRUE(slider && timeline);
  ASSERT_TRUE(test::waitUntil([&] { return slider->isVisible(); }, test::kHangGuardMs));
  // The window must be active for key clicks to reach the focused widget.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, tessaly::test::hangGuardMs()));

  struct Case {
    const char* name;
    QWidget* focus;
    Qt::Key key;
    // sliderMoves counts the slider's single steps; selectionMoves counts slides.
    int sliderMoves;     // steps
    int selectionMoves;  // slides
  } const cases[] = {
      {"slider, Left", slider, Qt::Key_Left, -1, 0},
      {"slider, Right", slider, Qt::Key_Right, +1, 0},
      {"timeline, Right", timeline, Qt::Key_Right, 0, +1},
      {"timeline, Left", timeline, Qt::Key_Left, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at slide 1 leaves one slide on either side, so both Left and Right can move the
    // selection.
    controller->setNCurrentSlideshowItemIndex(1);
    // A centred slider can step either way without hitting its ends.
    slider->setValue((slider->minimum() + slider->maximum()) / 2);
    const int value = slider->value();
    c.focus->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == c.focus; }, test::kHangGuardMs));

    QTest::keyClick(c.focus, c.key);
    ASSERT_TRUE(test::drainMainQueue());
    // For "slider, Left", the slider must drop by one singleStep and the selection stay at 1; for
    // "timeline, Right", the slider is unchanged and the selection becomes 2.
    EXPECT_EQ(slider->value(), value + c.sliderMoves * slider->singleStep());
    EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 1 + c.selectionMoves);
  }
  EXPECT_TRUE(prompts.alerts.empty());
}

}  // namespace
}  // namespace tessaly
