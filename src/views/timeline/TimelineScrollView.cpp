/*
 * Runs the timeline's scrolling frame: clicks become selection changes and notifications, presses
 * that move become drags of slides or layer items, and as drop target it shows the insert gap or a
 * layer cursor, autoscrolls and puts items back. A press is tracked until a release (a click,
 * ProcessMouseUp) or a move past the drag distance (startDragdingTimelineCellView). A drag takes
 * its item out of the project, runs a blocking QDrag session in which this view's own drop
 * handlers may place it, and draggingSessionEnded then returns any item still unplaced. The
 * project is fetched afresh on each call and laid out before hit tests.
 */
#include "views/timeline/TimelineScrollView.h"

#include "model/MainObjectServices.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/timeline/TimelineContentView.h"
#include "views/timeline/TimelineGeometry.h"

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace tessaly {

using namespace TimelineGeometry;

namespace {

// The timeline's own drag types: dragEnterEvent accepts them, and hasPhotoInDragging counts any of
// them as an item to show the gap for.
const char* const kTimelineTypes[] = {views::kTimelineCellDragType, views::kTimelineTextDragType,
                                      views::kTimelineAudioDragType, views::kTimelineBkMusicDragType};

QStringList localPaths(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  // Only files on this machine are handed on: the importer reads paths, and
  // a remote address is not one.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

TimelineScrollView::TimelineScrollView(QWidget* parent) : QScrollArea(parent) {
  contentView_ = new TimelineContentView;
  // The content view keeps this fixed size, as the scroll area does not resize it; its height is
  // the height flipRect uses.
  contentView_->resize(1000, 220);
  setWidget(contentView_);
  setWidgetResizable(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setBackgroundColor(QColor::fromRgbF(0.21176f, 0.21176f, 0.21176f, 1.0f));
  // Only drags offering one of these types, files or the four timeline types, are let in by
  // dragEnterEvent.
  registeredTypes_ = {QStringLiteral("text/uri-list")};
  for (const char* type : kTimelineTypes) registeredTypes_ << QString::fromLatin1(type);
  autoTimer_.setParent(this);  // found by its name, as the tests find it
  autoTimer_.setObjectName(QStringLiteral("autoscroll"));
  // Every 100 ms timerAutoscrollCallback moves the view while a drag is over it.
  autoTimer_.setInterval(100);
  connect(&autoTimer_, &QTimer::timeout, this, &TimelineScrollView::timerAutoscrollCallback);
}

TimelineScrollView::~TimelineScrollView() = default;

MainObjectServices* TimelineScrollView::mainObject() const {
  // An injected main object wins; otherwise the shared one is used, and either may be null, so
  // every caller checks it.
  return mainObject_ ? mainObject_ : MainObjectServices::mainObject();
}

void TimelineScrollView::setBackgroundColor(const QColor& colour) {
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, colour);
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
}

SlideshowProjectPtr TimelineScrollView::project() const { return SlideshowProject::currentProject(); }

QPointF TimelineScrollView::toDocument(QPointF viewportPosition) const {
  // Viewport point, then content-widget point (shifted by the scroll offset), then flipped to y-up
  // document coordinates.
  return contentView_->viewToDocument(contentView_->mapFrom(viewport(), viewportPosition));
}

// ---- Clicks ------------------------------------------------------------------------

void TimelineScrollView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QScrollArea::mousePressEvent(event);
  // Cleared per press, so each press can start at most one drag.
  bDraggingStarted_ = false;
  setFocus(Qt::MouseFocusReason);
  trackingMouse_ = true;
  pressPosition_ = event->position();
  event->accept();
}

void TimelineScrollView::mouseMoveEvent(QMouseEvent* event) {
  if (!trackingMouse_ || !(event->buttons() & Qt::LeftButton)) return QScrollArea::mouseMoveEvent(event);
  event->accept();
  // Outside the view the press keeps waiting for its release; inside, a
  // move past the platform's drag distance starts a drag of what was pressed.
  if (!viewport()->rect().contains(event->position().toPoint())) return;
  if ((event->position() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
  // The press stops being tracked, so the release that ends the drag is not taken as a click.
  trackingMouse_ = false;
  if (!bDraggingStarted_) {
    bDraggingStarted_ = true;
    startDragdingTimelineCellView(pressPosition_);
  }
}

void TimelineScrollView::mouseReleaseEvent(QMouseEvent* event) {
  if (!trackingMouse_ || event->button() != Qt::LeftButton) return QScrollArea::mouseReleaseEvent(event);
  trackingMouse_ = false;
  event->accept();
  ProcessMouseUp(event->position(), event->modifiers());
}

void TimelineScrollView::ProcessMouseUp(QPointF position, Qt::KeyboardModifiers modifiers) {
  // Both layers' selections follow the release point first, whether or not a slide is hit.
  checkTextLayerSelectedState(position);
  checkAudioTextLayerSelectedState(position);
  const SlideshowProjectPtr open = project();
  if (!open) return;
  // Hit tests read the rectangles the project lays out, so they are brought up to date first.
  open->updateTimelineItemsPosition();

  const QPointF point = toDocument(position);
  const QList<SlideItemPtr> slides = open->slideshowArray();
  for (qsizetype i = 0; i < slides.size(); ++i) {
    const SlideItem& slide = *slides[i];
    const char* name = nullptr;
    QVariantMap userInfo;
    // The duration labels are tested before the transition icon and the icon before the whole
    // cell, so where they overlap the more specific part wins; the first slide with any hit ends
    // the walk.
    if (pointInRect(point, slide.rectTransitionDuration()) || pointInRect(point, slide.rectPhotoDuration())) {
      name = views::kNotifyTimelineCellDurationClicked;
    } else if (pointInRect(point, slide.rectTransitionIcon())) {
      name = views::kNotifyTimelineCellTransitionClicked;
    } else if (pointInRect(point, slide.timelineRect())) {
      name = views::kNotifyTimelineCellClicked;
      // The controller receives the click in window coordinates and its modifiers as an int,
      // beside the document point.
      const QPointF inWindow = viewport()->mapTo(window(), position);
      userInfo.insert(views::kKeyMouseEvent,
                      QVariantMap{{QStringLiteral("locationInWindow"), inWindow},
                                  {QStringLiteral("modifiers"), static_cast<int>(modifiers.toInt())}});
      userInfo.insert(views::kKeyMouseLocation, point);
    }
    if (!name) continue;
    // The hit slide becomes current before the notice goes out, with its index as the notice's
    // object.
    open->setNCurrentSlideItem(static_cast<quint64>(i));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), static_cast<int>(i), userInfo, this);
    contentView_->update();
    return;
  }
}

namespace {

// Selects exactly the layer items under a document point.
template <class Items>
void selectLayerItemsAt(const Items& items, QPointF point) {
  // Every item is set, so a point over no item leaves the whole layer unselected.
  for (const auto& item : items) item->setBSelectedState(pointInRect(point, item->timelineRect()));
}

}  // namespace

void TimelineScrollView::checkTextLayerSelectedState(QPointF position) {
  if (const SlideshowProjectPtr open = project()) selectLayerItemsAt(open->textLayerArray(), toDocument(position));
  contentView_->update();
}

void TimelineScrollView::checkAudioTextLayerSelectedState(QPointF position) {
  if (const SlideshowProjectPtr open = project()) selectLayerItemsAt(open->audioLayerArray(), toDocument(position));
  contentView_->update();
}

// ---- Hit tests -----------------------------------------------------------------------

int TimelineScrollView::getClickedItemIndex(QPointF position) const {
  const SlideshowProjectPtr open = project();
  if (!open) return -1;
  QList<QRectF> rects;
  for (const SlideItemPtr& slide : open->slideshowArray()) rects << slide->timelineRect();
  // First slide whose cell holds the point, or -1, with no project as well.
  return firstHit(rects, toDocument(position));
}

namespace {

// Index of the first layer item under a document point, recording how far
// right of its left edge it was grabbed; -1 for none.
template <class Items>
int layerItemAt(const Items& items, QPointF point, float* grabDelta) {
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QRectF rect = items[i]->timelineRect();
    if (!pointInRect(point, rect)) continue;
    *grabDelta = static_cast<float>(point.x() - rect.x());
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int TimelineScrollView::getClickedItemIndex_TextLayer(QPointF position) {
  const SlideshowProjectPtr open = project();
  if (!open) return -1;
  // Both layers store their grab offset in dragTextDeltaX_; the content view gets the same value
  // so the drop cursor keeps the item where it was grabbed.
  const int index = layerItemAt(open->textLayerArray(), toDocument(position), &dragTextDeltaX_);
  if (index >= 0) contentView_->setFDraggingStartPositionDelta(dragTextDeltaX_);
  return index;
}

int TimelineScrollView::getClickedItemIndex_AudioLayer(QPointF position) {
  const SlideshowProjectPtr open = project();
  if (!open) return -1;
  const int index = layerItemAt(open->audioLayerArray(), toDocument(position), &dragTextDeltaX_);
  if (index >= 0) contentView_->setFDraggingStartPositionDelta(dragTextDeltaX_);
  return index;
}

// ---- Drag source -------------------------------------------------------------------

void TimelineScrollView::startDragdingTimelineCellView(QPointF position) {
  // Slides are tried before text items and text items before audio items; a press over none starts
  // nothing.
  if (dragKind_ != DragKind::None) return;  // one drag at a time
  if (const SlideshowProjectPtr open = project()) open->updateTimelineItemsPosition();
  if (int index = getClickedItemIndex(position); index >= 0) {
    startDraggingPhotoVideoItem(position, index);
  } else if (index = getClickedItemIndex_TextLayer(position); index >= 0) {
    startDraggingTextLayerItem(position, index);
  } else if (index = getClickedItemIndex_AudioLayer(position); index >= 0) {
    startDraggingAudioLayerItem(position, index);
  }
}

void TimelineScrollView::startDraggingPhotoVideoItem(QPointF position, int index) {
  const SlideshowProjectPtr open = project();
  bDraggingHasPhoto_ = true;
  nDraggingItemIndex_ = index;
  // The slide stays in the list for now; runDrag takes it out only after playback has stopped.
  const SlideItemPtr slide = open->slideshowArray().at(index);
  runDrag(DragKind::Slide, views::kTimelineCellDragType, contentView_->dragImageForItem(*slide),
          slide->timelineRect(), position, false);
}

void TimelineScrollView::startDraggingTextLayerItem(QPointF position, int index) {
  const SlideshowProjectPtr open = project();
  bDraggingHasPhoto_ = true;
  nDraggingItemIndex_ = index;
  // The text item leaves its layer here and is held by the content view while dragged, to be
  // appended again by placeDraggedTextItem.
  const SlideItemPtr item = open->textLayerArray().takeAt(index);
  contentView_->setItemBeingDragging(item);
  runDrag(DragKind::Text, views::kTimelineTextDragType, contentView_->dragImageForTextLayerItem(*item),
          item->timelineRect(), position, true);
}

void TimelineScrollView::startDraggingAudioLayerItem(QPointF position, int index) {
  const SlideshowProjectPtr open = project();
  bDraggingHasPhoto_ = true;
  nDraggingItemIndex_ = index;
  const MusicItemPtr item = open->audioLayerArray().takeAt(index);
  contentView_->setMusicItemBeingDragging(item);
  runDrag(DragKind::Audio, views::kTimelineAudioDragType, contentView_->dragImageForAudioLayerItem(*item),
          item->timelineRect(), position, true);
}

void TimelineScrollView::runDrag(DragKind kind, const char* type, const QPixmap& image, const QRectF& itemDocRect,
                                 QPointF position, bool layerItem) {
  // The picture sits over the item as drawn, 20 points lower (layer items'
  // frames are also 10 points taller), so the hot spot is the grab point's
  // offset from that frame.
  QRectF frame = contentView_->documentToView(itemDocRect).translated(contentView_->pos()).translated(0, 20);
  if (layerItem) frame.setHeight(frame.height() + 10);
  const QPoint hotSpot = (position - frame.topLeft()).toPoint();

  auto* data = new QMimeData;
  // The data carries only the type, with no bytes: the dragged item itself is held by this view
  // (draggingItem_ or the content view) until it is placed.
  data->setData(QString::fromLatin1(type), QByteArray());

  dragKind_ = kind;
  dragItemPlaced_ = false;
  if (kind == DragKind::Slide) {
    // The slide leaves the list for the drag; a playing show must not see
    // its list change, so playback stops first.
    if (MainObjectServices* main = mainObject()) main->stop();
    if (const SlideshowProjectPtr open = project()) draggingItem_ = open->slideshowArray().takeAt(nDraggingItemIndex_);
  }
  // exec blocks until the drag ends; a drop on this view runs its drop handlers inside it, so the
  // item may already be placed by the time it returns.
  const Qt::DropAction action = runDragSession(data, image, hotSpot);
  draggingSessionEnded(action);
  // Reset only after the session, because performDragOperation checks the kind to know which held
  // item may land.
  dragKind_ = DragKind::None;
}

Qt::DropAction TimelineScrollView::runDragSession(QMimeData* data, const QPixmap& image, QPoint hotSpot) {
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->setPixmap(image);
  drag->setHotSpot(hotSpot);
  const Qt::DropAction action = drag->exec(Qt::CopyAction);
  drag->deleteLater();
  return action;
}

void TimelineScrollView::draggingSessionEnded(Qt::DropAction operation) {
  Q_UNUSED(operation);
  // A drag dropped on the timeline has put its item back. Anywhere else
  // (outside every target, or on another target that took the drag but not
  // the item) the item goes back here, so it is never lost.
  if (!dragItemPlaced_) {
    switch (dragKind_) {
      case DragKind::Slide:
        // No slide stays selected while the slide goes back.
        if (MainObjectServices* main = mainObject()) main->setNCurrentSlideshowItemIndex(-1);
        placeDraggedSlide(true);
        break;
      case DragKind::Text:
        placeDraggedTextItem();
        break;
      case DragKind::Audio:
        placeDraggedAudioItem();
        break;
      case DragKind::None:
        break;
    }
  }
  updateScrollViewWithoutInsert();
}

void TimelineScrollView::placeDraggedSlide(bool selectAfter) {
  const SlideshowProjectPtr open = project();
  if (!open || !draggingItem_) return;
  QList<SlideItemPtr>& slides = open->slideshowArray();
  const int count = static_cast<int>(slides.size());
  // The index is the gap last shown by updateScrollView; kInsertAfterLast or any index past the
  // end appends. Example: four slides and index 50000 insert at 4.
  const int at = placementIndex(nInsertItemIndex_, count);
  slides.insert(at, draggingItem_);
  // After an append the stored index becomes the real position (4 rather than 50000), so the
  // selection set below names the slide.
  if (selectAfter && at == count) nInsertItemIndex_ = count;
  draggingItem_.reset();
  dragItemPlaced_ = true;
  // The new order is an edit like any other: it is saved at once.
  open->setBIsDirty(true);
  contentView_->update();
  MainObjectServices* main = mainObject();
  if (!main) return;
  // The controller owns the selection: a drop on the timeline tells it where
  // the slide went, and the moved slide is selected and shown.
  if (selectAfter)
    main->setNCurrentSlideshowItemIndex(nInsertItemIndex_);
  else
    main->slideMoved(at);
}

void TimelineScrollView::placeDraggedTextItem() {
  const SlideshowProjectPtr open = project();
  const SlideItemPtr item = contentView_->itemBeingDragging();
  if (!open || !item) return;
  item->setFSecStartTimePosition(
      layerStartSeconds(contentView_->fDraggingPosition(), dragTextDeltaX_, open->nTimelinePixelPerSecond()));
  open->textLayerArray().append(item);
  contentView_->setItemBeingDragging(nullptr);
  layerItemPlaced(*open);
  // Selected after layerItemPlaced, whose clearing would otherwise undo it.
  item->setBSelectedState(true);
}

void TimelineScrollView::placeDraggedAudioItem() {
  const SlideshowProjectPtr open = project();
  const MusicItemPtr item = contentView_->musicItemBeingDragging();
  if (!open || !item) return;
  item->setFStartPosition(
      layerStartSeconds(contentView_->fDraggingPosition(), dragTextDeltaX_, open->nTimelinePixelPerSecond()));
  open->audioLayerArray().append(item);
  contentView_->setMusicItemBeingDragging(nullptr);
  layerItemPlaced(*open);
  item->setBSelectedState(true);
}

void TimelineScrollView::layerItemPlaced(SlideshowProject& open) {
  dragItemPlaced_ = true;
  // The layer cursor goes away as soon as the item is placed.
  updateScrollViewWithoutInsert();
  // The placed item becomes the one selection across both layers (the
  // caller selects it after this).
  open.ClearAllAudioLayerSelectedState();
}

QByteArray TimelineScrollView::provideDataForType(const QString& mimeType) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // Types other than TIFF and PDF return no bytes.
  buffer.open(QIODevice::WriteOnly);
  if (mimeType == QLatin1String("image/tiff")) {
    if (blankImageView_) blankImageView_->pixmap().toImage().save(&buffer, "TIFF");
  } else if (mimeType == QLatin1String("application/pdf")) {
    // The writer and painter live only in this block, so the PDF is finished into the buffer
    // before the bytes are returned.
    QPdfWriter writer(&buffer);
    // One page the size of the view in points, no margins, with the whole view rendered on it.
    writer.setPageSize(QPageSize(size(), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    render(&painter);
  }
  return bytes;
}

// ---- Drop target -------------------------------------------------------------------

bool TimelineScrollView::hasPhotoInDragging(const QMimeData* data) const {
  if (!data) return false;
  for (const char* type : kTimelineTypes) {
    if (data->hasFormat(QString::fromLatin1(type))) return true;
  }
  MainObjectServices* main = mainObject();
  if (!main) return false;
  // Files count when a local file has a photo or video extension (case ignored); without a main
  // object no file counts.
  for (const QString& path : localPaths(data)) {
    const QString extension = QFileInfo(path).suffix().toLower();
    if (main->isPhotoFile(extension) || main->isVideoFile(extension)) return true;
  }
  return false;
}

void TimelineScrollView::updateScrollView(QPointF position, const QMimeData* data) {
  // The pointer in document coordinates, as every state below reads it.
  const float x = static_cast<float>(toDocument(position).x());
  if (data && data->hasFormat(QString::fromLatin1(views::kTimelineTextDragType))) {
    // States 3 and 2 draw a layer cursor at the pointer and leave the insert index as it was.
    contentView_->setNTimelineViewState(3);
    contentView_->setFDraggingPosition(x);
    contentView_->update();
    return;
  }
  if (data && data->hasFormat(QString::fromLatin1(views::kTimelineAudioDragType))) {
    contentView_->setNTimelineViewState(2);
    contentView_->setFDraggingPosition(x);
    contentView_->update();
    return;
  }
  QList<QRectF> rects;
  if (const SlideshowProjectPtr open = project()) {
    // Lay out first: a dragged slide has just left the list.
    open->updateTimelineItemsPosition();
    for (const SlideItemPtr& slide : open->slideshowArray()) rects << slide->timelineRect();
  }
  // Example: with no slides any x of at least half a cell width answers kInsertAfterLast, so files
  // dropped there are appended.
  nInsertItemIndex_ = insertIndexAt(x, rects, nTimelineCellWidth_);
  contentView_->setNTimelineViewState(1);
  contentView_->setNInsertPositionIndex(static_cast<quint64>(nInsertItemIndex_));
  contentView_->update();
}

void TimelineScrollView::updateScrollViewWithoutInsert() {
  contentView_->setNTimelineViewState(0);
  contentView_->update();
}

void TimelineScrollView::timerAutoscrollCallback() {
  QScrollBar* bar = horizontalScrollBar();
  // With a single step of 0 or 1 the view is not autoscrolled.
  if (bar->singleStep() == 1 || bar->singleStep() == 0) return;
  if (!bDragging_) return;
  // The step is computed from the last position the drag reported, so the view keeps moving while
  // the pointer rests near an edge.
  const int step = autoscrollStep(lastDragPosition_.x(), viewport()->width());
  if (step != 0) bar->setValue(bar->value() + step);
}

Qt::DropAction TimelineScrollView::draggingEntered(const QMimeData* data, QPointF position) {
  // Recorded on each entry for the drag that is coming in, whether it carries a timeline item or
  // photo and video files.
  bDraggingHasPhoto_ = hasPhotoInDragging(data);
  lastDragPosition_ = position;
  autoTimer_.start();
  bDragging_ = true;
  // Copy is answered for every drag let in; moving a slide is done by this view taking and
  // reinserting it, not by a move action.
  return Qt::CopyAction;
}

Qt::DropAction TimelineScrollView::draggingUpdated(const QMimeData* data, QPointF position) {
  lastDragPosition_ = position;
  updateScrollView(position, data);
  return Qt::CopyAction;
}

void TimelineScrollView::draggingExited() {
  autoTimer_.stop();
  bDragging_ = false;
  updateScrollViewWithoutInsert();
}

bool TimelineScrollView::performDragOperation(const QMimeData* data) {
  // True is returned for every drop, taken or not.
  if (!data) return true;
  if (data->hasFormat(QString::fromLatin1(views::kTimelineCellDragType))) {
    // Only the slide this view is dragging can land; a slide type from
    // anywhere else carries no slide.
    if (dragKind_ == DragKind::Slide) placeDraggedSlide(false);
    contentView_->update();
  } else if (data->hasFormat(QString::fromLatin1(views::kTimelineTextDragType))) {
    if (dragKind_ == DragKind::Text) placeDraggedTextItem();
  } else if (data->hasFormat(QString::fromLatin1(views::kTimelineAudioDragType))) {
    if (dragKind_ == DragKind::Audio) placeDraggedAudioItem();
  } else if (data->hasUrls()) {
    const QStringList paths = localPaths(data);
    if (dropDelegate_ && !paths.isEmpty()) dropDelegate_->AcceptFileDropped(paths, nInsertItemIndex_);
  }
  return true;
}

void TimelineScrollView::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  const bool offered = data && std::any_of(registeredTypes_.cbegin(), registeredTypes_.cend(),
                                           [data](const QString& type) { return data->hasFormat(type); });
  // Drags offering none of the registered types are refused here, and Qt sends no move or drop
  // events for a refused drag.
  if (!offered) return event->ignore();
  event->setDropAction(draggingEntered(event->mimeData(), event->position()));
  event->accept();
}

void TimelineScrollView::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(draggingUpdated(event->mimeData(), event->position()));
  event->accept();
}

void TimelineScrollView::dragLeaveEvent(QDragLeaveEvent* event) {
  draggingExited();
  event->accept();
}

void TimelineScrollView::dropEvent(QDropEvent* event) {
  // Placement runs before draggingExited, which sets the display state back to normal; the insert
  // index and pointer x it reads are kept.
  performDragOperation(event->mimeData());
  draggingExited();  // the drag is concluded: autoscroll off, no insert marker
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

}  // namespace tessaly
