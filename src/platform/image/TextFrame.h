#pragma once
// Text laid out in a rectangular frame the way the original platform's text
// frames work, so that captions and measured text land where projects made
// there expect: lines break at word boundaries (inside a word only when it
// is wider than the frame) and at line feeds, fill the frame from its top,
// and stop at the first line that no longer fits in the frame's height.
//
// Coordinates are those of the frame: origin at its bottom-left corner, y
// pointing up. A line's origin is the left end of its baseline; line n + 1
// sits below line n by (descent + leading of line n) + ascent of line n + 1.
//
// Any thread (needs a QGuiApplication to exist).

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace tessaly {

class TextFrame {
 public:
  struct Line {
    QPointF origin;      // frame coordinates, y up
    qreal width = 0;     // typographic width, trailing spaces excluded
    qreal ascent = 0, descent = 0, leading = 0;
  };

  // Lays text out in a frame of size; centred lines are placed in the middle
  // of the frame's width, the others at its left edge.
  TextFrame(const QString& text, const QFont& font, QSizeF size, bool centred);
  ~TextFrame();
  TextFrame(const TextFrame&) = delete;
  TextFrame& operator=(const TextFrame&) = delete;

  QSizeF size() const { return size_; }
  const std::vector<Line>& lines() const { return lines_; }

  // The size the text needs: the widest line's width and the height from
  // the frame's top to the last line's descent. (0, 0) without lines.
  QSizeF usedSize() const;

  // Draws the lines with the painter's current pen; framePosition is where
  // the frame's top-left corner is in painter coordinates (y down).
  void draw(QPainter& painter, QPointF framePosition) const;

  // The size text needs in a column width pixels wide: a frame of
  // (width, 9999) with left-aligned lines, measured as measureFrame does.
  static QSizeF sizeWithAttributes(const QString& text, const QFont& font, qreal width);

  // The measured size of a frame: the largest line width, and the height
  // from the frame's top to the last line's origin minus its descent, both
  // raised to whole units; (0, 0) without lines.
  static QSizeF measureFrame(const TextFrame& frame);

 private:
  QSizeF size_;
  std::unique_ptr<QTextLayout> layout_;
  std::vector<Line> lines_;
};

}  // namespace tessaly
