/*
 * Stores a button's title colour in the ButtonText role of its palette and reads it back, leaving
 * the rest of its look untouched.
 */
#include "controls/ButtonTextColor.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPalette>

namespace tessaly {

void setTextColor(QAbstractButton* button, const QColor& color) {
  if (!button) return;
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, color);
  button->setPalette(palette);
}

QColor textColor(const QAbstractButton* button) {
  if (!button || button->text().isEmpty()) return QGuiApplication::palette().color(QPalette::ButtonText);
  const QPalette& palette = button->palette();
  // Only a ButtonText brush set explicitly for the Active group counts as the title's own colour.
  if (!palette.isBrushSet(QPalette::Active, QPalette::ButtonText)) return {};
  return palette.color(QPalette::Active, QPalette::ButtonText);
}

}  // namespace tessaly
