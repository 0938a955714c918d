/*
 * Lays text out into lines once, in the constructor, and keeps each line's baseline origin in y-up
 * frame coordinates; usedSize and measureFrame read those stored lines, and draw turns each origin
 * back into a y-down top edge and paints the layout line of the same index. A line that would fall
 * below the frame's bottom is created by the layout but never stored, so it is neither measured
 * nor drawn.
 */
#include "platform/image/TextFrame.h"

#include <QTextOption>

#include <cmath>

namespace tessaly {

TextFrame::TextFrame(const QString& text, const QFont& font, QSizeF size, bool centred)
    : size_(size) {
  QString prepared = text;
  // Line feeds end lines; the layout engine wants them as line separators.
  prepared.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  // The "\r\n" pair is replaced first; done after the lone '\n' and '\r', it would become two
  // separators and an extra empty line.
  prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
  prepared.replace(QLatin1Char('\r'), QChar::LineSeparator);
  layout_ = std::make_unique<QTextLayout>(prepared, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(Qt::AlignLeft);
  layout_->setTextOption(option);
  layout_->setCacheEnabled(true);

  if (prepared.isEmpty()) return;  // no text, no lines

  // With height 100 and lines of ascent 12, descent 4, leading 2: the first baseline is 100 - 0 -
  // 12 = 88, the second 88 - 6 - 12 = 70.
  qreal baseline = size.height();  // y up; lowered before each line by its ascent
  qreal previousDrop = 0;          // descent + leading of the line above
  layout_->beginLayout();
  for (;;) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    // A zero or negative frame width is raised to 1, so the layout still gets a positive width to
    // break at.
    line.setLineWidth(std::max<qreal>(size.width(), 1.0));
    line.setPosition(QPointF(0, 0));
    Line l;
    l.ascent = line.ascent();
    l.descent = line.descent();
    l.leading = line.leading();
    l.width = line.naturalTextWidth();
    const qreal y = baseline - previousDrop - l.ascent;
    // The first line whose descent would pass the frame's bottom ends the loop; the lines after it
    // are not tried.
    if (y - l.descent < 0) break;  // no room left in the frame
    // A centred line wider than the frame gets a negative x.
    l.origin = QPointF(centred ? (size.width() - l.width) * 0.5 : 0.0, y);
    lines_.push_back(l);
    baseline = y;
    previousDrop = l.descent + l.leading;
  }
  layout_->endLayout();
}

TextFrame::~TextFrame() = default;

QSizeF TextFrame::usedSize() const {
  if (lines_.empty()) return {0, 0};
  qreal width = 0;
  for (const Line& l : lines_) width = std::max(width, l.width);
  const Line& last = lines_.back();
  // For a last baseline at 70 with descent 4 in a frame 100 high: 100 - (70 - 4) = 34.
  return {width, size_.height() - (last.origin.y() - last.descent)};
}

void TextFrame::draw(QPainter& painter, QPointF framePosition) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    const QTextLine line = layout_->lineAt(int(i));
    // The layout draws a line from its top edge: baseline minus ascent.
    const QPointF top(framePosition.x() + l.origin.x(),
                      framePosition.y() + (size_.height() - l.origin.y()) - l.ascent);
    line.draw(&painter, top);
  }
}

QSizeF TextFrame::measureFrame(const TextFrame& frame) {
  if (frame.lines_.empty()) return {0, 0};
  qreal width = 0;
  for (const Line& l : frame.lines_) width = std::max(width, l.width);
  const Line& last = frame.lines_.back();
  const qreal height = frame.size_.height() - last.origin.y() + last.descent;
  return {std::ceil(width), std::ceil(height)};
}

QSizeF TextFrame::sizeWithAttributes(const QString& text, const QFont& font, qreal width) {
  // The 9999 height leaves room for many lines, so the measure is mostly set by the width.
  const TextFrame frame(text, font, QSizeF(width, 9999.0), false);
  return measureFrame(frame);
}

}  // namespace tessaly
