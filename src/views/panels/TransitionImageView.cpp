#include "views/panels/TransitionImageView.h"

#include "controls/AWAttachedWindow.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/panels/TransitionSelectViewController.h"

#include <QEvent>
#include <QMouseEvent>

namespace tessaly {

using namespace views;

TransitionImageView::TransitionImageView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

TransitionImageView::~TransitionImageView() {
  if (attachedWindow_) {
    attachedWindow_->removeEventFilter(this);
    delete attachedWindow_;
  }
}

void TransitionImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
  const int index = indexTagSource_ ? indexTagSource_() : 0;
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyTimelineCellClicked), index, {}, this);
  // One pop-over at a time; a press while it is open only selects the slide.
  if (attachedWindow_) return;
  picker_ = new TransitionSelectViewController;
  // Above the icon, the arrow at the middle of its top edge.
  QWidget* host = window();
  const QPoint point = mapTo(host, QPoint(width() / 2, 0));
  attachedWindow_ = AWAttachedWindow::create(picker_, point, host, AWPositionTop, 0);
  attachedWindow_->installEventFilter(this);
  attachedWindow_->show();
  attachedWindow_->raise();
  attachedWindow_->activateWindow();
}

bool TransitionImageView::eventFilter(QObject* watched, QEvent* event) {
  // Losing the focus or Escape (a close request) ends the pop-over.
  if (watched == attachedWindow_ && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Close)) {
    closeAttachedWindow();
    if (QWidget* host = window()) {
      host->raise();
      host->activateWindow();
    }
  }
  return QLabel::eventFilter(watched, event);
}

void TransitionImageView::closeAttachedWindow() {
  if (!attachedWindow_) return;
  attachedWindow_->removeEventFilter(this);
  attachedWindow_->hide();
  // Later: the pop-over may be the object whose event is being handled.
  attachedWindow_->deleteLater();
  attachedWindow_ = nullptr;
}

}  // namespace tessaly
