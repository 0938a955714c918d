#pragma once
// Shared set-up of the timeline widget tests: an open project without a
// bundle holding generated slides, a stand-in for the main window controller
// that records what the timeline asks of it, and a timeline whose drag
// sessions are played by the test instead of the desktop.

#include "model/MainObjectServices.h"
#include "model/SlideshowProject.h"
#include "views/timeline/TimelineContentView.h"
#include "views/timeline/TimelineGeometry.h"
#include "views/timeline/TimelineScrollView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace tessaly::test {

struct RecordingMainObject : MainObjectServices {
  int stops = 0;
  std::vector<int> selections;
  std::vector<std::pair<QStringList, int>> drops;
  std::vector<int> moves;
  float getTimelineXPositionFromFrame(quint64) override { return 0; }
  void stop() override { ++stops; }
  void setNCurrentSlideshowItemIndex(int index) override { selections.push_back(index); }
  void AcceptFileDropped(const QStringList& paths, int index) override { drops.emplace_back(paths, index); }
  void slideMoved(int to) override { moves.push_back(to); }
};

// A drag session is a function of the data the drag carries; it answers the
// action the session ends with.
class ScriptedTimeline : public TimelineScrollView {
 public:
  std::function<Qt::DropAction(const QMimeData*)> session;
  int sessions = 0;
  QPoint lastHotSpot;
  QSize lastImageSize;

 protected:
  Qt::DropAction runDragSession(QMimeData* data, const QPixmap& image, QPoint hotSpot) override {
    std::unique_ptr<QMimeData> owned(data);
    ++sessions;
    lastHotSpot = hotSpot;
    lastImageSize = image.size();
    return session ? session(owned.get()) : Qt::IgnoreAction;
  }
};

class TimelineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    project = std::make_shared<SlideshowProject>();
    SlideshowProject::retainProject(project);
    for (int i = 0; i < 4; ++i) addSlide();
    timeline.setMainObject(&controller);
    timeline.setDropDelegate(&controller);
    timeline.resize(600, 260);
    timeline.contentView()->resize(2000, 220);
    timeline.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline, tessaly::test::hangGuardMs()));
    project->updateTimelineItemsPosition();
  }
  void TearDown() override { SlideshowProject::retainProject(nullptr); }

  SlideItemPtr addSlide() {
    auto slide = std::make_shared<SlideItem>();
    project->slideshowArray().append(slide);
    return slide;
  }

  // Viewport position of a point in document coordinates.
  QPointF at(double x, double y) const {
    TimelineContentView* content = timeline.contentView();
    return QPointF(content->mapTo(timeline.viewport(),
                                  TimelineGeometry::flipPoint(QPointF(x, y), content->height()).toPoint()));
  }

  void sendMouse(QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
    QMouseEvent event(type, position, timeline.viewport()->mapToGlobal(position), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(timeline.viewport(), &event);
  }
  // Press at one point and move to another with the button held.
  void pressAndDrag(QPointF from, QPointF to) {
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, to, Qt::LeftButton);
  }
  void click(QPointF position) {
    sendMouse(QEvent::MouseButtonPress, position, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, position, Qt::NoButton);
  }

  // Plays a drag over the timeline: enters and moves to each position, then
  // drops at the last one (or leaves when `drop` is false).
  Qt::DropAction dragOver(const QMimeData* data, const std::vector<QPointF>& positions, bool drop = true) {
    QWidget* target = timeline.viewport();
    QDragEnterEvent enter(positions.front().toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    for (const QPointF& p : positions) {
      QDragMoveEvent move(p.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &move);
    }
    if (!drop) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(target, &leave);
      return Qt::IgnoreAction;
    }
    QDropEvent dropEvent(positions.back(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
    return dropEvent.isAccepted() ? dropEvent.dropAction() : Qt::IgnoreAction;
  }

  SlideshowProjectPtr project;
  RecordingMainObject controller;
  ScriptedTimeline timeline;
};

}  // namespace tessaly::test
