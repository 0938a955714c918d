/*
 * A tool button that paints its colour as an inset rectangle and opens the colour dialog when
 * clicked; only valid colours are stored, and colorChanged goes out for dialog picks and for
 * setColor() with emitChange set.
 */
#include "views/panels/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionToolButton>

namespace tessaly {

ColorWell::ColorWell(QWidget* parent) : QToolButton(parent) {
  setMinimumSize(44, 24);
  connect(this, &QToolButton::clicked, this, &ColorWell::pickColor);
}

void ColorWell::setColor(const QColor& color, bool emitChange) {
  // The dialog returns an invalid colour when cancelled, so cancelling leaves the current colour
  // as it is.
  if (!color.isValid()) return;
  color_ = color;
  update();
  if (emitChange) emit colorChanged(color_);
}

void ColorWell::pickColor() {
  const QColor picked = QColorDialog::getColor(color_, this, QString(), QColorDialog::ShowAlphaChannel);
  if (picked.isValid()) setColor(picked, true);
}

void ColorWell::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  painter.setBrush(color_);
  painter.drawRect(rect().adjusted(5, 5, -6, -6));
}

}  // namespace tessaly
