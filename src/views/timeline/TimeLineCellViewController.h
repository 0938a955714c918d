#pragma once
// The cell-per-slide form of the timeline: each slide is a small widget of
// its own (form "TimeLineCellViewController") with its thumbnail, transition
// icon, selection flag and two buttons showing the photo and transition
// durations. The drawn timeline (TimelineScrollView) is the one the main
// window shows; these cells speak the same notifications:
//  - a click on the thumbnail or either background posts
//    "NOTIFY_TIMELINE_CELL_CLICKED" with the cell's index (-1 until set);
//  - either duration button posts "NOTIFY_SET_DURATION_BUTTON_CLICKED" with
//    no object and user information "ClickedSlideItem" (a SlideItemPtr).
// Drags over a cell are handed on to the timeline it names. Main thread.

#include "model/SlideItem.h"
#include "views/panels/TransitionImageView.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace tessaly {

class TimeLineCellViewController;
class TimelineDraggingDestination;

// The cell's root widget: draws nothing and hands drags to its timeline.
class TimelineCellView : public QWidget {
  Q_OBJECT
 public:
  explicit TimelineCellView(QWidget* parent = nullptr);
  TimelineDraggingDestination* timelineDraggingDest() const { return timelineDraggingDest_; }
  void setTimelineDraggingDest(TimelineDraggingDestination* dest, QWidget* destWidget);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QPointF toDest(QPointF position) const;
  TimelineDraggingDestination* timelineDraggingDest_ = nullptr;
  QPointer<QWidget> destWidget_;
};

// A picture of the cell (thumbnail, backgrounds) that reports clicks.
class PhotoIconView : public QLabel {
  Q_OBJECT
 public:
  explicit PhotoIconView(QWidget* parent = nullptr);
  TimeLineCellViewController* parentWnd() const { return parentWnd_; }
  void setParentWnd(TimeLineCellViewController* cell) { parentWnd_ = cell; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPointer<TimeLineCellViewController> parentWnd_;
};

class TimeLineCellViewController : public QObject {
  Q_OBJECT
 public:
  // Builds the cell's widgets (170 x 100), not yet set up.
  TimeLineCellViewController();
  ~TimeLineCellViewController() override;

  // The set-up made once the widgets exist: index -1, the pictures know
  // their cell, no child takes drags, the root hands drags to the timeline,
  // and the buttons show the slide's durations.
  void setUp();

  // The cell's root widget. Owned by the controller until it is placed in
  // a parent widget.
  TimelineCellView* view() const { return view_; }

  SlideItemPtr sItem() const { return sItem_; }
  void setSItem(SlideItemPtr item);
  int nIndexTag() const { return nIndexTag_; }
  void setNIndexTag(int index) { nIndexTag_ = index; }
  // The timeline drags are handed to (`destWidget` is its widget, for
  // positions). Not owned.
  void setTimelineDraggingDest(TimelineDraggingDestination* dest, QWidget* destWidget);

  PhotoIconView* photoThumbnailView() const { return photoThumbnailView_; }
  TransitionImageView* transitionIconView() const { return transitionIconView_; }
  QLabel* selectedFlagView() const { return selectedFlagView_; }
  QPushButton* photoDurationButton() const { return photoDurationButton_; }
  QPushButton* transitionDurationButton() const { return transitionDurationButton_; }
  PhotoIconView* photoBackgroundImageView() const { return photoBackgroundImageView_; }
  PhotoIconView* TransitionBackgroundImageView() const { return transitionBackgroundImageView_; }

  // Button titles "%0.1fs" of the slide's durations (kept when no slide is
  // set), always in white.
  void updateSlideItemInfo();
  // Either duration button.
  void SetDurationButtonClicked();
  // A picture of the cell as it shows now.
  QImage getDragSourceImage() const;

 private:
  QPointer<TimelineCellView> view_;
  SlideItemPtr sItem_;
  int nIndexTag_ = -1;
  PhotoIconView* photoThumbnailView_ = nullptr;
  TransitionImageView* transitionIconView_ = nullptr;
  QLabel* selectedFlagView_ = nullptr;
  QPushButton* photoDurationButton_ = nullptr;
  QPushButton* transitionDurationButton_ = nullptr;
  PhotoIconView* photoBackgroundImageView_ = nullptr;
  PhotoIconView* transitionBackgroundImageView_ = nullptr;
  TimelineDraggingDestination* timelineDraggingDest_ = nullptr;
  QPointer<QWidget> timelineDraggingDestWidget_;
};

// A picture of a widget as it shows now (transparent where it draws nothing).
QImage cacheImageOfView(const QWidget* view);
// A picture of `size` filled with the colour.
QImage swatchWithColor(const QColor& colour, const QSize& size);

}  // namespace tessaly
