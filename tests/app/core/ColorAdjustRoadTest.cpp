// Edit > Adjust Color applied to a slide: its picture, its timeline
// thumbnail and the blurred picture behind it take the colours together, so
// the timeline and a movie's background match the slide; a turn pressed
// while the colours are written turns the coloured files.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/SlideshowMainObject.h"
#include "views/panels/ColorAdjustObject.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAction>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

TEST(ColorAdjustRoad, TheThumbnailAndTheBackgroundTakeTheColoursWithThePicture) {
  PromptRecorder prompts;
  const QString folder = test::freshDir("colours");
  auto project = test::openFreshProject("Colours");
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window()));
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  SlideshowMainObject* controller = shown.controller();

  // A red photo through Append Photos.
  prompts.files = {test::writePhoto(folder + "/red.jpg", {640, 480}, QColor(220, 30, 30))};
  QPushButton* append = nullptr;
  for (auto* button : window->findChildren<QPushButton*>())
    if (button->text() == "Append Photos") append = button;
  ASSERT_TRUE(append);
  QTest::mouseClick(append, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 60000));
  ASSERT_TRUE(test::drainMainQueue());
  ASSERT_EQ(project->slideshowArray().size(), 1);
  const SlideItemPtr slide = project->slideshowArray().first();
  const QStringList files{slide->fileName(), slide->strThumbFileName(), slide->backgroudImageFileName()};

  // The person clicks the slide, opens Edit > Adjust Color, takes the
  // saturation down to nothing, presses OK and at once Edit > Rotate.
  auto* timeline = dynamic_cast<TimelineScrollView*>(controller->outlets().scrollView1);
  ASSERT_TRUE(timeline);
  QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, test::slideCellCentre(timeline, 0).toPoint());
  ASSERT_EQ(controller->nCurrentSlideshowItemIndex(), 0);
  QAction* adjust = test::menuAction(window, "Adjust Color");
  QAction* rotate = test::menuAction(window, "Rotate");
  ASSERT_TRUE(adjust && rotate);
  adjust->trigger();
  ColorAdjustWindowController* colours = window->colorAdjustObj()->colorWndController();
  ASSERT_TRUE(colours && colours->isVisible());
  colours->slider1()->setFocus();
  QTest::keyClick(colours->slider1(), Qt::Key_Home);
  ASSERT_EQ(colours->slider1()->value(), colours->slider1()->minimum());
  QTest::mouseClick(colours->okButton(), Qt::LeftButton);
  rotate->trigger();

  ASSERT_TRUE(test::waitUntil([&] { return !controller->isApplyingColors(); }, 60000));
  ASSERT_TRUE(test::drainMainQueue());
  const QSize turned[] = {{480, 640}, {70, 80}, {480, 640}};
  for (int i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const QImage written(files[i]);
    EXPECT_EQ(written.size(), turned[i]);
    const QColor middle = written.pixelColor(written.width() / 2, written.height() / 2);
    EXPECT_NEAR(middle.red(), middle.blue(), 6) << "grey, as the adjusted slide";
    EXPECT_NEAR(middle.red(), middle.green(), 6) << "grey, as the adjusted slide";
  }
  // The preview leaves the adjustment's sample for the slide's own still.
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Slide);
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

}  // namespace
}  // namespace tessaly
