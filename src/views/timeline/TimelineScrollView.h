#pragma once
// The timeline at the bottom of the main window: a horizontal scroll area
// whose document view is the TimelineContentView. Slides, transition boxes
// and layer items are drawn, not widgets, so the scroll view handles every
// mouse event of the timeline by hit-testing the rectangles the project lays
// out on its items (the song strips placed on the content are widgets and
// take their own clicks). It is at once:
//  - the click handler that selects a slide and announces clicks on a slide,
//    its duration labels or its transition icon ("NOTIFY_TIMELINE_CELL_..."
//    notifications, object: the slide index as int);
//  - the drag source for slides and text- and audio-layer items (reordering
//    slides, moving layer items in time);
//  - the drop target for those drags and for files from the desktop
//    ("text/uri-list"), with autoscroll near its edges.
//
// The main window controller wires it at start-up: the drag types are
// accepted from construction; it sets itself as dropDelegate and mainObject,
// gives it the blank image view, the background colour and the cell width.
//
// During a slide drag the slide is out of the project's list; it always
// comes back: where it was dropped on the timeline, or, when the drag ends
// anywhere else, at the last insert position. Either way the controller
// hears of it (slideMoved, or the selection) and selects it. Slide moves
// save the project. Main thread only.

#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "views/timeline/TimelineDraggingDestination.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
class QMimeData;

namespace tessaly {

class MainObjectServices;
class SlideshowProject;
class TimelineContentView;

class TimelineScrollView : public QScrollArea, public TimelineDraggingDestination {
  Q_OBJECT
 public:
  explicit TimelineScrollView(QWidget* parent = nullptr);
  ~TimelineScrollView() override;

  // The document view (owned).
  TimelineContentView* contentView() const { return contentView_; }

  // Receives dropped files (AcceptFileDropped with the local paths and the
  // insert index). Not owned; null drops files silently.
  MainObjectServices* dropDelegate() const { return dropDelegate_; }
  void setDropDelegate(MainObjectServices* delegate) { dropDelegate_ = delegate; }
  // The main window controller: selection changes and the photo and clip
  // checks. Not owned; null means the registered MainObjectServices.
  MainObjectServices* mainObject() const;
  void setMainObject(MainObjectServices* object) { mainObject_ = object; }
  // Its picture stands for a dragged item when TIFF data is asked for. Not owned.
  QLabel* blankImageView() const { return blankImageView_; }
  void setBlankImageView(QLabel* view) { blankImageView_ = view; }
  int nTimelineCellWidth() const { return nTimelineCellWidth_; }
  void setNTimelineCellWidth(int width) { nTimelineCellWidth_ = width; }
  void setBackgroundColor(const QColor& colour);
  // The MIME types a drag must offer one of to be taken ("text/uri-list" for
  // files); from construction the four timeline types and files.
  void registerForDraggedTypes(const QStringList& types) { registeredTypes_ = types; }
  QStringList registeredDraggedTypes() const { return registeredTypes_; }

  // Drag and drop state.
  int nInsertItemIndex() const { return nInsertItemIndex_; }
  int nDraggingItemIndex() const { return nDraggingItemIndex_; }
  SlideItemPtr draggingItem() const { return draggingItem_; }
  bool bDraggingStarted() const { return bDraggingStarted_; }
  bool bDraggingHasPhoto() const { return bDraggingHasPhoto_; }
  bool bDragging() const { return bDragging_; }
  float dragTextDeltaX() const { return dragTextDeltaX_; }
  bool isAutoscrolling() const { return autoTimer_.isActive(); }

  // Clicks: layer selection, then the first slide rectangle under the point
  // (transition duration, photo duration, transition icon, cell, in that
  // order per slide) selects that slide and posts its notification.
  // `position` is in viewport coordinates.
  void ProcessMouseUp(QPointF position, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void checkTextLayerSelectedState(QPointF position);
  void checkAudioTextLayerSelectedState(QPointF position);

  // Hit tests at a viewport position: index of the slide / text item / audio
  // item under it, -1 for none. The layer tests also record the grab offset.
  int getClickedItemIndex(QPointF position) const;
  int getClickedItemIndex_TextLayer(QPointF position);
  int getClickedItemIndex_AudioLayer(QPointF position);

  // Starts the drag of whatever is under a viewport position (slide first,
  // then text item, then audio item); nothing when none is hit.
  void startDragdingTimelineCellView(QPointF position);

  // True when a drag carries timeline items, or files of which at least one
  // is a photo or clip by its extension.
  bool hasPhotoInDragging(const QMimeData* data) const;
  // Recomputes the insert position or the layer cursor for a pointer at a
  // viewport position.
  void updateScrollView(QPointF position, const QMimeData* data);
  void updateScrollViewWithoutInsert();
  // One autoscroll tick: scrolls when the last drag position lies in the
  // outer quarters of the viewport.
  void timerAutoscrollCallback();

  // The data a dragged item offers when asked for a type: TIFF of the blank
  // image view's picture ("image/tiff"), PDF of the view ("application/pdf"),
  // nothing otherwise.
  QByteArray provideDataForType(const QString& mimeType);

  // TimelineDraggingDestination (viewport coordinates).
  Qt::DropAction draggingEntered(const QMimeData* data, QPointF position) override;
  Qt::DropAction draggingUpdated(const QMimeData* data, QPointF position) override;
  void draggingExited() override;
  bool performDragOperation(const QMimeData* data) override;

 protected:
  // Runs a drag session and answers the action it ended with (IgnoreAction
  // when the drag ended outside any target). Tests replace it.
  virtual Qt::DropAction runDragSession(QMimeData* data, const QPixmap& image, QPoint hotSpot);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum class DragKind { None, Slide, Text, Audio };

  std::shared_ptr<SlideshowProject> project() const;
  QPointF toDocument(QPointF viewportPosition) const;
  void startDraggingPhotoVideoItem(QPointF position, int index);
  void startDraggingTextLayerItem(QPointF position, int index);
  void startDraggingAudioLayerItem(QPointF position, int index);
  void runDrag(DragKind kind, const char* type, const QPixmap& image, const QRectF& itemDocRect, QPointF position,
               bool layerItem);
  void draggingSessionEnded(Qt::DropAction operation);
  void placeDraggedSlide(bool selectAfter);
  void placeDraggedTextItem();
  void placeDraggedAudioItem();
  void layerItemPlaced(SlideshowProject& open);

  TimelineContentView* contentView_ = nullptr;
  MainObjectServices* dropDelegate_ = nullptr;
  MainObjectServices* mainObject_ = nullptr;
  QPointer<QLabel> blankImageView_;
  QTimer autoTimer_;
  int nInsertItemIndex_ = 0;
  int nDraggingItemIndex_ = 0;
  SlideItemPtr draggingItem_;
  bool bDraggingStarted_ = false;
  int nTimelineCellWidth_ = 170;
  bool bDraggingHasPhoto_ = false;
  bool bDragging_ = false;
  float dragTextDeltaX_ = 0.0f;

  QStringList registeredTypes_;
  bool trackingMouse_ = false;  // a press is waiting for its release or drag
  QPointF pressPosition_;
  DragKind dragKind_ = DragKind::None;  // the drag this view started, while it runs
  bool dragItemPlaced_ = false;         // the dragged item is back in a list
  QPointF lastDragPosition_;            // viewport position of the last drag update
};

}  // namespace tessaly
