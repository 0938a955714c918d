#pragma once
// The transition icon of a slide cell on the cell-per-slide timeline. A press
// selects the cell's slide ("NOTIFY_TIMELINE_CELL_CLICKED" with the slide
// index) and opens a transition picker in a pop-over above the icon; the
// pop-over closes when it stops being the active window, and the icon's
// window becomes active again.
//
// Main thread only.

#include "controls/AWAttachedWindow.h"
#include "views/panels/TransitionSelectViewController.h"

#include <QLabel>
#include <QPointer>

#include <functional>

namespace tessaly {


class TransitionImageView : public QLabel {
  Q_OBJECT

 public:
  explicit TransitionImageView(QWidget* parent = nullptr);
  ~TransitionImageView() override;

  // The slide index of the cell this icon belongs to, asked at each press
  // (the cell's index changes as slides move). Without one the press posts 0.
  using IndexTagSource = std::function<int()>;
  void setNIndexTagSource(IndexTagSource source) { indexTagSource_ = std::move(source); }

  // The open pop-over, or nullptr.
  AWAttachedWindow* attachedWindow() const { return attachedWindow_; }
  TransitionSelectViewController* picker() const { return picker_; }

  // Closes the pop-over (as when it resigns being the active window).
  void closeAttachedWindow();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IndexTagSource indexTagSource_;
  QPointer<AWAttachedWindow> attachedWindow_;
  QPointer<TransitionSelectViewController> picker_;
};

}  // namespace tessaly
