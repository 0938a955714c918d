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
#include <QDateTime>
#include <QFile>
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  SlideshowMainObject* controller = shown.controller();

  // A red photo through Append Photos.
  prompts.files = {test::writePhoto(folder + "/red.jpg", {640, 480}, QColor(220, 30, 30))};
  ASSERT_TRUE(test::appendPhotos(window, controller));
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

  ASSERT_TRUE(test::waitUntil([&] { return !controller->isEditingPictures(); }, 60000));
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

// Edit > Adjust Color with a slider moved by a person: the samples are
// made off the GUI thread from one decode of the slide's picture, the last
// value moved to is the one shown, a sample asked for a slide no longer
// chosen is not shown, and closing the window gives the preview back to
// the slide's still.
TEST(ColorAdjustRoad, SliderSamplesAreMadeOffTheGuiThreadAndTheNewestValueWins) {
  PromptRecorder prompts;
  const QString folder = test::freshDir("samples");
  auto project = test::openFreshProject("Samples");
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  SlideshowMainObject* controller = shown.controller();

  // A red landscape photo and a blue portrait one.
  prompts.files = {test::writePhoto(folder + "/red.jpg", {800, 600}, QColor(220, 30, 30)),
                   test::writePhoto(folder + "/blue.jpg", {600, 800}, QColor(30, 30, 220))};
  ASSERT_TRUE(test::appendPhotos(window, controller));
  ASSERT_EQ(project->slideshowArray().size(), 2);
  const SlideItemPtr red = project->slideshowArray().at(0);
  const SlideItemPtr blue = project->slideshowArray().at(1);
  const auto showsStillOf = [&](const SlideItemPtr& slide) {
    return controller->stillSlide() == slide && controller->stillIsFinished() &&
           controller->previewState().shows() == PreviewState::Shows::Slide;
  };
  auto* timeline = dynamic_cast<TimelineScrollView*>(controller->outlets().scrollView1);
  ASSERT_TRUE(timeline);
  QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, test::slideCellCentre(timeline, 0).toPoint());
  ASSERT_TRUE(test::waitUntil([&] { return showsStillOf(red); }, 60000));

  test::DecodeWatch decodes;
  test::menuAction(window, "Adjust Color")->trigger();
  ColorAdjustWindowController* colours = window->colorAdjustObj()->colorWndController();
  ASSERT_TRUE(colours && colours->isVisible());
  QSlider* saturation = colours->slider1();
  saturation->setFocus();

  // A drag down to no saturation: every step asks for a sample.
  for (int i = 0; i < 6; ++i) QTest::keyClick(saturation, Qt::Key_PageDown);
  QTest::keyClick(saturation, Qt::Key_Home);
  ASSERT_EQ(controller->colorSamplesAsked(), 7u);
  ASSERT_TRUE(test::waitUntil([&] { return controller->colorSampleShown() == controller->colorSamplesAsked(); }, 60000));
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Road);
  const QImage sample = controller->previousTextureObj();
  ASSERT_FALSE(sample.isNull());
  EXPECT_GT(sample.width(), sample.height()) << "the red slide's sample";
  const QColor middle = sample.pixelColor(sample.width() / 2, sample.height() / 2);
  EXPECT_NEAR(middle.red(), middle.blue(), 6) << "grey: the last value, no saturation";
  EXPECT_EQ(controller->colorSampleDecodes(), 1) << "the drag decodes the picture once";
  EXPECT_EQ(decodes.guiThreadDecodes(), 0);

  // A sample still being made when the person chooses the blue slide is
  // not shown: the preview shows the blue slide's still. (The red file,
  // changed since, is decoded again; that decode is held.)
  {
    QFile touched(red->fileName());
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
  }
  decodes.hold(red->fileName());
  QTest::keyClick(colours->slider3(), Qt::Key_PageUp);
  ASSERT_TRUE(test::waitUntil([&] { return decodes.holding(); }, 60000));
  QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, test::slideCellCentre(timeline, 1).toPoint());
  ASSERT_TRUE(test::waitUntil([&] { return showsStillOf(blue); }, 60000));
  // (The click shows the blue slide's thumbnail until its still comes.)
  const int guiDecodes = decodes.guiThreadDecodes();
  const int dropped = controller->colorSamplesDropped();
  decodes.release();
  ASSERT_TRUE(test::waitUntil([&] { return controller->colorSamplesDropped() == dropped + 1; }, 60000));
  EXPECT_TRUE(showsStillOf(blue));
  EXPECT_LT(controller->previousTextureObj().width(), controller->previousTextureObj().height());

  // The blue slide's sample, then the window's close box: the preview shows
  // the slide's still again, and nothing was applied.
  QTest::keyClick(saturation, Qt::Key_End);
  ASSERT_TRUE(test::waitUntil([&] { return controller->colorSampleShown() == controller->colorSamplesAsked(); }, 60000));
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Road);
  colours->close();
  ASSERT_TRUE(test::waitUntil([&] { return showsStillOf(blue); }, 60000));
  EXPECT_EQ(decodes.guiThreadDecodes(), guiDecodes);
  EXPECT_FALSE(controller->isEditingPictures());
  const QImage file(blue->fileName());
  EXPECT_GT(file.pixelColor(300, 400).blue(), 180) << "closing applies nothing";
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

}  // namespace
}  // namespace tessaly
