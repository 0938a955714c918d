/*
 * Tests the pure layout helpers behind the list view: the offset table, document height, visible
 * range, cell reuse plan, click selection, outside clicks, drop proposals, arrow-key targets,
 * scroll-into-view and drag threshold. Each helper takes plain numbers, offset tables or height
 * callbacks and returns a value, so the cases feed inputs in and compare outputs without any
 * widget. Most cases build their offset table from constant-height rows with the helpers in the
 * anonymous namespace.
 */
#include "controls/LVListLayout.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {
// Offsets for equal rows; with height h and spacing s, row i starts at i times (h + s).
std::vector<double> offsetsFor(int rows, double height, double spacing) {
  return lvBuildOffsetTable(rows, [=](quint64) { return height; }, spacing).offsets;
}
// A height callback that gives every row the same height.
auto fixed(double height) {
  return [=](quint64) { return height; };
}
}  // namespace

TEST(ListLayout, OffsetsCountSpacingBelowEveryRowAndAskEachHeightOnce) {
  int asked = 0;
  const LVOffsetTable table = lvBuildOffsetTable(3, [&](quint64) { ++asked; return 60.0; }, 2);
  // Each row adds 60 plus 2 spacing, so rows start at 0, 62 and 124, and the total is 3 times 62,
  // or 186.
  EXPECT_EQ(table.offsets, (std::vector<double>{0, 62, 124}));
  EXPECT_DOUBLE_EQ(table.totalHeight, 186);
  EXPECT_EQ(asked, 3);

  // Heights 10, 20 and 30 give starts 0, 10 and 30.
  const LVOffsetTable mixed = lvBuildOffsetTable(3, [](quint64 row) { return 10.0 * (row + 1); }, 0);
  EXPECT_EQ(mixed.offsets, (std::vector<double>{0, 10, 30}));
  EXPECT_TRUE(lvBuildOffsetTable(0, fixed(60), 2).offsets.empty());
}

TEST(ListLayout, DocumentIsTwoPointsShorterThanAShortList) {
  // A list no taller than the view gets the view's height less two; a taller one keeps its own
  // height.
  EXPECT_DOUBLE_EQ(lvDocumentHeight(186, 300), 298);
  EXPECT_DOUBLE_EQ(lvDocumentHeight(186, 100), 186);
  EXPECT_DOUBLE_EQ(lvDocumentHeight(300, 300), 298);
}

TEST(ListLayout, VisibleRangeCoversTheRowsMeetingTheView) {
  // Ten 50-point rows, starting at 0, 50, ..., 450.
  const auto offsets = offsetsFor(10, 50, 0);
  struct Case {
    double top, height;
    // A range is a first row and a count; an empty range is the default.
    ControlRange expected;
  } cases[] = {
      {0, 120, {0, 3}},
      {75, 100, {1, 3}},   // rows 1 (50-100), 2, 3 (150-200)
      {50, 50, {1, 1}},    // edges that only touch do not count
      {450, 200, {9, 1}},  // the run reaches the last row
      {600, 100, {}},      // below every row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lvVisibleRange(offsets, fixed(50), 200, c.top, c.height), c.expected) << c.top;
  }
  // An empty offset table, or a zero third argument, gives an empty range.
  EXPECT_EQ(lvVisibleRange({}, fixed(50), 200, 0, 100), ControlRange{});
  EXPECT_EQ(lvVisibleRange(offsets, fixed(50), 0, 0, 100), ControlRange{});

  // The walk stops after the run: rows further down are never measured.
  quint64 deepest = 0;
  lvVisibleRange(offsets, [&](quint64 row) { deepest = std::max(deepest, row); return 50.0; }, 200, 0, 120);
  // Row 3, starting at 150, is the first past the 0 to 120 view, and nothing beyond it is
  // measured.
  EXPECT_EQ(deepest, 3u);
}

