#pragma once
// Geometry and selection rules of LVListView as plain functions, so they can
// be checked without a window. Coordinates are the list document's: y grows
// downwards from the top of the first row; heights and offsets are points.

#include "controls/ControlRange.h"

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tessaly {

using LVIndexSet = std::set<quint64>;

// Drop highlight kinds shared by the list, its cells and its document view.
enum LVDropHighlight : unsigned { LVDropHighlightNone = 0, LVDropHighlightOn = 1, LVDropHighlightAbove = 2,
                                  LVDropHighlightBelow = 3 };

// The top of every row and the sum of (height + spacing) over all rows; the
// spacing is counted below the last row too.
struct LVOffsetTable {
  std::vector<double> offsets;
  double totalHeight = 0;
};

// Asks height(row) exactly once per row, in order.
LVOffsetTable lvBuildOffsetTable(quint64 rows, const std::function<double(quint64)>& height, double spacing);

// Height of the document view: the total when it exceeds the list's own
// bounds height, otherwise 2 points less than that bounds height.
double lvDocumentHeight(double totalHeight, double boundsHeight);

// The rows whose rectangles (0, offset, width, height(row)) meet the visible
// rectangle (0, visibleTop, width, visibleHeight). Walks from row 0 and stops
// at the end of the first run; no rows or no hit gives {kNotFound, 0}.
ControlRange lvVisibleRange(const std::vector<double>& offsets, const std::function<double(quint64)>& height,
                            double width, double visibleTop, double visibleHeight);

// What a scroll does to the live cells when the visible range moves from
// `current` to `next`. Either everything is rebuilt (the ranges do not meet)
// or cells enter and leave only at the two ends.
struct LVCellUpdatePlan {
  bool rebuild = false;                 // queue every visible cell, then add all rows of `next`
  std::vector<quint64> prepend;         // rows to insert at the front, in insertion order (descending)
  quint64 dropFront = 0;                // cells to queue from the front
  std::vector<quint64> append;          // rows to append, ascending
  quint64 dropBack = 0;                 // cells to queue from the back
};
LVCellUpdatePlan lvPlanCellUpdate(ControlRange current, ControlRange next);

// The last row whose top offset is not below y (row 0 above every row).
// Requires at least one row.
quint64 lvRowAtOffset(const std::vector<double>& offsets, double y);

// A click in a row. `toggle` is true for a press without an event (the
// accessibility action) or with Ctrl or Shift held.
enum class LVClickAction { None, DeselectRow, SelectOnly, AddRow };
struct LVClickOutcome {
  LVClickAction action = LVClickAction::None;
  bool stop = false;  // no drag may start after this click
};
LVClickOutcome lvClickSelection(bool rowWasSelected, std::size_t selectedCount, bool toggle,
                                bool allowsMultipleSelection, bool allowsEmptySelection);

// A click that hits no row: deselect everything (empty selection allowed),
// select the row under the click (at least two rows), or nothing.
struct LVOutsideClickOutcome {
  bool deselectAll = false;
  std::optional<quint64> selectRow;
};
LVOutsideClickOutcome lvOutsideClick(const std::vector<double>& offsets, double y, bool allowsEmptySelection);

// The drop a point proposes: on a row (1) or above a row (2); the row may
// equal the row count (after the last row). `lastRowBand` is the last row's
// visible cell frame (top, bottom), absent when that row has no cell.
struct LVDropProposal {
  quint64 row = kNotFound;
  unsigned highlight = LVDropHighlightOn;
};
LVDropProposal lvDropProposal(const std::vector<double>& offsets, double y,
                              std::optional<std::pair<double, double>> lastRowBand);

// The cell that shows a proposal: a row past the last one is drawn as
// "below the last row"; anything further has no cell.
std::optional<LVDropProposal> lvDropCellTarget(LVDropProposal proposal, quint64 rowCount);

// The row the arrow keys move to (exactly one row selected afterwards).
std::optional<quint64> lvMoveUpTarget(const LVIndexSet& selection);
std::optional<quint64> lvMoveDownTarget(const LVIndexSet& selection, quint64 rowCount);

// The new top of the visible rectangle that brings a row into view, or
// nothing when no scroll is needed. With `onlyWhenHidden` a row already wholly
// visible stays put. A row reaching below the view is aligned with the
// view's bottom; otherwise its top goes to the top. Never scrolls past the
// end of the document (totalHeight - visibleHeight) nor above 0.
std::optional<double> lvScrollTopForRow(double rowTop, double rowHeight, double visibleTop, double visibleHeight,
                                        double documentHeight, bool onlyWhenHidden);

// Whether the pointer has moved far enough from the press to start a drag.
bool lvDragDistanceExceeded(double startX, double startY, double x, double y);

// Menu validation of "select all" and "deselect all".
bool lvCanSelectAll(bool allowsMultipleSelection, std::size_t selectedCount, quint64 rowCount);
bool lvCanDeselectAll(bool allowsEmptySelection, std::size_t selectedCount);

}  // namespace tessaly
