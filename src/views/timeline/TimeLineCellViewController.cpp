/*
 * Builds and drives one slide cell of the timeline. The controller's constructor makes the root
 * TimelineCellView and its child widgets at fixed geometry. setUp must follow: it links the
 * pictures back to the controller, switches off drops and fills in the duration buttons. Clicks on
 * a PhotoIconView post the cell's index, the buttons post the slide item, and the root hands drag
 * events to a TimelineDraggingDestination with positions mapped into that destination's widget.
 * Two free helpers render a widget, or a plain colour, into an image.
 */
#include "views/timeline/TimeLineCellViewController.h"

#include "controls/ButtonTextColor.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/panels/TransitionImageView.h"
#include "views/timeline/TimelineDraggingDestination.h"
#include "views/timeline/TimelineImages.h"

#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace tessaly {

namespace {

// "%0.1fs" as the C library formats it (halves to even, as the timeline's
// labels do).
QString secondsTitle(float seconds) {
  char text[32];
  // snprintf cuts the text to fit the buffer and always terminates it. Example: 3.0f gives "3.0s".
  std::snprintf(text, sizeof text, "%0.1fs", static_cast<double>(seconds));
  return QString::fromLatin1(text);
}

}  // namespace

// ---- TimelineCellView ---------------------------------------------------------------

TimelineCellView::TimelineCellView(QWidget* parent) : QWidget(parent) {}

void TimelineCellView::setTimelineDraggingDest(TimelineDraggingDestination* dest, QWidget* destWidget) {
  timelineDraggingDest_ = dest;
  destWidget_ = destWidget;
}

QPointF TimelineCellView::toDest(QPointF position) const {
  // Without a destination widget, the cell's own coordinates are passed on unchanged.
  if (!destWidget_) return position;
  // Going through global coordinates works whatever the parent chain between the two widgets.
  return destWidget_->mapFromGlobal(mapToGlobal(position));
}

void TimelineCellView::dragEnterEvent(QDragEnterEvent* event) {
  // With no timeline set, the drag is ignored so it can go on elsewhere.
  if (!timelineDraggingDest_) return event->ignore();
  // The destination chooses the drop action, which sets the cursor the user sees.
  event->setDropAction(timelineDraggingDest_->draggingEntered(event->mimeData(), toDest(event->position())));
  event->accept();
}

void TimelineCellView::dragMoveEvent(QDragMoveEvent* event) {
  if (!timelineDraggingDest_) return event->ignore();
  event->setDropAction(timelineDraggingDest_->draggingUpdated(event->mimeData(), toDest(event->position())));
  event->accept();
}

void TimelineCellView::dragLeaveEvent(QDragLeaveEvent* event) {
  // Tells the timeline the drag has left, so it can clear whatever it showed for it.
  if (timelineDraggingDest_) timelineDraggingDest_->draggingExited();
  event->accept();
}

void TimelineCellView::dropEvent(QDropEvent* event) {
  if (!timelineDraggingDest_) return event->ignore();
  const bool done = timelineDraggingDest_->performDragOperation(event->mimeData());
  // A drop the timeline refuses is reported as IgnoreAction and left unaccepted, so the drag
  // source learns that it failed.
  event->setDropAction(done ? Qt::CopyAction : Qt::IgnoreAction);
  event->setAccepted(done);
}

// ---- PhotoIconView -------------------------------------------------------------------

PhotoIconView::PhotoIconView(QWidget* parent) : QLabel(parent) { setScaledContents(true); }

void PhotoIconView::mousePressEvent(QMouseEvent* event) {
  // The index is read at press time, so a renumbered cell reports its current index. It is -1 when
  // no controller is linked.
  QLabel::mousePressEvent(event);
  const int index = parentWnd_ ? parentWnd_->nIndexTag() : -1;
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, index, {}, this);
}

// ---- TimeLineCellViewController ------------------------------------------------------