TEST(ListLayout, ScrollingReusesCellsOnlyAtTheEnds) {
  // Going from rows 0..2 to rows 1..3 drops one cell at the front and appends row 3, so no rebuild
  // is needed.
  LVCellUpdatePlan down = lvPlanCellUpdate({0, 3}, {1, 3});
  EXPECT_FALSE(down.rebuild);
  EXPECT_TRUE(down.prepend.empty());
  EXPECT_EQ(down.dropFront, 1u);
  EXPECT_EQ(down.append, (std::vector<quint64>{3}));
  EXPECT_EQ(down.dropBack, 0u);

  LVCellUpdatePlan up = lvPlanCellUpdate({2, 3}, {0, 3});
  // Rows to prepend are listed nearest first, 1 before 0, while rows 3 and 4 drop from the back.
  EXPECT_EQ(up.prepend, (std::vector<quint64>{1, 0}));
  EXPECT_EQ(up.dropBack, 2u);
  EXPECT_TRUE(up.append.empty());

  LVCellUpdatePlan shrink = lvPlanCellUpdate({0, 5}, {1, 2});
  EXPECT_EQ(shrink.dropFront, 1u);
  EXPECT_EQ(shrink.dropBack, 2u);

  // Ranges that only touch still hand over at the ends; disjoint ones rebuild.
  LVCellUpdatePlan touching = lvPlanCellUpdate({0, 3}, {3, 2});
  EXPECT_FALSE(touching.rebuild);
  // All three old cells drop at the front and rows 3 and 4 are appended.
  EXPECT_EQ(touching.dropFront, 3u);
  EXPECT_EQ(touching.append, (std::vector<quint64>{3, 4}));
  EXPECT_TRUE(lvPlanCellUpdate({0, 3}, {10, 3}).rebuild);
  // An empty old range always needs a rebuild.
  EXPECT_TRUE(lvPlanCellUpdate({}, {0, 3}).rebuild);
}

TEST(ListLayout, ClickSelectionFollowsTheModifiersAndFlags) {
  struct Case {
    // Each case gives whether the clicked row was selected, how many rows are selected, the toggle
    // modifier and the multiple and empty selection flags, then the expected action and stop flag.
    const char* name;
    bool wasSelected;
    std::size_t selectedCount;
    bool toggle, multiple, empty;
    LVClickAction action;
    bool stop;
  } cases[] = {
      {"single: plain click selects the row", false, 1, false, false, true, LVClickAction::SelectOnly, false},
      {"single: toggle on the selected row deselects it", true, 1, true, false, true, LVClickAction::DeselectRow,
       true},
      {"single: toggle without empty selection reselects", true, 1, true, false, false, LVClickAction::SelectOnly,
       false},
      {"multi: toggle on the only row without empty selection", true, 1, true, true, false, LVClickAction::None,
       true},
      {"multi: toggle on a selected row deselects it", true, 2, true, true, false, LVClickAction::DeselectRow,
       false},
      {"multi: toggle on an unselected row adds it", false, 2, true, true, false, LVClickAction::AddRow, false},
      {"multi: plain click on an unselected row", false, 2, false, true, true, LVClickAction::SelectOnly, false},
      {"multi: plain click on one of several", true, 3, false, true, true, LVClickAction::SelectOnly, true},
      {"multi: plain click on the only selected row", true, 1, false, true, true, LVClickAction::None, false},
  };
  for (const Case& c : cases) {
    const LVClickOutcome outcome = lvClickSelection(c.wasSelected, c.selectedCount, c.toggle, c.multiple, c.empty);
    EXPECT_EQ(outcome.action, c.action) << c.name;
    EXPECT_EQ(outcome.stop, c.stop) << c.name;
  }
}

TEST(ListLayout, ClickOutsideRowsDeselectsOrPicksTheRowAbove) {
  // Three 50-point rows with 2 spacing start at 0, 52 and 104.
  const auto three = offsetsFor(3, 50, 2);
  // A click at 500, below every row, deselects all when empty selection is allowed, and otherwise
  // picks the last row.
  EXPECT_TRUE(lvOutsideClick(three, 500, true).deselectAll);
  EXPECT_EQ(lvOutsideClick(three, 500, false).selectRow, std::optional<quint64>(2));
  EXPECT_EQ(lvOutsideClick(three, -5, false).selectRow, std::optional<quint64>(0));
  // y 52 is the first point of row 1.
  EXPECT_EQ(lvOutsideClick(three, 52, false).selectRow, std::optional<quint64>(1));
  // With a single row and empty selection not allowed, a click below it neither deselects nor
  // selects.
  const LVOutsideClickOutcome one = lvOutsideClick(offsetsFor(1, 50, 0), 500, false);
  EXPECT_FALSE(one.deselectAll);
  EXPECT_FALSE(one.selectRow);
}

