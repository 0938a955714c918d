/*
 * Runs a real list view, backed by a counting delegate, through cell reuse, selection clicks,
 * keys, drags, drops and nib loading. The delegate gives 20 rows of 50 points and builds cells
 * only when none can be dequeued, so its counters show how many cells were made, how often
 * selection changed and which drags and drops were reported. The fixture shows the list with a
 * 300-point document view and reloads it, so six rows are visible from the start. Clicks go to the
 * cell widget at its own centre, and scrolling is driven through the vertical scroll bar.
 */
#include "controls/ControlsConstants.h"
#include "controls/LVListView.h"
#include "controls/LVListViewCell.h"
#include "platform/NotificationCenter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

using namespace tessaly;

namespace {

// Counts reuses so a test can see that a cell came back from the queue.
class TestCell : public LVListViewCell {
 public:
  using LVListViewCell::LVListViewCell;
  int reuses = 0;
  void prepareForReuse() override {
    // The base reset runs first; the drop-highlight test below relies on it being cleared.
    LVListViewCell::prepareForReuse();
    ++reuses;
  }
};

class Rows : public LVListViewDelegate {
 public:
  quint64 count = 20;
  double height = 50;
  int made = 0;
  int selectionNotes = 0;
  int writeAsks = 0;
  std::vector<quint64> doubleClicked;

  quint64 numberOfRowsInListView(LVListView*) override { return count; }
  double listViewHeightOfRow(LVListView*, quint64) override { return height; }
  // Makes a new cell only when the queue has none for "row"; made counts these.
  LVListViewCell* listViewCellForRow(LVListView* list, quint64) override {
    if (auto* cell = list->dequeueCellWithReusableIdentifier("row")) return cell;
    ++made;
    return new TestCell("row");
  }
  void listViewSelectionDidChange(const Notification&) override { ++selectionNotes; }
  void listViewRowDoubleClicked(LVListView*, quint64 row) override { doubleClicked.push_back(row); }
  bool listViewWriteRowsWithIndexes(LVListView*, const LVIndexSet&, QMimeData*) override {
    ++writeAsks;
    return false;  // never start a real drag in a test
  }
  std::vector<std::pair<quint64, unsigned>> validated, accepted;
  // Records every validation and always proposes a copy, so drags over any row are accepted.
  Qt::DropAction listViewValidateDrop(LVListView*, const QDropEvent*, quint64 row, unsigned highlight) override {
    validated.emplace_back(row, highlight);
    return Qt::CopyAction;
  }
  // Records each accepted drop as its row and highlight.
  bool listViewAcceptDrop(LVListView*, const QDropEvent*, quint64 row, unsigned highlight) override {
    accepted.emplace_back(row, highlight);
    return true;
  }
};

struct ListFixture : ::testing::Test {
  Rows rows;
  LVListView list;
  void SetUp() override {
    list.resize(200, 302);  // a 300-point document view inside the 1-point border
    list.setDelegate(&rows);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, tessaly::test::hangGuardMs()));
    // Reload after show so cells are laid out in the exposed window.
    list.reloadData();
  }
  // Centre in the cell's own coordinates, or a null point when the row has no visible cell.
  QPoint centreOf(quint64 row) {
    LVListViewCell* cell = list.visibleCellForRow(row);
    return cell ? cell->rect().center() : QPoint();
  }
  void click(quint64 row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(list.visibleCellForRow(row), Qt::LeftButton, modifiers, centreOf(row));
  }
};

}  // namespace

