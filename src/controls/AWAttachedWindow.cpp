/*
 * Places, shapes and paints the pop-over bubble. The geometry helpers work with y pointing
 * upwards, so the screen point and the screen and parent frames are mirrored before each call and
 * the results mirrored back into Qt coordinates. A change of point, side, size or style runs
 * updateGeometryForPoint (window and view rectangles) and then updateBackground (outline, mask,
 * repaint); resizing_ keeps the resize events that setGeometry raises from laying out a second
 * time. The style setters clamp through the aw* limit functions and chain: margin resets the
 * corner radius, which resets the arrow base width, which redisplays.
 */
#include "controls/AWAttachedWindow.h"

#include "controls/MovingKeys.h"
#include "platform/desktop/DesktopCompositing.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QScreen>

#include <cmath>

namespace tessaly {

namespace {

// Screen rectangles flipped to y upwards (mirrored about y = 0: only
// differences of y matter to the placement rules).
QRectF upwardRect(const QRect& r) { return QRectF(r.x(), -(r.y() + r.height()), r.width(), r.height()); }

// Truncation toward zero: 0.7 stores 0 (off), -1.5 stores -1 (on).
float truncated(float value) { return std::trunc(value); }

}  // namespace

AWAttachedWindow* AWAttachedWindow::create(QWidget* view, QPoint point, QWidget* window, int side, float distance) {
  if (!view) return nullptr;
  return new AWAttachedWindow(view, point, window, side, distance);
}

// The parent is the attached window's top-level window, so the Qt::Tool bubble stays above it and
// is deleted with it; without a window the bubble has no parent.
AWAttachedWindow::AWAttachedWindow(QWidget* view, QPoint point, QWidget* window, int side, float distance)
    : QWidget(window ? window->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint),
      view_(view),
      window_(window),
      point_(point),
      side_(side),
      distance_(distance),
      backgroundColor_(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.98f)) {
  resize(view->size());
  // Without a compositor translucency cannot show, so a mask cuts out the outline instead.
  usesMask_ = !desktopCompositesWindows();
  if (!usesMask_) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);

  if (side_ == AWPositionAutomatic) {
    // The side is picked once, from the available screen area and the parent's frame, both
    // mirrored to y upwards.
    const QScreen* screen = window_ && window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QRectF visible = screen ? upwardRect(screen->availableGeometry()) : QRectF();
    std::optional<QRectF> parentFrame;
    if (window_) parentFrame = upwardRect(window_->window()->frameGeometry());
    side_ = awBestSide(view->size(), screenPoint(), distance_, visible, parentFrame, style());
  }
  // The view becomes the bubble's child, so Qt deletes it with the bubble.
  view->setParent(this);
  view->show();
  resizing_ = true;  // our own first resize must not lay out twice
  updateGeometryForPoint();
  updateBackground();
  resizing_ = false;
}

AWAttachedWindow::~AWAttachedWindow() = default;

AWBubbleStyle AWAttachedWindow::style() const {
  AWBubbleStyle s;
  s.viewMargin = viewMargin_;
  s.borderWidth = borderWidth_;
  s.arrowBaseWidth = arrowBaseWidth_;
  s.arrowHeight = arrowHeight_;
  s.cornerRadius = cornerRadius_;
  s.hasArrow = hasArrow_ != 0;
  s.drawsRoundCornerBesideArrow = drawsRoundCornerBesideArrow_ != 0;
  return s;
}

QPointF AWAttachedWindow::screenPoint() const {
  const QPoint global = window_ ? window_->mapToGlobal(point_) : point_;
  return QPointF(global.x(), -global.y());
}

void AWAttachedWindow::updateGeometryForPoint() {
  if (!view_) return;
  const AWWindowGeometry g = awWindowGeometry(view_->size(), screenPoint(), side_, distance_, style());
  const double w = g.windowSize.width();
  const double h = g.windowSize.height();
  // The origin is the bottom-left in y-up space; Qt's top is -(y + h). Example: origin y = -300, h
  // = 100 gives top 200.
  setGeometry(QRect(qRound(g.windowOrigin.x()), qRound(-(g.windowOrigin.y() + h)), qRound(w), qRound(h)));
  viewFrame_ = g.viewFrame;
  // The view frame is y-up within the window; h = 100, frame y = 10, height 80 gives widget top
  // 10.
  view_->setGeometry(QRect(qRound(viewFrame_.x()), qRound(h - (viewFrame_.y() + viewFrame_.height())),
                           qRound(viewFrame_.width()), qRound(viewFrame_.height())));
}

void AWAttachedWindow::updateBackground() {
  // The outline is worked out with y upwards, then mirrored into the widget.
  const QTransform toWidget(1, 0, 0, -1, 0, height());
  path_ = toWidget.map(awBackgroundPath(viewFrame_, side_, style()));
  // The mask is the outline's polygon rounded to whole pixels.
  if (usesMask_) setMask(QRegion(path_.toFillPolygon().toPolygon()));
  update();
}