TimeLineCellViewController::TimeLineCellViewController() {
  // The root has no parent yet; the destructor deletes it only while that is still so.
  view_ = new TimelineCellView;
  view_->setObjectName(QString::fromLatin1(views::kNibTimeLineCellViewController));
  view_->resize(170, 100);

  photoBackgroundImageView_ = new PhotoIconView(view_);
  photoBackgroundImageView_->setGeometry(0, 0, 100, 100);
  photoBackgroundImageView_->setPixmap(QPixmap::fromImage(timelineImage(views::kImagePhotoBkNormal)));
  photoThumbnailView_ = new PhotoIconView(view_);
  // The 60 x 60 thumbnail sits 20 points inside the 100 x 100 photo background. The transition
  // part starts at x 104, 4 points to its right.
  photoThumbnailView_->setGeometry(20, 20, 60, 60);
  transitionBackgroundImageView_ = new PhotoIconView(view_);
  transitionBackgroundImageView_->setGeometry(104, 20, 60, 60);
  transitionBackgroundImageView_->setPixmap(QPixmap::fromImage(timelineImage(views::kImageTransitionBkNormal)));
  // The transition icon opens the transition picker above itself, for the
  // slide this cell shows at the time of the press.
  transitionIconView_ = new TransitionImageView(view_);
  transitionIconView_->setNIndexTagSource(
      [cell = QPointer<TimeLineCellViewController>(this)] { return cell ? cell->nIndexTag() : -1; });
  transitionIconView_->setGeometry(114, 30, 40, 40);
  transitionIconView_->setScaledContents(true);
  transitionIconView_->setPixmap(QPixmap::fromImage(timelineImage(views::kImageDice)));
  selectedFlagView_ = new QLabel(view_);
  selectedFlagView_->setGeometry(4, 4, 12, 12);
  photoDurationButton_ = new QPushButton(view_);
  photoDurationButton_->setGeometry(0, 82, 100, 18);
  photoDurationButton_->setFlat(true);
  transitionDurationButton_ = new QPushButton(view_);
  transitionDurationButton_->setGeometry(104, 82, 60, 18);
  transitionDurationButton_->setFlat(true);
  // Both buttons share one slot that posts the same notification, so its receiver cannot tell
  // which button was pressed.
  connect(photoDurationButton_, &QPushButton::clicked, this, &TimeLineCellViewController::SetDurationButtonClicked);
  connect(transitionDurationButton_, &QPushButton::clicked, this,
          &TimeLineCellViewController::SetDurationButtonClicked);
}

TimeLineCellViewController::~TimeLineCellViewController() {
  // Once the root is placed in a parent, that parent deletes it along with its children.
  if (view_ && !view_->parentWidget()) delete view_.data();
}

void TimeLineCellViewController::setUp() {
  // setUp resets the index, so setNIndexTag must be called after setUp.
  nIndexTag_ = -1;
  photoThumbnailView_->setParentWnd(this);
  photoBackgroundImageView_->setParentWnd(this);
  transitionBackgroundImageView_->setParentWnd(this);
  // findChildren searches recursively, so every descendant stops taking drops, not only the direct
  // children.
  for (QWidget* child : view_->findChildren<QWidget*>()) child->setAcceptDrops(false);
  // Passes on a destination that was given before setUp, when the view may not yet have had it.
  view_->setTimelineDraggingDest(timelineDraggingDest_, timelineDraggingDestWidget_);
  // The cell itself takes no drops either: a drag over it reaches the
  // timeline behind it.
  view_->setAcceptDrops(false);
  updateSlideItemInfo();
}

void TimeLineCellViewController::setTimelineDraggingDest(TimelineDraggingDestination* dest, QWidget* destWidget) {
  timelineDraggingDest_ = dest;
  timelineDraggingDestWidget_ = destWidget;
  if (view_) view_->setTimelineDraggingDest(dest, destWidget);
}

void TimeLineCellViewController::setSItem(SlideItemPtr item) {
  sItem_ = std::move(item);
  updateSlideItemInfo();
}

void TimeLineCellViewController::updateSlideItemInfo() {
  if (sItem_) {
    // With no slide, the button titles keep their previous text.
    photoDurationButton_->setText(secondsTitle(sItem_->fSecPhotoDuration()));
    transitionDurationButton_->setText(secondsTitle(sItem_->fSecTransitionDuration()));
  }
  setTextColor(photoDurationButton_, Qt::white);
  setTextColor(transitionDurationButton_, Qt::white);
}

void TimeLineCellViewController::SetDurationButtonClicked() {
  // The slide item travels as a QVariant in the user information; the notification object is
  // empty.
  NotificationCenter::defaultCenter().post(views::kNotifySetDurationButtonClicked, QVariant(),
                                           {{views::kKeyClickedSlideItem, QVariant::fromValue(sItem_)}}, this);
}

QImage TimeLineCellViewController::getDragSourceImage() const { return cacheImageOfView(view_); }

QImage cacheImageOfView(const QWidget* view) {
  if (!view) return {};
  // Premultiplied ARGB filled with transparency, so the parts the widget does not paint stay
  // see-through.
  QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // render is non-const, hence the cast. DrawChildren without DrawWindowBackground leaves out the
  // widget's own background.
  const_cast<QWidget*>(view)->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QImage swatchWithColor(const QColor& colour, const QSize& size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

}  // namespace tessaly