TEST_F(ListFixture, OnlyVisibleRowsHaveCellsAndScrollingReusesThem) {
  // 300 / 50 gives six visible rows, and the delegate makes one cell for each.
  EXPECT_EQ(list.visibleRange(), (ControlRange{0, 6}));
  EXPECT_EQ(list.visibleCells().size(), 6);
  EXPECT_EQ(rows.made, 6);
  EXPECT_EQ(list.rectOfRow(3), QRectF(0, 150, list.contentViewRect().width(), 50));
  // Total height is 20 rows of 50.
  EXPECT_DOUBLE_EQ(list.totalHeight(), 1000);

  list.verticalScrollBar()->setValue(100);  // rows 2..7 now
  EXPECT_EQ(list.currentRange(), (ControlRange{2, 6}));
  EXPECT_EQ(rows.made, 6) << "rows scrolled in reuse the cells scrolled out";
  ASSERT_TRUE(list.visibleCellForRow(7));
  // Cell tops are in document coordinates: row 7 sits at 7 times 50.
  EXPECT_EQ(list.visibleCellForRow(7)->geometry().top(), 350);
  EXPECT_FALSE(list.visibleCellForRow(0));

  // Rows 14..19 share nothing with rows 2..7, so every cell is rebuilt, and the rebuild still
  // makes no new one.
  list.verticalScrollBar()->setValue(700);  // far away: everything rebuilt from the queue
  EXPECT_EQ(list.currentRange(), (ControlRange{14, 6}));
  EXPECT_EQ(rows.made, 6);
  for (LVListViewCell* cell : list.visibleCells()) EXPECT_TRUE(cell->isVisible());
}

TEST_F(ListFixture, DequeueGivesTheLatestMatchingCellAndClearsItsHighlight) {
  list.verticalScrollBar()->setValue(700);
  // After two scrolls the first cell has been through the reuse queue at least once.
  auto* reused = static_cast<TestCell*>(list.visibleCells().first());
  EXPECT_GT(reused->reuses, 0);
  LVListViewCell* last = list.visibleCells().last();
  last->setDropHighlight(LVDropHighlightOn);
  rows.count = 0;
  list.reloadData();  // queues every visible cell and asks for none
  LVListViewCell* again = list.dequeueCellWithReusableIdentifier("row");
  // The most recently queued cell comes out first, and it comes out with no drop highlight.
  EXPECT_EQ(again, last);
  EXPECT_EQ(again->dropHighlight(), unsigned(LVDropHighlightNone));
  EXPECT_FALSE(list.dequeueCellWithReusableIdentifier("other"));
}

TEST_F(ListFixture, ShortListGetsADocumentTwoPointsShorterAndNoRowsWithoutADelegate) {
  rows.count = 3;
  rows.height = 60;
  list.setCellSpacing(2);
  list.reloadData();
  // Three 60-point rows with 2 spacing total 186.
  EXPECT_DOUBLE_EQ(list.totalHeight(), 186);
  EXPECT_EQ(list.documentView()->height(), 300);
  // Row 2 starts at 2 times 62.
  EXPECT_EQ(list.rectOfRow(2).y(), 124);

  rows.count = 0;
  list.reloadData();
  EXPECT_TRUE(list.visibleCells().isEmpty());
  EXPECT_EQ(list.selectedRow(), -1);
  // With no rows, arrow moves have nothing to select.
  list.moveDown();
  list.moveUp();
  EXPECT_TRUE(list.selectedRows().empty());

  list.setDelegate(nullptr);
  list.reloadData();
  // Without a delegate there are no rows, so row 0 has an empty rect.
  EXPECT_EQ(list.rectOfRow(0), QRectF());
}

