// Moving slides in the shown window: a slide dragged along the timeline and
// slides moved in the arrange window reach the selection's owner, so the
// highlight, the preview and the next command name the moved slide.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "views/dialogs/ArrangeOrderWndController.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QImageReader>
#include <QMimeData>
#include <QMainWindow>
#include <QTest>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

class SlideMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    project = test::openFreshProject("Moves");
    const QString folder = test::freshDir("moves");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window()));
    shown.delegate.applicationDidFinishLaunching();
    controller = shown.controller();
    timeline = dynamic_cast<TimelineScrollView*>(controller->outlets().scrollView1);
    ASSERT_TRUE(timeline);
    // Four slides told apart by their pictures' widths.
    QList<QUrl> urls;
    for (int i = 0; i < 4; ++i)
      urls << QUrl::fromLocalFile(test::writePhoto(QString("%1/%2.jpg").arg(folder).arg(i), {320 + 40 * i, 240}));
    controller->importPhotos(urls, true);
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 30000));
    ASSERT_TRUE(test::drainMainQueue());
    original = project->slideshowArray();
    ASSERT_EQ(original.size(), 4);
  }

  // The selected slide is `slide`: the timeline's highlight, the working
  // copy the panels edit and the still the preview shows.
  void expectSelected(const SlideItemPtr& slide) {
    const int index = static_cast<int>(project->slideshowArray().indexOf(slide));
    EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), index);
    EXPECT_EQ(project->nCurrentSlideItem(), static_cast<quint64>(index));
    ASSERT_TRUE(controller->panZoomTempItem());
    EXPECT_EQ(controller->panZoomTempItem()->fileName(), slide->fileName());
    EXPECT_TRUE(test::waitUntil([&] { return controller->stillSlide() == slide && controller->stillIsFinished(); }));
  }

  PromptRecorder prompts;
  std::shared_ptr<SlideshowProject> project;
  ShownWindow shown;
  SlideshowMainObject* controller = nullptr;
  TimelineScrollView* timeline = nullptr;
  QList<SlideItemPtr> original;
};

TEST_F(SlideMoves, ASlideDraggedAlongTheTimelineIsTheOneSelectedShownAndEdited) {
  // The person clicks slide 3, then drags it to the second place.
  QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, test::slideCellCentre(timeline, 3).toPoint());
  ASSERT_EQ(controller->nCurrentSlideshowItemIndex(), 3);
  const QPointF grab = test::slideCellCentre(timeline, 3);
  const QPointF dropAt = test::slideCellCentre(timeline, 1) - QPointF(30, 0);

  // The drag runs its own event loop: the drop on the timeline and the end
  // of the drag come from inside it, as the desktop's would.
  bool dropped = false;
  QMetaObject::invokeMethod(
      timeline,
      [&] {
        auto* drag = timeline->findChild<QDrag*>();
        ASSERT_TRUE(drag);
        const QMimeData* data = drag->mimeData();
        QWidget* target = timeline->viewport();
        QDragEnterEvent enter(dropAt.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(dropAt.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(dropAt, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        dropped = true;
        QDrag::cancel();  // the drag session ends: its slide has landed
      },
      Qt::QueuedConnection);
  QMouseEvent press(QEvent::MouseButtonPress, grab, timeline->viewport()->mapToGlobal(grab), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline->viewport(), &press);
  const QPointF away = grab - QPointF(QApplication::startDragDistance() + 10, 0);
  QMouseEvent move(QEvent::MouseMove, away, timeline->viewport()->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(timeline->viewport(), &move);
  ASSERT_TRUE(dropped);

  ASSERT_EQ(project->slideshowArray(), (QList<SlideItemPtr>{original[0], original[3], original[1], original[2]}));
  const SlideItemPtr moved = original[3];
  expectSelected(moved);

  // The next commands go on from the moved slide: Next Slide shows the slide
  // after it, Rotate turns that one.
  QAction* next = test::menuAction(shown.delegate.window(), "Next Slide");
  ASSERT_TRUE(next);
  next->trigger();
  expectSelected(original[1]);
  QAction* rotate = test::menuAction(shown.delegate.window(), "Rotate");
  ASSERT_TRUE(rotate);
  rotate->trigger();
  EXPECT_EQ(QImageReader(original[1]->fileName()).size(), QSize(240, 360));
  EXPECT_EQ(QImageReader(moved->fileName()).size(), QSize(440, 240)) << "the slide moved away is not turned";
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

TEST_F(SlideMoves, SlidesMovedInTheArrangeWindowKeepTheSelectionOnItsSlide) {
  controller->setNCurrentSlideshowItemIndex(1);
  QAction* arrange = test::menuAction(shown.delegate.window(), "Arrange Slides...");
  ASSERT_TRUE(arrange);
  arrange->trigger();
  auto* window = shown.delegate.window()->findChild<ArrangeOrderWndController*>();
  ASSERT_TRUE(window);
  const struct {
    const char* what;
    QList<int> indexes;
    int destination;
    QList<int> order;  // of the original slides
  } moves[] = {
      {"the selected slide to the end", {1}, 4, {0, 2, 3, 1}},
      {"two slides before it to the front", {1, 2}, 0, {1, 2, 0, 3}},
      {"the selected slide with another", {0, 3}, 2, {1, 0, 3, 2}},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    const QList<SlideItemPtr> before = project->slideshowArray();
    ASSERT_TRUE(window->moveItemsAtIndexes(m.indexes, m.destination));
    QList<SlideItemPtr> expected;
    for (int i : m.order) expected << before[i];
    ASSERT_EQ(project->slideshowArray(), expected);
    expectSelected(original[1]);
  }
  window->close();
}

}  // namespace
}  // namespace tessaly
