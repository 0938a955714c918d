#include "views/timeline/TimelineGeometry.h"

#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::TimelineGeometry;

namespace {

// Three cells of the fixed layout: (170 i, 70, 170, 100).
QList<QRectF> threeCells() { return {QRectF(0, 70, 170, 100), QRectF(170, 70, 170, 100), QRectF(340, 70, 170, 100)}; }

TEST(TimelineGeometry, InsertIndexFollowsThePointer) {
  struct Case {
    double x;
    int expected;
  } cases[] = {
      {0, 0},                     // left edge
      {84.9, 0},                  // left of half a cell
      {85, 1},                    // the first cell's right half: after it
      {169.9, 1},                 // still the first cell's right half
      {170, 1},                   // a shared edge belongs to the cell on its right
      {254.9, 1},                 // left half of the middle cell: before it
      {255, 2},                   // its right half: after it
      {400, 2},                   // the last cell's left half: before it
      {425, kInsertAfterLast},    // the last cell's right half: after it
      {509.9, kInsertAfterLast},  // the last cell's transition part
      {510, kInsertAfterLast},    // just past the last cell: appended
      {5000, kInsertAfterLast},
      {-20, 0},                   // left of the view
  };
  for (const Case& c : cases) EXPECT_EQ(insertIndexAt(c.x, threeCells(), 170), c.expected) << "x " << c.x;
  // No slides: only the left half cell gives 0; anything else appends.
  EXPECT_EQ(insertIndexAt(40, {}, 170), 0);
  EXPECT_EQ(insertIndexAt(200, {}, 170), kInsertAfterLast);
  // The half width is an integer halving: a cell width of 171 gives 85.
  EXPECT_EQ(insertIndexAt(85.5, {}, 171), kInsertAfterLast);
}

TEST(TimelineGeometry, PlacementAppendsOutOfRangeIndexes) {
  struct Case {
    int index, count, expected;
  } cases[] = {{0, 3, 0}, {2, 3, 2}, {3, 3, 3}, {kInsertAfterLast, 3, 3}, {-1, 3, 3}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(placementIndex(c.index, c.count), c.expected) << c.index << "/" << c.count;
}

TEST(TimelineGeometry, AutoscrollMovesAFifthOfTheDistanceInTheOuterQuarters) {
  struct Case {
    double x, width;
    int expected;
  } cases[] = {
      {200, 400, 0},    // centre
      {100, 400, 0},    // exactly a quarter: not inside the outer quarter
      {99, 400, -20},   // |200 - 99| = 101 -> 20, to the left
      {0, 400, -40},
      {301, 400, 20},   // |200 - 301| = 101 -> 20, to the right
      {400, 400, 40},
      {-50, 400, -50},  // past the edge still scrolls
      {10, 401, -38},   // trunc(200.5 - 10) = 190 -> 38
  };
  for (const Case& c : cases) EXPECT_EQ(autoscrollStep(c.x, c.width), c.expected) << "x " << c.x;
}

TEST(TimelineGeometry, DurationLabels) {
  struct Case {
    float seconds;
    const char* photo;
    const char* transition;
  } cases[] = {
      {4.0f, "4.0s", "4.0s"},           {59.9f, "59.9s", "59.9s"},
      {60.0f, "1m0.0s", "60.0s"},       {75.5f, "1m15.5s", "75.5s"},
      {125.25f, "2m5.2s", "125.2s"},    {0.0f, "0.0s", "0.0s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(photoDurationText(c.seconds), QString::fromLatin1(c.photo)) << c.seconds;
    EXPECT_EQ(transitionDurationText(c.seconds), QString::fromLatin1(c.transition)) << c.seconds;
  }
}

TEST(TimelineGeometry, CellPartsOfTheFixedLayout) {
  const CellParts parts = cellParts(QRectF(340, 70, 170, 100));
  EXPECT_EQ(parts.box, QRectF(340, 70, 100, 100));
  EXPECT_EQ(parts.thumb, QRectF(360, 90, 60, 60));
  EXPECT_EQ(parts.transitionBox, QRectF(444, 90, 60, 60));
  EXPECT_EQ(parts.transitionIcon, QRectF(454, 100, 40, 40));
  EXPECT_EQ(labelRect(QRectF(340, 64, 100, 15), true), QRectF(510, 64, 100, 15));
  EXPECT_EQ(labelRect(QRectF(340, 64, 100, 15), false), QRectF(340, 64, 100, 15));
}

TEST(TimelineGeometry, RulerTilesRepeatTheThumbnailAndAlwaysEnd) {
  struct Case {
    QRectF cell;
    QList<QRectF> tiles;
  } cases[] = {
      // Wide cell: tiles of 60 from inner.x + 20 while tx + 80 <= tile.x + 170.
      {QRectF(0, 70, 170, 100), {QRectF(23, 93, 60, 54), QRectF(83, 93, 60, 54)}},
      // Just wider than 80 inside: one tile of 60.
      {QRectF(0, 70, 87, 100), {QRectF(23, 93, 60, 54)}},
      // 80 inside or less: inset by 4 horizontally instead of 20.
      {QRectF(0, 70, 86, 100), {QRectF(7, 93, 72, 54)}},
      {QRectF(0, 70, 30, 100), {QRectF(7, 93, 16, 54)}},
      // So narrow that a tile would have no width: no tiles, and it ends.
      {QRectF(0, 70, 14, 100), {}},
      {QRectF(0, 70, 8, 100), {}},
      {QRectF(0, 70, 0, 100), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rulerTiles(c.cell), c.tiles) << "width " << c.cell.width();
}

TEST(TimelineGeometry, InsertGapMovesLaterCellsAndPlacesTheMarker) {
  const InsertGapLayout gap = insertGapLayout(threeCells(), 1);
  EXPECT_EQ(gap.rects[0], QRectF(0, 70, 170, 100));
  EXPECT_EQ(gap.rects[1], QRectF(340, 70, 170, 100));
  EXPECT_EQ(gap.rects[2], QRectF(510, 70, 170, 100));
  EXPECT_EQ(gap.afterInsert, (QList<bool>{false, true, true}));
  EXPECT_EQ(gap.marker, QRectF(170, 70, 100, 100));

  // After the last slide, and in an empty project: the marker at the end / at 0.
  EXPECT_EQ(insertGapLayout(threeCells(), kInsertAfterLast).marker, QRectF(510, 70, 100, 100));
  EXPECT_EQ(insertGapLayout({}, 0).marker, QRectF(0, 70, 100, 100));
  EXPECT_EQ(insertGapLayout({}, kInsertAfterLast).marker, QRectF(0, 70, 100, 100));
}

TEST(TimelineGeometry, LayerItemOutlinesAndCursor) {
  const QRectF r(10, 175, 100, 20);
  EXPECT_EQ(textLayerOutline(r, 8), QPolygonF({{10, 175}, {10, 195}, {110, 195}, {110, 175}, {34, 175}, {26, 167},
                                               {18, 175}}));
  EXPECT_EQ(audioLayerOutline(QRectF(10, 45, 100, 20), 8),
            QPolygonF({{10, 45}, {10, 65}, {18, 65}, {26, 73}, {34, 65}, {110, 65}, {110, 45}}));
  EXPECT_EQ(layerCursorRect(300, 25, 140, kTextCursorY), QRectF(275, 175, 140, 20));
}

TEST(TimelineGeometry, LayerStartTimeIsNotClamped) {
  EXPECT_FLOAT_EQ(layerStartSeconds(300, 20, 28), 10.0f);
  EXPECT_FLOAT_EQ(layerStartSeconds(10, 38, 28), -1.0f);  // left edge passed the origin
  EXPECT_FLOAT_EQ(layerStartSeconds(300, 20, 0), 0.0f);   // no scale: no division by zero
}

TEST(TimelineGeometry, HalfOpenRectanglesAndFlip) {
  const QRectF r(0, 70, 170, 100);
  EXPECT_TRUE(pointInRect({0, 70}, r));
  EXPECT_FALSE(pointInRect({170, 100}, r));
  EXPECT_FALSE(pointInRect({10, 170}, r));
  EXPECT_EQ(flipRect(QRectF(0, 70, 170, 100), 220), QRectF(0, 50, 170, 100));
  EXPECT_EQ(flipPoint(QPointF(5, 80), 220), QPointF(5, 140));
}

}  // namespace