TEST_F(ListFixture, ClicksSelectByModifiersAndNotifyTheDelegate) {
  click(1);
  EXPECT_EQ(list.selectedRow(), 1);
  // A single click posts one selection notification.
  EXPECT_EQ(rows.selectionNotes, 1);
  EXPECT_TRUE(list.visibleCellForRow(1)->isSelected());

  // Single selection with empty selection allowed: Ctrl-click clears the row.
  click(1, Qt::ControlModifier);
  EXPECT_TRUE(list.selectedRows().empty());

  list.setAllowsMultipleSelection(true);
  list.setAllowsEmptySelection(false);
  click(2);
  click(4, Qt::ControlModifier);
  EXPECT_EQ(list.selectedRows(), (LVIndexSet{2, 4}));
  // With several rows selected, the single selected row reads -1.
  EXPECT_EQ(list.selectedRow(), -1);
  click(2, Qt::ShiftModifier);
  // Shift toggles like Ctrl: row 2 leaves the selection.
  EXPECT_EQ(list.selectedRows(), (LVIndexSet{4}));
  // The only selected row cannot be toggled off when the list may not be empty.
  const int notesBefore = rows.selectionNotes;
  click(4, Qt::ShiftModifier);
  EXPECT_EQ(list.selectedRows(), (LVIndexSet{4}));
  EXPECT_EQ(rows.selectionNotes, notesBefore);

  // A plain click on one of several selected rows keeps only that one, once
  // the button is up without a drag.
  list.selectRowIndexes({1, 3}, true);
  click(3);
  EXPECT_EQ(list.selectedRows(), (LVIndexSet{3}));

  // reloadData empties the selection silently; setSelectedRow always posts.
  const int notes = rows.selectionNotes;
  list.reloadData();
  EXPECT_TRUE(list.selectedRows().empty());
  EXPECT_EQ(rows.selectionNotes, notes);
  list.setSelectedRow(2);
  list.setSelectedRow(2);
  // Setting the same row twice still posts twice.
  EXPECT_EQ(rows.selectionNotes, notes + 2);
}

TEST_F(ListFixture, DoubleClickClickBelowRowsAndArrowKeys) {
  QTest::mouseDClick(list.visibleCellForRow(2), Qt::LeftButton, {}, centreOf(2));
  EXPECT_EQ(rows.doubleClicked, (std::vector<quint64>{2}));

  rows.count = 3;
  list.setAllowsEmptySelection(false);
  list.reloadData();
  // y 250 lies below all three rows (0 to 150); with empty selection not allowed the click picks
  // the last row.
  QTest::mouseClick(list.documentView(), Qt::LeftButton, {}, QPoint(50, 250));
  EXPECT_EQ(list.selectedRow(), 2);

  list.setAllowsEmptySelection(true);
  QTest::mouseClick(list.documentView(), Qt::LeftButton, {}, QPoint(50, 250));
  // With empty selection allowed the same click clears the selection.
  EXPECT_TRUE(list.selectedRows().empty());

  rows.count = 20;
  list.reloadData();
  list.setSelectedRow(4);
  for (int i = 0; i < 3; ++i) QTest::keyClick(&list, Qt::Key_Down);
  // Three Down presses from row 4 reach row 7.
  EXPECT_EQ(list.selectedRow(), 7);
  // Row 7 (350-400) is brought into view, its bottom on the view's bottom.
  EXPECT_EQ(list.verticalScrollBar()->value(), 100);
  QTest::keyClick(&list, Qt::Key_Up);
  EXPECT_EQ(list.selectedRow(), 6);
}

TEST_F(ListFixture, ADragStartsOnlyAfterMovingMoreThanTwoPoints) {
  list.setSelectedRow(1);
  LVListViewCell* cell = list.visibleCellForRow(1);
  const QPoint start = centreOf(1);
  QTest::mousePress(cell, Qt::LeftButton, {}, start);
  // A move of 2 points in x and 1 in y stays within the threshold.
  QTest::mouseMove(cell, start + QPoint(2, 1));
  EXPECT_EQ(rows.writeAsks, 0);
  // A 6-point vertical move passes it, so the delegate is asked once to write the rows.
  QTest::mouseMove(cell, start + QPoint(0, 6));
  EXPECT_EQ(rows.writeAsks, 1);
  QTest::mouseRelease(cell, Qt::LeftButton, {}, start + QPoint(0, 6));

  // A still press and release is a click: no drag.
  QTest::mousePress(cell, Qt::LeftButton, {}, start);
  QTest::mouseRelease(cell, Qt::LeftButton, {}, start);
  EXPECT_EQ(rows.writeAsks, 1);

  // Holding the button still for 1.5 s starts the drag as a move would.
  QTest::mousePress(cell, Qt::LeftButton, {}, start);
  // Waits up to the hang guard for the hold to trigger a second write request.
  EXPECT_TRUE(test::waitUntil([&] { return rows.writeAsks == 2; }, test::kHangGuardMs));
  QTest::mouseRelease(cell, Qt::LeftButton, {}, start);
}