TEST(ListLayout, DropZonesAreTheOuterSixthsOfARowBand) {
  // Each 60-point row splits into 10-point sixths: the top sixth proposes a drop above the row,
  // the bottom sixth a drop above the next row, and the rest a drop on the row.
  const auto offsets = offsetsFor(3, 60, 0);  // 0, 60, 120; last row band from its cell
  const std::pair<double, double> lastCell{120, 180};
  struct Case {
    double y;
    quint64 row;
    unsigned highlight;
  } cases[] = {
      {5, 0, LVDropHighlightAbove},    {30, 0, LVDropHighlightOn},    {58, 1, LVDropHighlightAbove},
      {65, 1, LVDropHighlightAbove},   {90, 1, LVDropHighlightOn},    {150, 2, LVDropHighlightOn},
      {175, 3, LVDropHighlightAbove},  {400, 3, LVDropHighlightAbove},
  };
  for (const Case& c : cases) {
    const LVDropProposal proposal = lvDropProposal(offsets, c.y, lastCell);
    EXPECT_EQ(proposal.row, c.row) << c.y;
    EXPECT_EQ(proposal.highlight, c.highlight) << c.y;
  }
  // Without a visible cell the last row's band is empty: any point past its
  // top proposes the end of the list.
  EXPECT_EQ(lvDropProposal(offsets, 130, std::nullopt).row, 3u);
  // With no rows there is nothing to propose.
  EXPECT_EQ(lvDropProposal({}, 10, std::nullopt).row, kNotFound);

  // A drop at the end of three rows maps to a below highlight on row 2, the last cell.
  const auto end = lvDropCellTarget({3, LVDropHighlightAbove}, 3);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->row, 2u);
  EXPECT_EQ(end->highlight, unsigned(LVDropHighlightBelow));
  // A row past the end, or not found, has no cell to highlight.
  EXPECT_FALSE(lvDropCellTarget({4, LVDropHighlightAbove}, 3));
  EXPECT_FALSE(lvDropCellTarget({kNotFound, LVDropHighlightOn}, 0));
}

TEST(ListLayout, ArrowKeysMoveFromTheSelectionEdges) {
  EXPECT_FALSE(lvMoveUpTarget({}));
  EXPECT_FALSE(lvMoveDownTarget({}, 5));
  EXPECT_FALSE(lvMoveUpTarget({0}));
  // Up moves from the lowest selected row: selection 2 and 4 goes to 1, and row 0 has nowhere to
  // go.
  EXPECT_EQ(lvMoveUpTarget({2, 4}), std::optional<quint64>(1));
  // Down moves from the highest selected row, and row 4 of five cannot go further.
  EXPECT_EQ(lvMoveDownTarget({2, 3}, 5), std::optional<quint64>(4));
  EXPECT_FALSE(lvMoveDownTarget({4}, 5));
}

TEST(ListLayout, ScrollingARowIntoViewStaysInsideTheDocument) {
  // View 100 high at 200 in a document of 1000.
  EXPECT_FALSE(lvScrollTopForRow(220, 50, 200, 100, 1000, true));
  EXPECT_EQ(lvScrollTopForRow(220, 50, 200, 100, 1000, false), std::optional<double>(220));
  EXPECT_EQ(lvScrollTopForRow(100, 50, 200, 100, 1000, true), std::optional<double>(100));   // above: top to top
  // Row 280 to 330 aligns its bottom: 330 - 100 = 230.
  EXPECT_EQ(lvScrollTopForRow(280, 50, 200, 100, 1000, true), std::optional<double>(230));   // below: bottom to bottom
  // Aligning row 960 would give 960 or 910, but the top cannot pass 1000 - 100 = 900.
  EXPECT_EQ(lvScrollTopForRow(960, 50, 200, 100, 1000, true), std::optional<double>(900));   // never past the end
}

TEST(ListLayout, DragNeedsMoreThanTwoPointsAndMenusFollowTheFlags) {
  // Each axis is checked on its own: moving 2 in both x and y is still within the threshold,
  // though the straight-line distance is about 2.83.
  EXPECT_FALSE(lvDragDistanceExceeded(10, 10, 12, 8));
  // 2.5 points on either axis is enough.
  EXPECT_TRUE(lvDragDistanceExceeded(10, 10, 12.5, 10));
  EXPECT_TRUE(lvDragDistanceExceeded(10, 10, 10, 7.5));

  // With the flag set, select-all needs at least one row unselected; 3 of 3 leaves nothing to add.
  EXPECT_TRUE(lvCanSelectAll(true, 1, 3));
  EXPECT_FALSE(lvCanSelectAll(true, 3, 3));
  EXPECT_FALSE(lvCanSelectAll(false, 0, 3));
  // Deselect-all needs the flag and at least one selected row.
  EXPECT_TRUE(lvCanDeselectAll(true, 1));
  EXPECT_FALSE(lvCanDeselectAll(true, 0));
  EXPECT_FALSE(lvCanDeselectAll(false, 2));
}
