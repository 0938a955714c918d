// Moving slides in the shown window: a slide dragged along the timeline and
// slides moved in the arrange window reach the selection's owner, so the
// highlight, the preview and the next command name the moved slide; a slide
// dragged in the arrange window lands in the gap its insertion bar shows.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "views/dialogs/ArrangeOrderWndController.h"
#include "views/dialogs/ThumbnailBrowserView.h"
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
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
  // The turn is written on the picture-edits queue.
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isEditingPictures(); }));
  EXPECT_EQ(QImageReader(original[1]->fileName()).size(), QSize(240, 360));
  EXPECT_EQ(QImageReader(moved->fileName()).size(), QSize(440, 240)) << "the slide moved away is not turned";
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

TEST_F(SlideMoves, SlidesMovedInTheArrangeWindowSelectTheFirstMovedSlide) {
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
    QList<int> order;  // of the slides before the move
    int selected;      // of the slides before the move
  } moves[] = {
      {"the selected slide to the end", {1}, 4, {0, 2, 3, 1}, 1},
      {"two slides to the front", {1, 2}, 0, {1, 2, 0, 3}, 1},
      {"two slides apart, given last first", {3, 0}, 2, {1, 0, 3, 2}, 0},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    const QList<SlideItemPtr> before = project->slideshowArray();
    ASSERT_TRUE(window->moveItemsAtIndexes(m.indexes, m.destination));
    QList<SlideItemPtr> expected;
    for (int i : m.order) expected << before[i];
    ASSERT_EQ(project->slideshowArray(), expected);
    expectSelected(before[m.selected]);
  }
  window->close();
}

// Drags the arrange grid's item `from` and drops it at `dropAt` (viewport
// coordinates), as the desktop would: the drop only reaches the grid when
// the last move over it was accepted. Answers the insertion bar the grid
// showed before the drop and whether the drop was delivered.
struct GridDrop {
  QRect marker;
  bool delivered = false;
};
GridDrop dragInGrid(ThumbnailBrowserView* grid, int from, QPoint dropAt) {
  QWidget* viewport = grid->viewport();
  const QPoint grab = grid->visualRect(grid->model()->index(from, 0)).center();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, grab);
  GridDrop result;
  bool ran = false;
  // The drag runs its own event loop: the drop comes from inside it. The
  // call goes with `inside` when no drag began.
  QObject inside;
  QMetaObject::invokeMethod(
      &inside,
      [&] {
        ran = true;
        auto* drag = grid->findChild<QDrag*>();
        if (!drag) return;
        const QMimeData* data = drag->mimeData();
        QDragEnterEvent enter(dropAt, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(dropAt, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        result.marker = grid->dropMarker();
        if (enter.isAccepted() && move.isAccepted()) {
          QDropEvent drop(dropAt, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
          QApplication::sendEvent(viewport, &drop);
          result.delivered = true;
        }
        QDrag::cancel();
      },
      Qt::QueuedConnection);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(grab), viewport->mapToGlobal(QPointF(grab)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  // The first move makes the press a drag, the next one past the start distance begins it.
  for (int step = 1; step <= 2 && !ran; ++step) {
    const QPointF away = QPointF(grab) + QPointF(step * (QApplication::startDragDistance() + 10), 0);
    QMouseEvent move(QEvent::MouseMove, away, viewport->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grab), viewport->mapToGlobal(QPointF(grab)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
  EXPECT_TRUE(ran) << "no drag started";
  return result;
}

TEST_F(SlideMoves, ASlideDraggedInTheArrangeWindowLandsWhereItsBarShowsAndIsSelectedEverywhere) {
  const QString folder = test::freshDir("moves-fifth");
  controller->importPhotos({QUrl::fromLocalFile(test::writePhoto(folder + "/4.jpg", {480, 240}))}, true);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 30000));
  ASSERT_TRUE(test::drainMainQueue());
  original = project->slideshowArray();
  ASSERT_EQ(original.size(), 5);
  controller->setNCurrentSlideshowItemIndex(2);
  QAction* arrange = test::menuAction(shown.delegate.window(), "Arrange Slides...");
  ASSERT_TRUE(arrange);
  arrange->trigger();
  auto* window = shown.delegate.window()->findChild<ArrangeOrderWndController*>();
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tessaly::test::hangGuardMs()));
  ThumbnailBrowserView* grid = window->imageBrowser();
  auto cell = [&](int i) { return grid->visualRect(grid->model()->index(i, 0)); };
  // The bar of gap `gap` stands in a row of pictures, between the pictures
  // either side of the gap in that row.
  auto barInGap = [&](const QRect& bar, int gap) {
    const bool leftInRow = gap > 0 && cell(gap - 1).top() == bar.top();
    const bool rightInRow = gap < grid->count() && cell(gap).top() == bar.top();
    return (leftInRow || rightInRow) && (!leftInRow || cell(gap - 1).right() <= bar.center().x()) &&
           (!rightInRow || bar.center().x() <= cell(gap).left());
  };

  const struct {
    const char* what;
    int from;
    QPoint dropAt;
    int gap;           // where the bar stands, in the list before the drag
    QList<int> order;  // of the slides before the drag
  } drags[] = {
      {"the fifth into the gap left of the first", 4,
       cell(0).topLeft() + QPoint(-grid->spacing() / 2, cell(0).height() / 2), 0, {4, 0, 1, 2, 3}},
      {"the first onto the right half of the fourth", 0, cell(3).center() + QPoint(cell(3).width() / 4, 0), 4,
       {1, 2, 3, 0, 4}},
      {"the last onto the left half of the second", 4, cell(1).center() - QPoint(cell(1).width() / 4, 0), 1,
       {0, 4, 1, 2, 3}},
      {"the second into the space right of the last", 1, cell(4).center() + QPoint(cell(4).width(), 0), 5,
       {0, 2, 3, 4, 1}},
      {"the third onto its own right half", 2, cell(2).center() + QPoint(cell(2).width() / 4, 0), 3,
       {0, 1, 2, 3, 4}},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.what);
    const QList<SlideItemPtr> before = project->slideshowArray();
    const GridDrop drop = dragInGrid(grid, d.from, d.dropAt);
    ASSERT_TRUE(drop.delivered) << "the grid refused the drop";
    QList<SlideItemPtr> expected;
    for (int i : d.order) expected << before[i];
    ASSERT_EQ(project->slideshowArray(), expected);
    // The bar stood in the gap the slide went to.
    const int landed = static_cast<int>(d.order.indexOf(d.from));
    EXPECT_TRUE(barInGap(drop.marker, d.gap))
        << drop.marker.x() << "," << drop.marker.y() << " " << drop.marker.width() << "x" << drop.marker.height();
    EXPECT_TRUE(grid->dropMarker().isNull()) << "the bar goes with the drag";
    // The moved picture stays selected in the grid, and the timeline's
    // highlight, the panels and the preview name it too.
    EXPECT_EQ(grid->selectionIndexes(), QList<int>{landed});
    expectSelected(before[d.from]);
  }
  window->close();
}

}  // namespace
}  // namespace tessaly
