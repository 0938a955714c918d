// The cell-per-slide form of the timeline.
#include "controls/ButtonTextColor.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/timeline/TimeLineCellViewController.h"
#include "views/timeline/TimelineDraggingDestination.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>

using namespace tessaly;

namespace {

// guard is declared after notes, so it is destroyed first, while the vector its lambda appends to
// still exists.
struct Recorder {
  explicit Recorder(const char* name)
      : guard(NotificationCenter::defaultCenter(),
              NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name),
                                                              [this](const Notification& n) { notes.push_back(n); })) {}
  std::vector<Notification> notes;
  ObserverGuard guard;
};

TEST(SlideCell, ButtonsShowTheSlidesDurationsInWhite) {
  TimeLineCellViewController cell;
  cell.photoDurationButton()->setText("title");
  cell.transitionDurationButton()->setText("title");
  // setUp colours the duration buttons white even with no slide; their titles stay until a slide
  // is set.
  cell.setUp();
  // No slide yet: the titles stay, the colour changes.
  EXPECT_EQ(cell.photoDurationButton()->text(), "title");
  EXPECT_EQ(textColor(cell.photoDurationButton()), QColor(Qt::white));
  EXPECT_EQ(textColor(cell.transitionDurationButton()), QColor(Qt::white));

  auto slide = std::make_shared<SlideItem>();
  slide->setFSecPhotoDuration(12.25f);
  slide->setFSecTransitionDuration(1.5f);
  cell.setSItem(slide);
  // The photo duration is shown with one decimal, so 12.25 s becomes "12.2s".
  EXPECT_EQ(cell.photoDurationButton()->text(), "12.2s");
  EXPECT_EQ(cell.transitionDurationButton()->text(), "1.5s");
  EXPECT_EQ(cell.getDragSourceImage().size(), QSize(170, 100));
}

TEST(SlideCell, ClicksAnnounceTheCellAndItsSlide) {
  Recorder clicks(views::kNotifyTimelineCellClicked);
  Recorder durations(views::kNotifySetDurationButtonClicked);
  TimeLineCellViewController cell;
  cell.setUp();
  auto slide = std::make_shared<SlideItem>();
  cell.setSItem(slide);

  QTest::mouseClick(cell.photoThumbnailView(), Qt::LeftButton);
  // Before setNIndexTag the click posts -1, and afterwards it posts the tag that was set.
  cell.setNIndexTag(3);
  QTest::mouseClick(cell.TransitionBackgroundImageView(), Qt::LeftButton);
  ASSERT_EQ(clicks.notes.size(), 2u);
  EXPECT_EQ(clicks.notes[0].object.toInt(), -1);  // never given an index
  EXPECT_EQ(clicks.notes[1].object.toInt(), 3);

  QTest::mouseClick(cell.transitionDurationButton(), Qt::LeftButton);
  ASSERT_EQ(durations.notes.size(), 1u);
  // The duration click posts no object; the cell's slide goes in userInfo under
  // kKeyClickedSlideItem.
  EXPECT_FALSE(durations.notes[0].object.isValid());
  EXPECT_EQ(durations.notes[0].userInfo.value(views::kKeyClickedSlideItem).value<SlideItemPtr>(), slide);
}

// This destination records every point it is handed and counts exits and drops. It accepts each
// drag as a copy, and every drop succeeds.
struct RecordingDestination : TimelineDraggingDestination {
  std::vector<QPointF> entered, updated;
  int exited = 0, performed = 0;
  Qt::DropAction draggingEntered(const QMimeData*, QPointF p) override {
    entered.push_back(p);
    return Qt::CopyAction;
  }
  Qt::DropAction draggingUpdated(const QMimeData*, QPointF p) override {
    updated.push_back(p);
    return Qt::CopyAction;
  }
  void draggingExited() override { ++exited; }
  bool performDragOperation(const QMimeData*) override {
    ++performed;
    return true;
  }
};

TEST(SlideCell, DragsOverTheCellGoToTheTimeline) {
  QWidget timeline;
  timeline.resize(800, 120);
  RecordingDestination destination;
  TimeLineCellViewController cell;
  // The cell passes drag events to this destination, mapping their points into the coordinates of
  // the timeline widget given here.
  cell.setTimelineDraggingDest(&destination, &timeline);
  cell.setUp();
  cell.view()->setParent(&timeline);
  cell.view()->move(340, 10);
  timeline.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline, tessaly::test::hangGuardMs()));
  // Cells do not take drops by default; one is turned on below only to check that the events are
  // passed on.
  EXPECT_FALSE(cell.view()->acceptDrops());
  EXPECT_FALSE(cell.photoThumbnailView()->acceptDrops());
  // A cell made to take drops hands them on.
  cell.view()->setAcceptDrops(true);

  QMimeData data;
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(cell.view(), &enter);
  QDragMoveEvent move(QPoint(6, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(cell.view(), &move);
  QDropEvent drop(QPointF(6, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(cell.view(), &drop);
  // This sequence gives two entries, one move, one drop and one leave, and the counts below must
  // match it exactly.
  QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(cell.view(), &again);
  QDragLeaveEvent leave;
  QApplication::sendEvent(cell.view(), &leave);
  ASSERT_EQ(destination.entered.size(), 2u);
  // The cell sits at (340, 10), so (5, 5) in the cell is (345, 15) in the timeline.
  EXPECT_EQ(destination.entered[0], QPointF(345, 15));  // in the timeline's coordinates
  EXPECT_EQ(destination.updated.size(), 1u);
  EXPECT_EQ(destination.performed, 1);
  EXPECT_EQ(destination.exited, 1);
  EXPECT_TRUE(drop.isAccepted());
}

TEST(SlideCell, SwatchFillsItsSize) {
  const QImage swatch = swatchWithColor(Qt::red, QSize(4, 3));
  EXPECT_EQ(swatch.size(), QSize(4, 3));
  // Pixel (3, 2) is the bottom-right corner of a 4 by 3 image, so a red pixel there shows the
  // colour fills the whole size.
  EXPECT_EQ(swatch.pixelColor(3, 2), QColor(Qt::red));
}

}  // namespace
