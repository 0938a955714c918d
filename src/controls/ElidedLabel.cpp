/*
 * Plain-text one-line QLabel that paints a right-elided copy of its text fitted to its contents
 * width, while text() keeps everything.
 */
#include "controls/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace tessaly {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

QString ElidedLabel::shownText() const {
  // Eliding is recomputed at every paint, so it follows resizes.
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                        foregroundRole());
}

}  // namespace tessaly
