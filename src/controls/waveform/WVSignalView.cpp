/*
 * Implements the base signal view: colours, the selection state, the sample-to-x mapping, and the
 * painting and mouse handling that subclasses inherit. paintEvent installs a y-flipping transform,
 * fills the background, draws the signal and selection only where the dirty area meets the signal
 * rectangle, then the outline. A press starts or adjusts a selection through wvSelectionForPress,
 * moves rebuild it from the stored anchor, and release drops an empty one. Every change goes
 * through setSelectedSampleRange, which repaints and signals. Because sampleTransform is virtual,
 * all x mapping follows a subclass's override.
 */
#include "controls/waveform/WVSignalView.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessaly {

WVSignalView::WVSignalView(QWidget* parent) : QWidget(parent) {
  foregroundColor_ = QColor(Qt::gray);
  // Read from the palette once; later palette changes do not reach these colours.
  backgroundColor_ = palette().color(QPalette::Base);
  selectedColor_ = palette().color(QPalette::Highlight);
  // The selected colour shadowed by half: halfway to black.
  selectedBorderColor_ = QColor::fromRgbF(selectedColor_.redF() / 2, selectedColor_.greenF() / 2,
                                          selectedColor_.blueF() / 2, selectedColor_.alphaF());
}

void WVSignalView::setForegroundColor(const QColor& color) {
  foregroundColor_ = color;
  update();
}

void WVSignalView::setBackgroundColor(const QColor& color) {
  backgroundColor_ = color;
  update();
}

void WVSignalView::setSelectedColor(const QColor& color) {
  selectedColor_ = color;
  update();
}

void WVSignalView::setSelectedBorderColor(const QColor& color) {
  selectedBorderColor_ = color;
  update();
}

void WVSignalView::setAllowsSelection(bool allows) {
  if (allows == allowsSelection_) return;
  allowsSelection_ = allows;
  // Any change, on or off, resets to the default range, the same value wvSelectionForRelease uses
  // for no selection.
  setSelectedSampleRange(ControlRange{});
}

void WVSignalView::setSelectedSampleRange(ControlRange range) {
  const ControlRange old = selectedSampleRange_;
  selectedSampleRange_ = range;
  // With no new rectangle to bound the repaint, the whole view is redrawn.
  if (range.isNotFound()) {
    update();
  } else {
    // Both the old and new rectangles are repainted, padded by 10 pixels and flipped from y-up
    // into widget coordinates.
    update(toWidget(rectForSampleSelection(old)).adjusted(-10, -10, 10, 10).toAlignedRect());
    update(toWidget(rectForSampleSelection(range)).adjusted(-10, -10, 10, 10).toAlignedRect());
  }
  // Setting the same range still schedules a repaint but emits nothing.
  if (!(old == range)) emit selectedSampleRangeChanged(range);
}

QTransform WVSignalView::sampleTransform() const {
  // yScale 1 maps values of plus or minus 0.5 to the top and bottom edges; with width 100 and
  // length 11, sample 5 lands at x 50.
  return wvSampleTransform(width(), height(), originalSampleDataLength_, 1.0);
}

double WVSignalView::sampleToXPoint(quint64 sample) const {
  return sampleTransform().map(QPointF(static_cast<double>(sample), 0)).x();
}

quint64 WVSignalView::xPointToSample(double x) const {
  bool invertible = false;
  const QTransform inverse = sampleTransform().inverted(&invertible);
  // A length below 2 gives an x scale of 0, so the transform is singular and every x maps to
  // sample 0.
  if (!invertible) return 0;
  const double sample = inverse.map(QPointF(x, 0)).x();
  // Points left of the view clamp to 0; others truncate, so x 14 at 10 pixels per sample gives
  // sample 1.
  return sample > 0 ? static_cast<quint64>(sample) : 0;
}

QRectF WVSignalView::rectForSampleSelection(ControlRange range) const {
  if (range.isNotFound()) return {};
  const QRectF signal = signalRect();
  const double x = sampleToXPoint(range.location);
  // Taking the difference of two mapped points cancels the translation, leaving only the x scale
  // times the length.
  const double w = sampleTransform().map(QPointF(static_cast<double>(range.length), 0)).x() -
                   sampleTransform().map(QPointF(0, 0)).x();
  return QRectF(x, signal.y(), w, signal.height());
}

QRectF WVSignalView::toWidget(const QRectF& r) const {
  // The flip is its own inverse, so the same formula converts in either direction.
  return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height());
}

void WVSignalView::drawBackground(QPainter& painter, const QRectF& dirty) { painter.fillRect(dirty, backgroundColor_); }

void WVSignalView::drawSelectionBox(QPainter& painter) {
  const QRectF box = selectionRect();
  if (box.isNull()) return;
  painter.save();
  // Darkens what lies beneath, as a "plus darker" fill would.
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  painter.fillRect(box, selectedColor_);
  painter.restore();
}

void WVSignalView::drawOutline(QPainter& painter) {
  painter.save();
  painter.setPen(QPen(palette().color(QPalette::Shadow), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  painter.restore();
}

void WVSignalView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(upwardsTransform());
  // The dirty rectangle arrives in widget coordinates and is flipped to match the painter's y-up
  // transform.
  const QRectF dirty = toWidget(QRectF(event->rect()));  // the flip is its own inverse
  drawBackground(painter, dirty);
  if (dirty.intersects(signalRect())) {
    drawSignalInRect(painter, dirty);
    drawSelectionBox(painter);
  }
  drawOutline(painter);
}

void WVSignalView::mousePressEvent(QMouseEvent* event) {
  // Presses with selection disabled, or with buttons other than the left one, go to QWidget.
  if (!allowsSelection_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const quint64 sample = xPointToSample(event->position().x());
  const WVSelection selection =
      wvSelectionForPress(selectedSampleRange_, sample, event->modifiers() & Qt::ShiftModifier);
  // Kept so later drags measure from the end that stays fixed.
  selectionAnchor_ = selection.anchor;
  setSelectedSampleRange(selection.range);
  dragging_ = true;
}

void WVSignalView::mouseMoveEvent(QMouseEvent* event) {
  if (!allowsSelection_ || !dragging_) return QWidget::mouseMoveEvent(event);
  // Clamping makes a drag past either edge stop at the first or last sample.
  const double x = std::clamp(event->position().x(), 0.0, static_cast<double>(width()));
  setSelectedSampleRange(wvSelectionForDrag(selectionAnchor_, xPointToSample(x)));
}

void WVSignalView::mouseReleaseEvent(QMouseEvent* event) {
  if (!allowsSelection_ || !dragging_) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  // A click without a drag leaves a zero-length range, which becomes no selection.
  setSelectedSampleRange(wvSelectionForRelease(selectedSampleRange_));
}

}  // namespace tessaly