void AWAttachedWindow::redisplay() {
  // setGeometry inside updateGeometryForPoint can raise another resizeEvent; the flag stops that
  // nested call.
  if (resizing_) return;
  resizing_ = true;
  // Repaints are held off until the geometry and the outline agree.
  setUpdatesEnabled(false);
  updateGeometryForPoint();
  updateBackground();
  setUpdatesEnabled(true);
  resizing_ = false;
}

void AWAttachedWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  redisplay();
}

bool AWAttachedWindow::keepsKey(int key, Qt::KeyboardModifiers modifiers) {
  // A key with no Control, Alt or Meta, Shift included, always stays in the bubble.
  if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return true;
  // Chords of the moving and editing keys belong to the bubble's controls
  // too (Control+Home in a list, Control+Left in a field).
  if (isMovingKey(key)) return true;
  switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Space:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return true;
    default:
      return false;
  }
}

bool AWAttachedWindow::event(QEvent* event) {
  // Shortcuts are looked up before the key reaches the focused control, and
  // a tool window counts as part of the window it belongs to: accepting the
  // override here (no control inside took it) keeps the key in the bubble.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (keepsKey(key->key(), key->modifiers())) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void AWAttachedWindow::keyPressEvent(QKeyEvent* event) {
  // Only Escape with no modifier other than keypad closes; close() goes through a close event.
  if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
    event->accept();
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AWAttachedWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Source mode clears every pixel to transparent, so with a compositor the area outside the
  // outline shows through.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The clip keeps fill and stroke inside the outline.
  painter.setClipPath(path_);
  painter.fillPath(path_, backgroundColor_);
  if (borderWidth_ > 0) {
    // Half of the doubled stroke falls outside the clip, leaving a border
    // borderWidth wide inside the outline.
    QPen pen(borderColor_, 2.0 * borderWidth_);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path_, pen);
  }
}

void AWAttachedWindow::setPoint(QPoint point, int side) {
  point_ = point;
  side_ = side;
  setUpdatesEnabled(false);
  resizing_ = true;
  updateGeometryForPoint();
  updateBackground();
  resizing_ = false;
  setUpdatesEnabled(true);
}

bool AWAttachedWindow::placeInside(const QRect& bounds) {
  // No view or empty bounds: nothing to place, false.
  if (!view_ || bounds.isEmpty()) return false;
  const std::optional<int> side = awSideInside(view_->size(), screenPoint(), side_, distance_, upwardRect(bounds), style());
  if (!side) return false;
  // The bubble only moves when awSideInside chose another side.
  if (*side != side_) setPoint(point_, *side);
  return true;
}

void AWAttachedWindow::setBackgroundColor(const QBrush& color) {
  if (color == backgroundColor_) return;
  backgroundColor_ = color;
  updateBackground();
}

void AWAttachedWindow::setBackgroundImage(const QImage& image) {
  if (image.isNull()) return;
  setBackgroundColor(QBrush(image));
}

void AWAttachedWindow::setBorderColor(const QColor& color) {
  if (color == borderColor_) return;
  borderColor_ = color;
  updateBackground();
}

void AWAttachedWindow::setBorderWidth(float width) {
  if (width == borderWidth_) return;
  // The new width is clamped to the current view margin.
  borderWidth_ = static_cast<float>(awLimitBorderWidth(width, viewMargin_));
  updateBackground();
}

void AWAttachedWindow::setViewMargin(float margin) {
  if (margin == viewMargin_) return;
  viewMargin_ = static_cast<float>(awLimitViewMargin(margin));
  // Re-limiting the corner radius against the new margin then re-limits the arrow base and
  // redisplays.
  setCornerRadius(cornerRadius_);
}

void AWAttachedWindow::setArrowBaseWidth(float width) {
  const QSizeF viewSize = view_ ? QSizeF(view_->size()) : QSizeF();
  arrowBaseWidth_ = static_cast<float>(awLimitArrowBaseWidth(width, viewSize, style()));
  redisplay();
}

void AWAttachedWindow::setArrowHeight(float height) {
  if (height == arrowHeight_) return;
  arrowHeight_ = height;
  redisplay();
}

void AWAttachedWindow::setCornerRadius(float radius) {
  const QSizeF viewSize = view_ ? QSizeF(view_->size()) : QSizeF();
  cornerRadius_ = static_cast<float>(awLimitCornerRadius(radius, viewSize, style()));
  setArrowBaseWidth(arrowBaseWidth_);
}

void AWAttachedWindow::setHasArrow(float hasArrow) {
  // Only the outline changes here; the window geometry is left as it is.
  const float value = truncated(hasArrow);
  if (value == hasArrow_) return;
  hasArrow_ = value;
  updateBackground();
}

void AWAttachedWindow::setDrawsRoundCornerBesideArrow(float draws) {
  const float value = truncated(draws);
  if (value == drawsRoundCornerBesideArrow_) return;
  drawsRoundCornerBesideArrow_ = value;
  redisplay();
}

}  // namespace tessaly