TEST_F(ListFixture, DragsOverTheListProposeDropsInDocumentCoordinates) {
  // Drag positions below are in viewport coordinates and must be shifted by this scroll offset.
  list.verticalScrollBar()->setValue(100);  // the viewport's top is the document's y = 100
  QMimeData data;
  data.setText("transition");
  QDragEnterEvent enter(QPoint(50, 125), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  // y 125 in the viewport is document y 225: the middle of row 4 (200-250).
  QDragMoveEvent onRow(QPoint(50, 125), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &onRow);
  EXPECT_TRUE(onRow.isAccepted());
  EXPECT_EQ(list.dropRow(), 4u);
  EXPECT_EQ(list.dropHighlight(), unsigned(LVDropHighlightOn));
  EXPECT_EQ(list.visibleCellForRow(4)->dropHighlight(), unsigned(LVDropHighlightOn));

  // Near the bottom of row 4: a drop above row 5 moves the highlight there.
  QDragMoveEvent above(QPoint(50, 148), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &above);
  EXPECT_EQ(list.dropRow(), 5u);
  EXPECT_EQ(list.visibleCellForRow(4)->dropHighlight(), unsigned(LVDropHighlightNone));
  EXPECT_EQ(list.visibleCellForRow(5)->dropHighlight(), unsigned(LVDropHighlightAbove));

  // The drop at the same point delivers row 5 with an above highlight.
  QDropEvent drop(QPointF(50, 148), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_EQ(rows.accepted.size(), 1u);
  EXPECT_EQ(rows.accepted[0], std::make_pair(quint64(5), unsigned(LVDropHighlightAbove)));
  // After the drop, every highlight is cleared and the drop row resets to 0.
  EXPECT_EQ(list.visibleCellForRow(5)->dropHighlight(), unsigned(LVDropHighlightNone));
  EXPECT_EQ(list.documentView()->dropHighlight(), unsigned(LVDropHighlightNone));
  EXPECT_EQ(list.dropRow(), 0u);
}

TEST_F(ListFixture, AssistivePressTogglesLikeACommandClick) {
  // An assistive press selects row 3, and a second press deselects it, because this list allows an
  // empty selection.
  list.visibleCellForRow(3)->accessibilityPress();
  EXPECT_EQ(list.selectedRow(), 3);
  list.visibleCellForRow(3)->accessibilityPress();
  EXPECT_EQ(list.selectedRow(), -1);
}

TEST(ListCell, NibsGiveTheFirstObjectOfTheAskedClass) {
  LVListViewCell::registerNib("TwoCells", [] {
    // The nib yields a plain object before the cells, so the lookup must skip it and return the
    // first object of the asked class.
    return QObjectList{new QObject, new TestCell, new LVListViewCell};
  });
  TestCell* cell = LVListViewCell::cellLoadedFromNibNamed<TestCell>("TwoCells", "picker");
  ASSERT_TRUE(cell);
  // The loaded cell takes the identifier passed at load time.
  EXPECT_EQ(cell->reusableIdentifier(), "picker");
  delete cell;
  // An unregistered nib, or one holding no cell, gives null.
  EXPECT_FALSE(LVListViewCell::cellLoadedFromNibNamed("Missing", "x"));
  LVListViewCell::registerNib("NoCell", [] { return QObjectList{new QObject}; });
  EXPECT_FALSE(LVListViewCell::cellLoadedFromNibNamed("NoCell", "x"));
}
