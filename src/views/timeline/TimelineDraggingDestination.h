#pragma once
// What a drop target of the timeline answers, so that views laid over it
// (the slide cells) can hand the drags they receive on to it. Positions are
// in the target's own widget coordinates. Main thread.

#include <QPointF>
#include <Qt>

class QMimeData;

namespace tessaly {

class TimelineDraggingDestination {
 public:
  virtual ~TimelineDraggingDestination() = default;
  virtual Qt::DropAction draggingEntered(const QMimeData* data, QPointF position) = 0;
  virtual Qt::DropAction draggingUpdated(const QMimeData* data, QPointF position) = 0;
  virtual void draggingExited() = 0;
  virtual bool performDragOperation(const QMimeData* data) = 0;
};

}  // namespace tessaly
