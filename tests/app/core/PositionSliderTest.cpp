// The position slider in the shown window: a click on its groove plays from
// that point, as a drag of its handle does, and that play's Stop selects and
// shows the slide it stopped on.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "render/SlideshowDirector.h"

#include <QPushButton>
#include <QSlider>
#include <QMainWindow>
#include <QTest>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

TEST(PositionSlider, AClickOnTheGroovePlaysFromThereAndItsStopShowsTheSlideStoppedOn) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Slider");
  const QString folder = test::freshDir("slider");
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
  shown.delegate.applicationDidFinishLaunching();
  SlideshowMainObject* controller = shown.controller();
  ASSERT_TRUE(test::waitUntil([&] { return controller->directorObject() != nullptr; }, test::kHangGuardMs));
  std::shared_ptr<SlideshowDirector> director = controller->directorObject();
  QList<QUrl> urls;
  for (int i = 0; i < 3; ++i)
    urls << QUrl::fromLocalFile(test::writePhoto(QString("%1/%2.jpg").arg(folder).arg(i), {320, 180}));
  controller->importPhotos(urls, true);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 30000));
  ASSERT_TRUE(test::drainMainQueue());
  controller->setNCurrentSlideshowItemIndex(0);

  const SlideshowMainObject::Outlets& o = controller->outlets();
  QSlider* slider = o.positionSlider;
  ASSERT_TRUE(slider && o.stopButton && o.playButton);
  ASSERT_GT(slider->maximum(), 100);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 4 / 5, slider->height() / 2));
  const int clicked = slider->value();
  EXPECT_NEAR(clicked, slider->maximum() * 4 / 5, slider->maximum() / 10) << "the handle went to the click";
  ASSERT_TRUE(controller->m_bPlaying());
  EXPECT_EQ(director->directorStatus(), 1);
  EXPECT_GE(director->nCurrentFrame(), static_cast<quint64>(clicked)) << "playing from the clicked frame";
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Playing);
  EXPECT_FALSE(o.playButton->isEnabled());

  // The play is on slide 2 when Stop is pressed: slide 2 is selected and
  // its still shown, not the slide selected before the play.
  const quint64 slide2 = project->nFrameSlideshowFadeIn() +
                         2 * static_cast<quint64>(project->nPhotoDurationFrameCount() +
                                                  project->nTransitionDurationFrameCount());
  director->setNCurrentFrame(slide2 + 10);
  QTest::mouseClick(o.stopButton, Qt::LeftButton);
  EXPECT_FALSE(controller->m_bPlaying());
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 2);
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Slide);
  EXPECT_TRUE(test::waitUntil([&] {
    return controller->stillSlide() == project->slideshowArray().at(2) && controller->stillIsFinished();
  }));

  // Dragging the handle plays from where it is let go, the same road.
  const QRect groove = slider->rect();
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(groove.width() / 10, groove.height() / 2));
  QTest::mouseMove(slider, QPoint(groove.width() / 2, groove.height() / 2));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(groove.width() / 2, groove.height() / 2));
  ASSERT_TRUE(controller->m_bPlaying());
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Playing);
  QTest::mouseClick(o.stopButton, Qt::LeftButton);
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Slide);
  EXPECT_TRUE(prompts.alerts.isEmpty());
}

}  // namespace
}  // namespace tessaly
