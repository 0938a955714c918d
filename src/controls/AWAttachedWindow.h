#pragma once
// A borderless pop-over: a rounded, translucent bubble that holds one view
// and points with a triangular arrow at a point of another window (or of the
// screen). Where no compositor draws transparency the bubble cuts itself out
// with a window mask.
//
// While it has the focus the bubble keeps its keys: the window it is attached
// to never sees them as shortcuts (arrow keys, Space, Delete and the like go
// to the bubble's own controls). Only command chords (Control, Alt or Meta
// with a key that is not for moving or editing) still reach the menus.
// Escape closes the bubble (a close request, which an owner may take over).
//
// Lengths are points. Main thread only.

#include "controls/AWAttachedWindowGeometry.h"

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace tessaly {

class AWAttachedWindow : public QWidget {
  Q_OBJECT

 public:
  // nullptr when `view` is nullptr. `point` is in `window`'s coordinates, or
  // in global screen coordinates when `window` is nullptr. The bubble becomes
  // a tool window of `window` (kept above it, gone with it) and takes `view`
  // as its child. AWPositionAutomatic picks the side once, here. The caller
  // shows the window.
  static AWAttachedWindow* create(QWidget* view, QPoint point, QWidget* window = nullptr,
                                  int side = AWPositionAutomatic, float distance = 0);
  ~AWAttachedWindow() override;

  QWidget* view() const { return view_; }
  QWidget* attachedWindow() const { return window_; }
  QPoint point() const { return point_; }
  int side() const { return side_; }
  float distance() const { return distance_; }
  // Moves the arrow's tip (and the bubble) to `point` on `side`.
  void setPoint(QPoint point, int side);
  // Keeps the bubble inside `bounds` (screen coordinates) by moving it to
  // another placement beside the same point (awSideInside); false, and the
  // bubble left where it is, when no placement fits.
  bool placeInside(const QRect& bounds);

  QBrush windowBackgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QBrush& color);
  // A non-null image becomes the bubble's fill pattern; a null one is ignored.
  void setBackgroundImage(const QImage& image);
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& color);

  float borderWidth() const { return borderWidth_; }
  void setBorderWidth(float width);  // never more than the view margin
  float viewMargin() const { return viewMargin_; }
  void setViewMargin(float margin);  // never negative
  float arrowBaseWidth() const { return arrowBaseWidth_; }
  void setArrowBaseWidth(float width);
  float arrowHeight() const { return arrowHeight_; }
  void setArrowHeight(float height);
  float cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(float radius);
  // These two flags are set and read as floats: non-zero is on, and a stored
  // value is the float truncated toward zero.
  float hasArrow() const { return hasArrow_; }
  void setHasArrow(float hasArrow);
  float drawsRoundCornerBesideArrow() const { return drawsRoundCornerBesideArrow_; }
  void setDrawsRoundCornerBesideArrow(float draws);

  // The bubble's outline in this widget's coordinates.
  QPainterPath backgroundPath() const { return path_; }
  // True when the bubble is cut out by a window mask (no compositor).
  bool usesWindowMask() const { return usesMask_; }

  // Whether a key pressed while the bubble has the focus stays in it rather
  // than trigger a shortcut of the window it is attached to.
  static bool keepsKey(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  AWAttachedWindow(QWidget* view, QPoint point, QWidget* window, int side, float distance);
  AWBubbleStyle style() const;
  QPointF screenPoint() const;  // the point on the screen, y upwards
  void redisplay();
  void updateGeometryForPoint();
  void updateBackground();

  QPointer<QWidget> view_;
  QPointer<QWidget> window_;
  QPoint point_;
  int side_;
  float distance_;
  QRectF viewFrame_;  // window coordinates, y upwards
  QBrush backgroundColor_;
  QColor borderColor_ = Qt::white;
  float borderWidth_ = 2;
  float viewMargin_ = 2;
  float arrowBaseWidth_ = 20;
  float arrowHeight_ = 16;
  float hasArrow_ = 1;
  float cornerRadius_ = 8;
  float drawsRoundCornerBesideArrow_ = 1;
  bool resizing_ = false;
  bool usesMask_ = false;
  QPainterPath path_;
};

}  // namespace tessaly
