/*
 * Pure arithmetic shared by the timeline's drawing and drag handling: half-open hit tests, the
 * drop insert index and the autoscroll step from a pointer position, the fixed offsets of a cell's
 * parts, the label texts, the insert-gap layout and the layer-item outlines. None of it keeps
 * state; each function works only on the rectangles and numbers it is given, in document
 * coordinates unless it flips them.
 */
#include "views/timeline/TimelineGeometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessaly::TimelineGeometry {

bool pointInRect(QPointF p, const QRectF& r) {
  return p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() &&
         p.y() < r.top() + r.height();
}

int firstHit(const QList<QRectF>& rects, QPointF p) {
  for (qsizetype i = 0; i < rects.size(); ++i) {
    if (pointInRect(p, rects[i])) return static_cast<int>(i);
  }
  return -1;
}

int insertIndexAt(double x, const QList<QRectF>& cellRects, int cellWidth) {
  // With 170-wide cells the test is 85 > x, so x = 50 inserts before the first slide without any
  // cell being hit.
  if (cellWidth / 2 > x) return 0;
  const int hit = firstHit(cellRects, QPointF(x, kInsertProbeY));
  if (hit < 0) return kInsertAfterLast;
  // A drop goes into the gap nearest the pointer: past a cell's middle it
  // lands after that cell (after the last one: appended).
  if (x < cellRects[hit].center().x()) return hit;
  return hit + 1 < cellRects.size() ? hit + 1 : kInsertAfterLast;
}

int placementIndex(int index, int count) { return index >= 0 && index < count ? index : count; }

int autoscrollStep(double x, double width) {
  if (!(x < width / 4 || x > 3 * width / 4)) return 0;
  // Example in a view 400 wide: x = 20 is 180 points from the centre, a step of -36; x = 390 gives
  // +38.
  const long distance = std::labs(static_cast<long>(std::trunc(width / 2 - x)));
  const int step = static_cast<int>(distance / 5);
  return x > width / 2 ? step : -step;
}

float layerStartSeconds(float draggingPosition, float grabDelta, int pixelsPerSecond) {
  if (pixelsPerSecond <= 0) return 0.0f;
  // Example: pointer at 250, grabbed 50 right of the left edge, 20 points per second: the item
  // starts at 10 s.
  return (draggingPosition - grabDelta) / static_cast<float>(pixelsPerSecond);
}

// The C library's formatting, which rounds halves to even as the labels
// always have; Qt's own formatting rounds them up.
QString photoDurationText(float seconds) {
  char text[64];
  if (seconds < 60) {
    // A width of 2 is narrower than any one-decimal number, so the zero flag never pads.
    std::snprintf(text, sizeof text, "%02.1fs", static_cast<double>(seconds));
  } else {
    // Example: 75.5 s is 1 whole minute with 15.5 left, "1m15.5s".
    const unsigned long minutes = static_cast<unsigned long>(std::trunc(seconds)) / 60;
    std::snprintf(text, sizeof text, "%lum%02.1fs", minutes, seconds - 60.0 * static_cast<double>(minutes));
  }
  return QString::fromLatin1(text);
}

QString transitionDurationText(float seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%02.1fs", static_cast<double>(seconds));
  return QString::fromLatin1(text);
}

CellParts cellParts(const QRectF& r) {
  CellParts parts;
  // Example: r = (0, 0, 170, 200) gives box (0, 0, 100, 200), thumb (20, 20, 60, 160), transition
  // box (104, 20, 60, 60) and icon (114, 30, 40, 40).
  parts.box = QRectF(r.x(), r.y(), 100, r.height());
  parts.thumb = parts.box.adjusted(20, 20, -20, -20);
  parts.transitionBox = QRectF(parts.box.x() + parts.box.width() + 4, parts.box.y() + 20, 60, 60);
  parts.transitionIcon = parts.transitionBox.adjusted(10, 10, -10, -10);
  return parts;
}

QRectF labelRect(const QRectF& rect, bool afterInsert) {
  return afterInsert ? rect.translated(kCellWidth, 0) : rect;
}

QRectF rulerInner(const QRectF& r) { return r.adjusted(3, 3, -3, -3); }

QList<QRectF> rulerTiles(const QRectF& r) {
  const QRectF inner = rulerInner(r);
  const QRectF tile = inner.width() > 80 ? QRectF(inner.x(), inner.y(), 100, inner.height()).adjusted(20, 20, -20, -20)
                                         : inner.adjusted(4, 20, -4, -20);
  QList<QRectF> tiles;
  // A tile of no width would never advance; such a cell shows no thumbnail.
  if (!(tile.width() > 0)) return tiles;
  double tx = tile.x();
  do {
    tiles.append(QRectF(tx, tile.y(), tile.width(), tile.height()));
    tx += tile.width();
  } while (tx + tile.width() + 20 <= tile.x() + r.width());
  return tiles;
}

InsertGapLayout insertGapLayout(const QList<QRectF>& cellRects, quint64 insertIndex) {
  InsertGapLayout layout;
  double gapX = 0;
  for (qsizetype i = 0; i < cellRects.size(); ++i) {
    const QRectF& r = cellRects[i];
    // An insertIndex at or past the count, such as kInsertAfterLast, moves no cell and puts the
    // marker after all of them; index 2 with 170-wide cells puts it at x 340.
    if (static_cast<quint64>(i) < insertIndex) {
      layout.rects.append(r);
      layout.afterInsert.append(false);
      gapX += r.width();
    } else {
      layout.rects.append(r.translated(kCellWidth, 0));
      layout.afterInsert.append(true);
    }
  }
  layout.marker = QRectF(gapX, 70, 100, 100);
  return layout;
}

QPolygonF textLayerOutline(const QRectF& r, double a) {
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  // The pointer's tip lies a below the bottom edge at x + 2a, its base running from x + a to x +
  // 3a.
  return QPolygonF({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x + 3 * a, y}, {x + 2 * a, y - a}, {x + a, y}});
}

QPolygonF audioLayerOutline(const QRectF& r, double a) {
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  return QPolygonF(
      {{x, y}, {x, y + h}, {x + a, y + h}, {x + 2 * a, y + h + a}, {x + 3 * a, y + h}, {x + w, y + h}, {x + w, y}});
}

QRectF layerCursorRect(float draggingPosition, float grabDelta, double itemWidth, double y) {
  return QRectF(draggingPosition - grabDelta, y, itemWidth, 20);
}

QRectF flipRect(const QRectF& r, double height) {
  return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height());
}

QPointF flipPoint(QPointF p, double height) { return QPointF(p.x(), height - p.y()); }

}  // namespace tessaly::TimelineGeometry
