#pragma once
// A vertically scrolling list whose rows are whole widgets (LVListViewCell)
// supplied by a delegate. Only the rows that meet the visible area exist as
// live cells; rows scrolled out are hidden and queued for reuse, and the
// delegate gets them back through dequeueCellWithReusableIdentifier(). A
// cached table of row offsets makes any row's rectangle a constant-time
// lookup.
//
// Coordinates are the document's: y grows downwards from the top of row 0;
// lengths are points. Main thread only.

#include "controls/ControlRange.h"
#include "controls/LVListLayout.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>

class QDropEvent;
class QMimeData;
class QMouseEvent;
class QTimer;

namespace tessaly {

class LVListView;
class LVListViewCell;

// The list's supplier of rows. The optional operations have defaults that
// behave as if the delegate did not implement them.
class LVListViewDelegate {
 public:
  virtual ~LVListViewDelegate() = default;

  virtual quint64 numberOfRowsInListView(LVListView* listView) = 0;
  virtual double listViewHeightOfRow(LVListView* listView, quint64 row) = 0;
  // A cell for the row: a dequeued one or a new one (the list takes it into
  // its document view).
  virtual LVListViewCell* listViewCellForRow(LVListView* listView, quint64 row) = 0;

  // "LVListViewSelectionDidChange" from this delegate's list.
  virtual void listViewSelectionDidChange(const Notification&) {}
  virtual void listViewRowDoubleClicked(LVListView*, quint64) {}
  // Fill the drag's data for the rows; true lets the drag start.
  virtual bool listViewWriteRowsWithIndexes(LVListView*, const LVIndexSet&, QMimeData*) { return false; }
  // The operation a drop at (row, highlight) would do; Qt::IgnoreAction refuses it.
  virtual Qt::DropAction listViewValidateDrop(LVListView*, const QDropEvent*, quint64, unsigned) {
    return Qt::IgnoreAction;
  }
  virtual bool listViewAcceptDrop(LVListView*, const QDropEvent*, quint64, unsigned) { return false; }
};

// The scroll area's document: holds the cells and takes clicks that hit no
// cell. Owned by its list.
class LVListDocumentView : public QWidget {
  Q_OBJECT

 public:
  explicit LVListDocumentView(LVListView* listView);

  LVListView* listView() const { return listView_; }
  unsigned dropHighlight() const { return dropHighlight_; }
  void setDropHighlight(unsigned highlight);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  LVListView* listView_;
  unsigned dropHighlight_ = LVDropHighlightNone;
};

class LVListView : public QScrollArea {
  Q_OBJECT

 public:
  explicit LVListView(QWidget* parent = nullptr);
  ~LVListView() override;

  // Not owned. The delegate hears "LVListViewSelectionDidChange" from this
  // list through listViewSelectionDidChange() while it is the delegate.
  LVListViewDelegate* delegate() const { return delegate_; }
  void setDelegate(LVListViewDelegate* delegate);

  // Queues every cell, empties the selection (without a notification), asks
  // the delegate for the rows and shows the visible ones.
  void reloadData();
  // Rebuilds the offset table and re-places the visible cells.
  void reloadRowAtIndex(quint64 row);
  quint64 numberOfRows() const { return numberOfRows_; }

  // The most recently queued cell with that identifier, prepared for reuse,
  // or nullptr.
  LVListViewCell* dequeueCellWithReusableIdentifier(const QString& identifier);

  QList<LVListViewCell*> visibleCells() const { return visibleCells_; }
  LVListViewCell* cellForRowAtIndex(quint64 row) const { return visibleCellForRow(row); }
  LVListViewCell* visibleCellForRow(quint64 row) const;
  QList<LVListViewCell*> visibleCellsForRowIndexes(const LVIndexSet& rows) const;
  ControlRange currentRange() const { return currentRange_; }
  ControlRange visibleRange() const;
  // (0, offset, content width, height) of a row; the zero rectangle for a row
  // past the count or without a delegate.
  QRectF rectOfRow(quint64 row) const;
  QRectF contentViewRect() const;
  double totalHeight() const { return totalHeight_; }
  // The document's visible rectangle.
  QRectF documentVisibleRect() const;

