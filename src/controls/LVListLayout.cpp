/*
 * Works out the list's row geometry, scroll targets, cell-recycling plans and the outcomes of
 * clicks, drops and menu checks from plain numbers and callbacks, and keeps no state. Several
 * functions take the ascending offset table built by lvBuildOffsetTable, so that table must be
 * rebuilt after any height or spacing change before they use it.
 */
#include "controls/LVListLayout.h"

#include <algorithm>
#include <cmath>

namespace tessaly {

// Each row's offset is the running sum before that row is added. Heights 20 and 30 with spacing 2
// give offsets 0 and 22 and a total of 54.
LVOffsetTable lvBuildOffsetTable(quint64 rows, const std::function<double(quint64)>& height, double spacing) {
  LVOffsetTable table;
  table.offsets.reserve(rows);
  double sum = 0;
  for (quint64 row = 0; row < rows; ++row) {
    table.offsets.push_back(sum);
    sum += height(row) + spacing;
  }
  table.totalHeight = sum;
  return table;
}

double lvDocumentHeight(double totalHeight, double boundsHeight) {
  return totalHeight > boundsHeight ? totalHeight : boundsHeight - 2;
}

ControlRange lvVisibleRange(const std::vector<double>& offsets, const std::function<double(quint64)>& height,
                            double width, double visibleTop, double visibleHeight) {
  ControlRange range;
  const quint64 rows = offsets.size();
  if (rows == 0 || width <= 0 || visibleHeight <= 0) return range;
  const double visibleBottom = visibleTop + visibleHeight;
  for (quint64 row = 0; row < rows; ++row) {
    const double top = offsets[row];
    const double h = height(row);
    // Rectangles meet only when they share some area: an empty row never does.
    const bool meets = h > 0 && top < visibleBottom && top + h > visibleTop;
    if (meets) {
      // Example: offsets 0, 22 and 44, each row 20 high, visible from 30 to 50. Row 0 ends at 20
      // and misses, rows 1 and 2 meet, and the loop ends with {1, 2}.
      if (range.isNotFound()) range.location = row;
    } else if (!range.isNotFound()) {
      range.length = row - range.location;
      return range;
    }
  }
  if (!range.isNotFound()) range.length = rows - range.location;
  return range;
}

LVCellUpdatePlan lvPlanCellUpdate(ControlRange current, ControlRange next) {
  LVCellUpdatePlan plan;
  const ControlRange common = intersectRanges(current, next);
  if (common == ControlRange{0, 0}) {
    plan.rebuild = true;
    return plan;
  }
  // The counter drops before it is used, so rows come out from current.location - 1 down to
  // next.location, and the unsigned start never wraps. Example: current {5, 4} and next {3, 4}
  // give prepend 4, 3, no appends and dropBack 2 (rows 7 and 8).
  for (quint64 start = current.location; start > next.location;) {
    --start;
    plan.prepend.push_back(start);
  }
  if (next.location > current.location) plan.dropFront = next.location - current.location;
  for (quint64 row = current.end(); row < next.end(); ++row) plan.append.push_back(row);
  if (current.end() > next.end()) plan.dropBack = current.end() - next.end();
  return plan;
}

quint64 lvRowAtOffset(const std::vector<double>& offsets, double y) {
  // Offsets ascend: the answer is one before the first offset past y.
  const auto it = std::upper_bound(offsets.begin(), offsets.end(), y);
  // A y above the first offset still gives row 0. Example: offsets 0, 22, 44 and y 22 find 44 at
  // index 2, so row 1. Any y past the last offset gives the last row.
  if (it == offsets.begin()) return 0;
  return static_cast<quint64>(it - offsets.begin()) - 1;
}

LVClickOutcome lvClickSelection(bool rowWasSelected, std::size_t selectedCount, bool toggle,
                                bool allowsMultipleSelection, bool allowsEmptySelection) {
  // With single selection, a toggle on the selected row empties the selection only when that is
  // allowed, and it stops any drag. Every other click selects just this row.
  if (!allowsMultipleSelection) {
    if (toggle && rowWasSelected && allowsEmptySelection) return {LVClickAction::DeselectRow, true};
    return {LVClickAction::SelectOnly, false};
  }
  if (toggle) {
    if (rowWasSelected) {
      if (selectedCount == 1 && !allowsEmptySelection) return {LVClickAction::None, true};
      return {LVClickAction::DeselectRow, false};
    }
    return {LVClickAction::AddRow, false};
  }
  if (!rowWasSelected) return {LVClickAction::SelectOnly, false};
  // A plain click on one row of a larger selection narrows it to that row and blocks the drag. A
  // plain click on the only selected row changes nothing.
  if (selectedCount > 1) return {LVClickAction::SelectOnly, true};
  return {LVClickAction::None, false};
}

LVOutsideClickOutcome lvOutsideClick(const std::vector<double>& offsets, double y, bool allowsEmptySelection) {
  LVOutsideClickOutcome outcome;
  if (allowsEmptySelection) {
    outcome.deselectAll = true;
  } else if (offsets.size() >= 2) {
    outcome.selectRow = lvRowAtOffset(offsets, y);
  }
  return outcome;
}

LVDropProposal lvDropProposal(const std::vector<double>& offsets, double y,
                              std::optional<std::pair<double, double>> lastRowBand) {
  LVDropProposal proposal;
  if (offsets.empty()) return proposal;
  const quint64 row = lvRowAtOffset(offsets, y);
  double top = 0, bottom = 0;
  // Inner rows use the band from their offset to the next offset, spacing included. The last row
  // needs its cell frame. Without one, top and bottom stay 0, so the edge is 0.
  if (row + 1 < offsets.size()) {
    top = offsets[row];
    bottom = offsets[row + 1];
  } else if (lastRowBand) {
    top = lastRowBand->first;
    bottom = lastRowBand->second;
  }
  // The outer sixth at each end proposes a gap. Example: band 22 to 44 gives an edge of about
  // 3.67. A y below 25.67 is above this row, a y above 40.33 is above the next row, and anything
  // between is on the row.
  const double edge = (bottom - top) / 6.0;
  if (y < top + edge) {
    proposal = {row, LVDropHighlightAbove};
  } else if (y > bottom - edge) {
    proposal = {row + 1, LVDropHighlightAbove};
  } else {
    proposal = {row, LVDropHighlightOn};
  }
  return proposal;
}

std::optional<LVDropProposal> lvDropCellTarget(LVDropProposal proposal, quint64 rowCount) {
  if (proposal.row == kNotFound || rowCount == 0) return std::nullopt;
  if (proposal.row == rowCount) return LVDropProposal{rowCount - 1, LVDropHighlightBelow};
  if (proposal.row > rowCount) return std::nullopt;
  return proposal;
}

std::optional<quint64> lvMoveUpTarget(const LVIndexSet& selection) {
  if (selection.empty() || *selection.begin() == 0) return std::nullopt;
  return *selection.begin() - 1;
}

std::optional<quint64> lvMoveDownTarget(const LVIndexSet& selection, quint64 rowCount) {
  if (selection.empty() || rowCount == 0 || *selection.rbegin() >= rowCount - 1) return std::nullopt;
  return *selection.rbegin() + 1;
}

std::optional<double> lvScrollTopForRow(double rowTop, double rowHeight, double visibleTop, double visibleHeight,
                                        double documentHeight, bool onlyWhenHidden) {
  const double rowBottom = rowTop + rowHeight;
  const double visibleBottom = visibleTop + visibleHeight;
  if (onlyWhenHidden && rowTop >= visibleTop && rowBottom <= visibleBottom) return std::nullopt;
  // Example: row 200 to 220, view 0 to 100, document 300. The row's bottom is past the view, so
  // the top becomes 120, below the cap of 200. A document shorter than the view makes the cap
  // negative, and max clamps it to 0.
  double top = rowBottom > visibleBottom ? rowBottom - visibleHeight : rowTop;
  top = std::min(top, documentHeight - visibleHeight);
  return std::max(0.0, top);
}

bool lvDragDistanceExceeded(double startX, double startY, double x, double y) {
  // Each axis is tested on its own: a move of more than 2 points along either one counts, not the
  // straight-line distance.
  return std::fabs(x - startX) > 2.0 || std::fabs(y - startY) > 2.0;
}

bool lvCanSelectAll(bool allowsMultipleSelection, std::size_t selectedCount, quint64 rowCount) {
  return allowsMultipleSelection && selectedCount < rowCount;
}

bool lvCanDeselectAll(bool allowsEmptySelection, std::size_t selectedCount) {
  return allowsEmptySelection && selectedCount > 0;
}

}  // namespace tessaly
