#pragma once
// The timeline's arithmetic as plain functions: hit tests, the drop's insert
// index, the autoscroll step, where each part of a slide cell and of a layer
// item is drawn, the duration labels, and the flip between the document's
// coordinates and the widget's.
//
// Document coordinates are the ones the project lays its timeline out in
// (SlideshowProject::updateTimelineItemsPosition): points, origin at the
// bottom left of the timeline's content view, y growing upwards. Widgets
// have y growing downwards; flipRect/flipPoint convert between the two for a
// view of the given height. Rectangles contain their left and bottom edges
// and not their right and top ones, so neighbouring cells never both hit.

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

namespace tessaly::TimelineGeometry {

// The insert index meaning "after the last slide".
inline constexpr int kInsertAfterLast = 50000;
// The fixed cell layout: a cell is 170 points wide (photo part 100,
// transition part 70).
inline constexpr int kCellWidth = 170;
// Height of the point at which a drop looks for the cell under the pointer.
inline constexpr double kInsertProbeY = 80.0;

bool pointInRect(QPointF p, const QRectF& r);

// The index of the first rectangle holding p, or -1.
int firstHit(const QList<QRectF>& rects, QPointF p);

// The slide index a drop at document x inserts at: 0 left of half a cell
// width (integer halving); else, for the first cell holding (x, 80), that
// cell's index left of its middle and the next index from its middle on
// (kInsertAfterLast after the last cell); else kInsertAfterLast.
int insertIndexAt(double x, const QList<QRectF>& cellRects, int cellWidth);

// Where an item put back into a list of `count` items goes: `index` when it
// lies in 0..count-1, else the end (count).
int placementIndex(int index, int count);

// Autoscroll: the signed number of points a tick moves the view for a
// pointer at x in a view `width` wide; 0 in the middle half. A fifth of the
// pointer's whole-point distance from the centre, towards the pointer.
int autoscrollStep(double x, double width);

// Start (seconds) of a layer item dropped with the pointer at
// `draggingPosition` when it was grabbed `grabDelta` points right of its left
// edge. A timeline without a scale (pixelsPerSecond <= 0) answers 0.
float layerStartSeconds(float draggingPosition, float grabDelta, int pixelsPerSecond);

// "%02.1fs" below a minute, else "%lum%02.1fs" (whole minutes, then the
// rest); transitions always use the seconds form.
QString photoDurationText(float seconds);
QString transitionDurationText(float seconds);

// The parts of one slide cell drawn in cell style into r (document
// coordinates).
struct CellParts {
  QRectF box;             // the slide's box: r at width 100
  QRectF thumb;           // the thumbnail: box inset by 20
  QRectF transitionBox;   // (box right + 4, box.y + 20, 60, 60)
  QRectF transitionIcon;  // transitionBox inset by 10
};
CellParts cellParts(const QRectF& r);

// The cell's label rectangles moved right by a cell when drawn after the
// insert gap.
QRectF labelRect(const QRectF& rect, bool afterInsert);

// Ruler style: the cell's inner rectangle (r inset by 3) and the thumbnail
// tiles repeated across it. A cell too narrow for a tile of positive width
// gets no tiles.
QRectF rulerInner(const QRectF& r);
QList<QRectF> rulerTiles(const QRectF& r);

// While a slide or files are dragged: each cell's rectangle (cells from
// `insertIndex` on moved right by a cell), which of them lie after the gap,
// and the insert marker's rectangle (gapX, 70, 100, 100), gapX being the
// summed width of the cells before the gap.
struct InsertGapLayout {
  QList<QRectF> rects;
  QList<bool> afterInsert;
  QRectF marker;
};
InsertGapLayout insertGapLayout(const QList<QRectF>& cellRects, quint64 insertIndex);

// Outlines of layer items drawn in r with pointer size a: a text item is a
// box with a pointer below its left part, an audio item a box with a pointer
// on its top edge.
QPolygonF textLayerOutline(const QRectF& r, double a);
QPolygonF audioLayerOutline(const QRectF& r, double a);

// The drop cursor of a layer drag: (position - delta, y, width, 20).
QRectF layerCursorRect(float draggingPosition, float grabDelta, double itemWidth, double y);

// The rows of the layer cursors.
inline constexpr double kTextCursorY = 175.0;
inline constexpr double kAudioCursorY = 45.0;

// Conversions between document coordinates and widget coordinates of a view
// `height` high (each is its own inverse).
QRectF flipRect(const QRectF& r, double height);
QPointF flipPoint(QPointF p, double height);

}  // namespace tessaly::TimelineGeometry