  // Selection.
  void selectAll();
  void deselectAll();
  void setSelectedRow(quint64 row);
  qint64 selectedRow() const;  // -1 unless exactly one row is selected
  void setSelectedRows(const LVIndexSet& rows);
  const LVIndexSet& selectedRows() const { return selectedRows_; }
  void selectRowIndexes(const LVIndexSet& rows, bool byExtendingSelection);
  void deselectRowIndexes(const LVIndexSet& rows);
  void deselectRows();
  void postSelectionDidChangeNotification();

  // Whether the Edit menu's "select all" / "deselect all" apply now.
  enum class MenuCommand { SelectAll, DeselectAll, Other };
  bool validateMenuItem(MenuCommand command) const;

  void scrollRowToVisible(quint64 row);
  void scrollToRow(quint64 row);
  void moveUp();
  void moveDown();

  double cellSpacing() const { return cellSpacing_; }
  void setCellSpacing(double spacing) { cellSpacing_ = spacing; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
  bool allowsEmptySelection() const { return allowsEmptySelection_; }
  void setAllowsEmptySelection(bool allows) { allowsEmptySelection_ = allows; }
  bool verticalMotionCanBeginDrag() const { return verticalMotionCanBeginDrag_; }
  void setVerticalMotionCanBeginDrag(bool can) { verticalMotionCanBeginDrag_ = can; }
  bool usesLiveResize() const { return usesLiveResize_; }
  void setUsesLiveResize(bool uses) { usesLiveResize_ = uses; }
  qint64 lastSelectedRow() const { return lastSelectedRow_; }

  // Drop feedback.
  void setShowsDropHighlight(bool shows);
  void setDropRow(quint64 row, unsigned dropHighlight);
  quint64 dropRow() const { return dropRow_; }
  unsigned dropHighlight() const { return dropHighlight_; }

  LVListDocumentView* documentView() const { return documentView_; }

  // Mouse handling, called by the cells and the document view. `event` is
  // nullptr for the assistive press action.
  void handleMouseDown(const QMouseEvent* event, LVListViewCell* cell);
  void handleMouseDragged(const QMouseEvent* event, LVListViewCell* cell);
  void handleMouseUp(const QMouseEvent* event, LVListViewCell* cell);
  void handleMouseDownOutsideCells(const QMouseEvent* event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void cacheCellLayout();
  void updateDocumentFrame();
  void layoutCells();
  void layoutCell(LVListViewCell* cell, quint64 row);
  void addCellsFromVisibleRange();
  void enqueueCell(LVListViewCell* cell);
  void updateCells();
  void relayoutAfterResize();
  void redrawCells(const LVIndexSet& rows);
  void scrollRowIntoView(quint64 row, bool onlyWhenHidden);
  double heightOfRow(quint64 row) const;
  bool attemptDrag(LVListViewCell* cell);
  QPixmap dragImageForRows(const LVIndexSet& rows, QRectF* bounds) const;
  Qt::DropAction draggingUpdated(QDropEvent* event);
  void clearDropHighlights();
  void finishDragTracking();
  void applyClick(quint64 row, LVClickAction action);

  LVListViewDelegate* delegate_ = nullptr;
  ObserverGuard delegateObservation_;
  LVListDocumentView* documentView_;
  QList<LVListViewCell*> reusableCells_;
  QList<LVListViewCell*> visibleCells_;
  ControlRange currentRange_;
  quint64 numberOfRows_ = 0;
  LVIndexSet selectedRows_;
  double totalHeight_ = 0;
  std::vector<double> cellYOffsets_;
  double cellSpacing_ = 0;
  bool allowsEmptySelection_ = true;
  bool allowsMultipleSelection_ = false;
  qint64 lastSelectedRow_ = -1;
  bool verticalMotionCanBeginDrag_ = false;
  bool usesLiveResize_ = true;
  quint64 dropRow_ = 0;
  unsigned dropHighlight_ = LVDropHighlightNone;
  bool layingOut_ = false;

  // A press waiting to become a click or a drag. A press on an already
  // selected row changes the selection only when it ends without a drag.
  struct PendingPress {
    QPointer<LVListViewCell> cell;
    QPointF startGlobal;
    bool toggle = false;
    bool deferredSelection = false;
  };
  std::optional<PendingPress> press_;
  void applyDeferredClick(const PendingPress& press);
  QTimer* dragWaitTimer_;
};

}  // namespace tessaly
