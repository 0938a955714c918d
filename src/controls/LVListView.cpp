/*
 * Implements a scrolling list that keeps widgets only for the rows on screen. The delegate
 * supplies the row count, each row's height and a cell for each row. Row tops are cached in
 * cellYOffsets_, and the document view inside the scroll area is sized from their total. Scrolling
 * and resizing recompute the visible range, then queue, reuse or fetch cells to match it.
 * Selection is a set of row indexes: each change redraws the affected cells and posts a
 * notification that the delegate observes. Cell presses go through handleMouseDown,
 * handleMouseDragged and handleMouseUp, and a press on a selected row defers its click until
 * release or drag. Drag events become row proposals that drive both cell and document highlights.
 */
#include "controls/LVListView.h"

#include "controls/ControlsConstants.h"
#include "controls/LVListViewCell.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <mutex>

namespace tessaly {

namespace {

// How long a press on a row may stay still before it counts as a drag.
constexpr int kDragWaitMs = 1500;

// Each of x, y, width and height is rounded on its own. A row at y 22.5 with height 20.4 becomes y
// 23 with height 20.
QRect toPixels(const QRectF& r) {
  return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
}

// Assistive technologies see the list as a list of its visible cells and
// each cell as a row that can be pressed.
class LVListAccessible : public QAccessibleWidget {
 public:
  // Children are the visible cells in visibleCells_ order, so child 0 is the topmost shown cell,
  // not necessarily row 0. The list is read again on each call because cells come and go while
  // scrolling.
  explicit LVListAccessible(LVListView* list) : QAccessibleWidget(list, QAccessible::List) {}
  LVListView* list() const { return static_cast<LVListView*>(object()); }
  int childCount() const override { return static_cast<int>(list()->visibleCells().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto cells = list()->visibleCells();
    if (index < 0 || index >= cells.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(cells[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    const auto cells = list()->visibleCells();
    for (int i = 0; i < cells.size(); ++i) {
      if (cells[i] == child->object()) return i;
    }
    return -1;
  }
};

class LVCellAccessible : public QAccessibleWidget {
 public:
  explicit LVCellAccessible(LVListViewCell* cell) : QAccessibleWidget(cell, QAccessible::Row) {}
  LVListViewCell* cell() const { return static_cast<LVListViewCell*>(object()); }
  // Cells are parented to the document view, so the list is reported as their accessible parent,
  // matching LVListAccessible's children.
  QAccessibleInterface* parent() const override {
    if (cell()->listView()) return QAccessible::queryAccessibleInterface(cell()->listView());
    return QAccessibleWidget::parent();
  }
  // The selected flag mirrors the cell's own isSelected on each query.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = cell()->isSelected();
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) cell()->accessibilityPress();
  }
};

// Returning nullptr leaves every other object to Qt's other factories and default interfaces.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
  if (auto* list = qobject_cast<LVListView*>(object)) return new LVListAccessible(list);
  if (auto* cell = qobject_cast<LVListViewCell*>(object)) return new LVCellAccessible(cell);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Document view

LVListDocumentView::LVListDocumentView(LVListView* listView) : listView_(listView) {}

void LVListDocumentView::setDropHighlight(unsigned highlight) {
  dropHighlight_ = highlight;
  update(visibleRegion());
}

// The document view draws only drop feedback: a half-opaque 2-point frame, inset by 1, around the
// visible part of the document, which is in this widget's coordinates.
void LVListDocumentView::paintEvent(QPaintEvent*) {
  if (dropHighlight_ == LVDropHighlightNone) return;
  QPainter painter(this);
  painter.setBrush(Qt::NoBrush);
  QColor selectedControl = palette().color(QPalette::Highlight);
  selectedControl.setAlphaF(0.5);
  painter.setPen(QPen(selectedControl, 2));
  painter.drawRect(listView_->documentVisibleRect().adjusted(1, 1, -1, -1));
  // Above and Below add a 2-point bar that ends at the last row's bottom. With no rows, the bar
  // lies at y -2 to 0, above this widget's top.
  if (dropHighlight_ == LVDropHighlightAbove || dropHighlight_ == LVDropHighlightBelow) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    const quint64 rows = listView_->numberOfRows();
    if (rows > 0) {
      const QRectF last = listView_->rectOfRow(rows - 1);
      painter.drawRect(QRectF(0, last.y() + last.height() - 2, width(), 2));
    } else {
      painter.drawRect(QRectF(0, -2, width(), 2));
    }
  }
}

void LVListDocumentView::mousePressEvent(QMouseEvent* event) {
  // Presses that land here hit no cell. Left presses go to the list's outside-click rule and
  // others to the base handler.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  listView_->handleMouseDownOutsideCells(event);
}

// ---------------------------------------------------------------------------
// List view

LVListView::LVListView(QWidget* parent)
    : QScrollArea(parent), documentView_(new LVListDocumentView(this)), dragWaitTimer_(new QTimer(this)) {
  // The factory is installed once per process, however many lists are created.
  static std::once_flag accessibility;
  std::call_once(accessibility, [] { QAccessible::installFactory(accessibleFactory); });

  // Scrollers start hidden and widgetResizable is off, so updateDocumentFrame alone decides the
  // vertical scroller and the document's size.
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  setWidget(documentView_);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  // Every change of scroll position works out the visible range again and swaps cells at its
  // edges.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateCells(); });

  dragWaitTimer_->setSingleShot(true);
  dragWaitTimer_->setInterval(kDragWaitMs);
  // The timeout finishes tracking only while a press is pending and the left button is still down.
  // handleMouseUp and finishDragTracking stop the timer otherwise.
  connect(dragWaitTimer_, &QTimer::timeout, this, [this] {
    // Holding the button still long enough starts the drag just as a move does.
    if (press_ && (QGuiApplication::mouseButtons() & Qt::LeftButton)) finishDragTracking();
  });
}

// Clearing the delegate drops the notification observer, whose callback holds the raw delegate
// pointer.
LVListView::~LVListView() { setDelegate(nullptr); }

void LVListView::setDelegate(LVListViewDelegate* delegate) {
  // The old observation is dropped first, so at most one observer forwards selection changes to
  // the current delegate.
  delegateObservation_.reset();
  delegate_ = delegate;
  if (!delegate_) return;
  auto& center = NotificationCenter::defaultCenter();
  delegateObservation_ = ObserverGuard(
      center, center.addObserver(
                  kLVListViewSelectionDidChange,
                  [delegate](const Notification& note) { delegate->listViewSelectionDidChange(note); }, this));
}

double LVListView::heightOfRow(quint64 row) const {
  // Without a delegate every row is 0 high. Heights are asked for again on each call; only the
  // tops are cached.
  return delegate_ ? delegate_->listViewHeightOfRow(const_cast<LVListView*>(this), row) : 0;
}

QRectF LVListView::contentViewRect() const {
  return QRectF(0, 0, viewport()->width(), viewport()->height());
}

// The viewport rectangle is moved down by the scroll value and clipped to the document. Example:
// viewport 200 by 100, scroll 50 and document 200 by 120 give (0, 50, 200, 70).
QRectF LVListView::documentVisibleRect() const {
  const QRectF visible(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
  return visible.intersected(QRectF(QPointF(0, 0), QSizeF(documentView_->size())));
}

QRectF LVListView::rectOfRow(quint64 row) const {
  // Rows past the cached offsets, and any row when there is no delegate, give an empty rectangle.
  if (!delegate_ || row >= cellYOffsets_.size()) return {};
  return QRectF(0, cellYOffsets_[row], contentViewRect().width(), heightOfRow(row));
}

ControlRange LVListView::visibleRange() const {
  if (!delegate_) return {};
  const QRectF visible = documentVisibleRect();
  return lvVisibleRange(
      cellYOffsets_, [this](quint64 row) { return heightOfRow(row); }, contentViewRect().width(), visible.top(),
      visible.height());
}

// Offsets and total height are rebuilt before the document is resized, since updateDocumentFrame
// reads totalHeight_.
void LVListView::cacheCellLayout() {
  if (!delegate_) return;
  LVOffsetTable table = lvBuildOffsetTable(
      numberOfRows_, [this](quint64 row) { return heightOfRow(row); }, cellSpacing_);
  cellYOffsets_ = std::move(table.offsets);
  totalHeight_ = table.totalHeight;
  updateDocumentFrame();
}

void LVListView::updateDocumentFrame() {
  // The vertical scroller shows exactly when the rows are taller than the
  // list, so the content width is known before the cells are placed.
  setVerticalScrollBarPolicy(totalHeight_ > height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Example: rows totalling 80 in a list 150 high give a document 148 high and no scroller.
  // Switching the scroller resizes the viewport.
  const double documentHeight = lvDocumentHeight(totalHeight_, height());
  documentView_->resize(viewport()->width(), std::max(0, qRound(documentHeight)));
}

void LVListView::layoutCell(LVListViewCell* cell, quint64 row) {
  // Cells from the reuse pool or from the delegate are reparented only when needed. The row and
  // the list are set before the cell is shown.
  if (cell->parentWidget() != documentView_) cell->setParent(documentView_);
  cell->setGeometry(toPixels(rectOfRow(row)));
  cell->setListView(this);
  cell->setRow(row);
  cell->show();
}

void LVListView::layoutCells() {
  // Moves the shown cells to their rows' current rectangles without changing which rows are shown,
  // then fits the document frame again.
  for (LVListViewCell* cell : std::as_const(visibleCells_)) {
    cell->setGeometry(toPixels(rectOfRow(cell->row())));
    cell->layoutSubviews();
  }
  updateDocumentFrame();
}

void LVListView::addCellsFromVisibleRange() {
  if (!delegate_ || currentRange_.isNotFound()) return;
  for (quint64 row = currentRange_.location; row < currentRange_.end(); ++row) {
    LVListViewCell* cell = delegate_->listViewCellForRow(this, row);
    // A row for which the delegate gives no cell is skipped, so visibleCells_ stays in ascending
    // row order but may have gaps.
    if (!cell) continue;
    visibleCells_.append(cell);
    layoutCell(cell, row);
  }
}

// Queued cells are hidden but kept alive for dequeueCellWithReusableIdentifier.
void LVListView::enqueueCell(LVListViewCell* cell) {
  reusableCells_.append(cell);
  visibleCells_.removeOne(cell);
  cell->hide();
}

// The selection is cleared directly, with no redraw and no selection notification.
void LVListView::reloadData() {
  for (LVListViewCell* cell : std::as_const(visibleCells_)) {
    reusableCells_.append(cell);
    cell->hide();
  }
  visibleCells_.clear();
  cellYOffsets_.clear();
  currentRange_ = {};
  selectedRows_.clear();
  lastSelectedRow_ = -1;
  if (!delegate_) return;
  // Layout from here on may resize the viewport. The guard stops resizeEvent from rebuilding the
  // cells in the middle of the reload.
  const QScopedValueRollback<bool> guard(layingOut_, true);
  numberOfRows_ = delegate_->numberOfRowsInListView(this);
  cacheCellLayout();
  currentRange_ = visibleRange();
  addCellsFromVisibleRange();
  layoutCells();
}

void LVListView::reloadRowAtIndex(quint64) {
  // Recomputes every row offset and moves the shown cells. Which cells are shown, and
  // currentRange_, stay as they were.
  const QScopedValueRollback<bool> guard(layingOut_, true);
  cacheCellLayout();
  layoutCells();
}

LVListViewCell* LVListView::dequeueCellWithReusableIdentifier(const QString& identifier) {
  // Searches from the back, so the most recently queued cell with a matching identifier is reused
  // first. Returns nullptr when none matches.
  for (qsizetype i = reusableCells_.size() - 1; i >= 0; --i) {
    LVListViewCell* cell = reusableCells_[i];
    if (cell->reusableIdentifier() != identifier) continue;
    reusableCells_.removeAt(i);
    cell->prepareForReuse();
    return cell;
  }
  return nullptr;
}

LVListViewCell* LVListView::visibleCellForRow(quint64 row) const {
  for (LVListViewCell* cell : visibleCells_) {
    if (cell->row() == row) return cell;
  }
  return nullptr;
}

QList<LVListViewCell*> LVListView::visibleCellsForRowIndexes(const LVIndexSet& rows) const {
  QList<LVListViewCell*> cells;
  for (LVListViewCell* cell : visibleCells_) {
    if (rows.count(cell->row())) cells.append(cell);
  }
  return cells;
}

void LVListView::updateCells() {
  if (!delegate_) return;
  const ControlRange next = visibleRange();
  // An unchanged range costs no cell work.
  if (next == currentRange_) return;
  const LVCellUpdatePlan plan = lvPlanCellUpdate(currentRange_, next);
  // For disjoint ranges, all shown cells go to the pool and the new range is filled again from the
  // delegate.
  if (plan.rebuild) {
    for (LVListViewCell* cell : std::as_const(visibleCells_)) {
      reusableCells_.append(cell);
      cell->hide();
    }
    visibleCells_.clear();
    currentRange_ = next;
    addCellsFromVisibleRange();
    return;
  }
  // Prepend rows come in descending order, so each new cell goes in front of the one before it and
  // the list stays ascending. Example: moving from {5, 4} to {3, 4} prepends 4, then 3.
  for (quint64 row : plan.prepend) {
    if (LVListViewCell* cell = delegate_->listViewCellForRow(this, row)) {
      visibleCells_.prepend(cell);
      layoutCell(cell, row);
    }
  }
  // Cells leave by the rows they show, so a delegate that skipped a row
  // cannot make the wrong cells go.
  while (!visibleCells_.isEmpty() && visibleCells_.first()->row() < next.location) {
    enqueueCell(visibleCells_.first());
  }
  for (quint64 row : plan.append) {
    if (LVListViewCell* cell = delegate_->listViewCellForRow(this, row)) {
      visibleCells_.append(cell);
      layoutCell(cell, row);
    }
  }
  // Trailing cells are queued while their row is at or past next.end().
  while (!visibleCells_.isEmpty() && visibleCells_.last()->row() >= next.end()) {
    enqueueCell(visibleCells_.last());
  }
  currentRange_ = next;
}

void LVListView::relayoutAfterResize() {
  if (!delegate_) return;
  const QScopedValueRollback<bool> guard(layingOut_, true);
  // The rows change width: the shown cells are dropped, not reused.
  for (LVListViewCell* cell : std::as_const(visibleCells_)) {
    cell->hide();
    // Deleted cells bypass the reuse pool; cells already queued there stay in it.
    cell->deleteLater();
  }
  visibleCells_.clear();
  cacheCellLayout();
  // cacheCellLayout may show or hide the scroller, so the range is taken only after it.
  currentRange_ = visibleRange();
  addCellsFromVisibleRange();
}

void LVListView::resizeEvent(QResizeEvent* event) {
  // Both the list's and its viewport's resizes arrive here. A layout pass
  // that shows or hides the scroller resizes the viewport itself and has
  // already placed the cells for the new width.
  QScrollArea::resizeEvent(event);
  if (!layingOut_) relayoutAfterResize();
}

// ---------------------------------------------------------------------------
// Selection

void LVListView::redrawCells(const LVIndexSet& rows) {
  for (LVListViewCell* cell : visibleCellsForRowIndexes(rows)) cell->update();
}

void LVListView::postSelectionDidChangeNotification() {
  NotificationCenter::defaultCenter().post(kLVListViewSelectionDidChange,
                                           QVariant::fromValue(static_cast<QObject*>(this)), {}, this);
}

void LVListView::selectRowIndexes(const LVIndexSet& rows, bool byExtendingSelection) {
  // changed collects every row whose look may change: the new rows, plus all previously selected
  // rows when replacing. Example: with {2} selected, selecting {5} without extending redraws rows
  // 2 and 5 and leaves {5}. The notification is posted even when nothing changed.
  LVIndexSet changed = rows;
  if (!byExtendingSelection) {
    changed.insert(selectedRows_.begin(), selectedRows_.end());
    selectedRows_.clear();
  }
  selectedRows_.insert(rows.begin(), rows.end());
  redrawCells(changed);
  postSelectionDidChangeNotification();
}

void LVListView::deselectRowIndexes(const LVIndexSet& rows) {
  // Rows that were not selected are skipped by erase but still redrawn, and the notification is
  // posted regardless.
  for (quint64 row : rows) selectedRows_.erase(row);
  redrawCells(rows);
  postSelectionDidChangeNotification();
}

// A copy is passed because deselectRowIndexes erases from selectedRows_ while it iterates its
// argument.
void LVListView::deselectRows() { deselectRowIndexes(LVIndexSet(selectedRows_)); }

void LVListView::setSelectedRows(const LVIndexSet& rows) { selectRowIndexes(rows, false); }

void LVListView::setSelectedRow(quint64 row) { selectRowIndexes({row}, false); }

qint64 LVListView::selectedRow() const {
  // -1 means that no row, or several rows, are selected.
  return selectedRows_.size() == 1 ? static_cast<qint64>(*selectedRows_.begin()) : -1;
}

void LVListView::selectAll() {
  if (!allowsMultipleSelection_) return;
  LVIndexSet all;
  for (quint64 row = 0; row < numberOfRows_; ++row) all.insert(row);
  selectRowIndexes(all, false);
}

// Empties the selection without consulting allowsEmptySelection_.
void LVListView::deselectAll() { setSelectedRows({}); }

bool LVListView::validateMenuItem(MenuCommand command) const {
  switch (command) {
    case MenuCommand::SelectAll:
      return lvCanSelectAll(allowsMultipleSelection_, selectedRows_.size(), numberOfRows_);
    case MenuCommand::DeselectAll:
      return lvCanDeselectAll(allowsEmptySelection_, selectedRows_.size());
    case MenuCommand::Other:
      break;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Scrolling and keys

void LVListView::scrollRowIntoView(quint64 row, bool onlyWhenHidden) {
  // The row must exist both in the row count and in the cached offsets.
  if (row >= numberOfRows_ || row >= cellYOffsets_.size()) return;
  const QRectF rowRect = rectOfRow(row);
  const QRectF visible = documentVisibleRect();
  // The full viewport height is used, not the clipped visible height, so the cap in
  // lvScrollTopForRow is the document height minus the viewport height.
  if (auto top = lvScrollTopForRow(rowRect.y(), rowRect.height(), visible.y(), viewport()->height(),
                                   documentView_->height(), onlyWhenHidden)) {
    verticalScrollBar()->setValue(qRound(*top));
  }
}

void LVListView::scrollRowToVisible(quint64 row) { scrollRowIntoView(row, true); }

void LVListView::scrollToRow(quint64 row) { scrollRowIntoView(row, false); }

void LVListView::moveUp() {
  // Moves to the row above the lowest selected row and leaves only that row selected. At row 0
  // nothing happens.
  if (auto row = lvMoveUpTarget(selectedRows_)) {
    selectRowIndexes({*row}, false);
    scrollRowToVisible(*row);
  }
}

void LVListView::moveDown() {
  if (auto row = lvMoveDownTarget(selectedRows_, numberOfRows_)) {
    selectRowIndexes({*row}, false);
    scrollRowToVisible(*row);
  }
}

void LVListView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      moveUp();
      return;
    case Qt::Key_Down:
      moveDown();
      return;
    default:
      // Other keys go to QWidget's handler, not QScrollArea's.
      QWidget::keyPressEvent(event);
  }
}

// ---------------------------------------------------------------------------
// Mouse

void LVListView::handleMouseDown(const QMouseEvent* event, LVListViewCell* cell) {
  if (!cell) return;
  const quint64 row = cell->row();
  const bool wasSelected = selectedRows_.count(row) > 0;
  // A double click reports the row to the delegate and then still goes through the normal
  // selection steps below.
  if (event && event->type() == QEvent::MouseButtonDblClick && delegate_) {
    delegate_->listViewRowDoubleClicked(this, row);
  }
  setFocus(Qt::MouseFocusReason);
  // A null event (the accessibility press) counts as a toggle, and so does holding Ctrl, Meta or
  // Shift.
  const bool toggle =
      !event || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier));

  if (wasSelected && event) {
    // The press may start dragging the selection: its click only counts
    // once the button comes up without a drag.
    press_ = PendingPress{cell, event->globalPosition(), toggle, true};
    dragWaitTimer_->start();
    return;
  }
  // Presses on unselected rows, and presses without an event, take effect now. Drag tracking
  // starts only if the row ended up selected and the click did not stop drags.
  const LVClickOutcome outcome =
      lvClickSelection(wasSelected, selectedRows_.size(), toggle, allowsMultipleSelection_, allowsEmptySelection_);
  applyClick(row, outcome.action);
  if (!outcome.stop && event && selectedRows_.count(row)) {
    press_ = PendingPress{cell, event->globalPosition(), toggle, false};
    dragWaitTimer_->start();
  }
}

void LVListView::handleMouseDragged(const QMouseEvent* event, LVListViewCell* cell) {
  // Only moves over the cell that was pressed count. More than 2 points along either axis starts
  // the drag.
  if (!press_ || press_->cell != cell) return;
  const QPointF start = press_->startGlobal;
  const QPointF now = event->globalPosition();
  if (lvDragDistanceExceeded(start.x(), start.y(), now.x(), now.y())) finishDragTracking();
}

void LVListView::applyClick(quint64 row, LVClickAction action) {
  switch (action) {
    case LVClickAction::DeselectRow:
      deselectRowIndexes({row});
      break;
    case LVClickAction::SelectOnly:
      selectRowIndexes({row}, false);
      break;
    case LVClickAction::AddRow:
      selectRowIndexes({row}, true);
      break;
    case LVClickAction::None:
      break;
  }
}

void LVListView::applyDeferredClick(const PendingPress& press) {
  // The outcome is worked out from the selection at release or drag time, not at press time.
  // Example: with rows {1, 2, 3} selected, a plain click on 2 gives SelectOnly on release and
  // leaves {2}, while a drag instead carries all three rows.
  if (!press.deferredSelection || !press.cell) return;
  const quint64 row = press.cell->row();
  applyClick(row, lvClickSelection(selectedRows_.count(row) > 0, selectedRows_.size(), press.toggle,
                                   allowsMultipleSelection_, allowsEmptySelection_)
                      .action);
}

void LVListView::handleMouseUp(const QMouseEvent*, LVListViewCell* cell) {
  if (!press_ || press_->cell != cell) return;
  // press_ is copied and cleared before the click is applied. A release over another cell leaves
  // the press pending.
  const PendingPress press = *press_;
  press_.reset();
  dragWaitTimer_->stop();
  applyDeferredClick(press);
}

void LVListView::finishDragTracking() {
  // Needs a pending press; both callers check press_ before calling.
  const PendingPress press = *press_;
  press_.reset();
  dragWaitTimer_->stop();
  if (!press.cell) return;
  // When the delegate refuses the drag, a deferred click still counts.
  if (!attemptDrag(press.cell)) applyDeferredClick(press);
}

void LVListView::handleMouseDownOutsideCells(const QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // Without an event, y is 0. Example: empty selection not allowed, offsets 0, 22 and 44, and a
  // click at y 60 below the rows: row 2 is selected.
  const double y = event ? documentView_->mapFromGlobal(event->globalPosition()).y() : 0;
  const LVOutsideClickOutcome outcome = lvOutsideClick(cellYOffsets_, y, allowsEmptySelection_);
  if (outcome.deselectAll) {
    deselectRows();
  } else if (outcome.selectRow) {
    selectRowIndexes({*outcome.selectRow}, false);
  }
}

QPixmap LVListView::dragImageForRows(const LVIndexSet& rows, QRectF* bounds) const {
  QRectF box;
  const auto cells = visibleCellsForRowIndexes(rows);
  // Only rows with a visible cell contribute. The box is the union of their rectangles in document
  // coordinates and is reported even when empty.
  for (LVListViewCell* cell : cells) box = box.united(rectOfRow(cell->row()));
  if (bounds) *bounds = box;
  if (box.isEmpty()) return {};
  QPixmap image(box.size().toSize());
  image.fill(Qt::transparent);
  QPainter painter(&image);
  for (LVListViewCell* cell : cells) {
    const QRectF rowRect = rectOfRow(cell->row());
    // Each cell's grab is drawn at its offset inside the box.
    painter.drawPixmap(rowRect.topLeft() - box.topLeft(), cell->grab());
  }
  return image;
}

bool LVListView::attemptDrag(LVListViewCell* cell) {
  if (!delegate_) return false;
  QRectF box;
  const QPixmap image = dragImageForRows(selectedRows_, &box);
  // The mime data is made before the delegate is asked and deleted if the delegate refuses.
  // Otherwise QDrag owns it.
  auto* data = new QMimeData;
  if (!delegate_->listViewWriteRowsWithIndexes(this, selectedRows_, data)) {
    delete data;
    return false;
  }
  auto* drag = new QDrag(cell);
  drag->setMimeData(data);
  if (!image.isNull()) {
    drag->setPixmap(image);
    const QPoint pointer = documentView_->mapFromGlobal(QCursor::pos());
    // The hot spot keeps the image under the pointer at the same offset the rows had from it.
    drag->setHotSpot(pointer - box.topLeft().toPoint());
  }
  // exec blocks until the drag ends, and the method returns true whatever the drop did.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  return true;
}

// ---------------------------------------------------------------------------
// Drops

void LVListView::setShowsDropHighlight(bool shows) {
  documentView_->setDropHighlight(shows ? LVDropHighlightOn : LVDropHighlightNone);
}

void LVListView::setDropRow(quint64 row, unsigned dropHighlight) {
  // Only stores the proposal and repaints; cell highlights are not touched here.
  dropRow_ = row;
  dropHighlight_ = dropHighlight;
  viewport()->update();
  documentView_->update();
}

void LVListView::clearDropHighlights() {
  // The cell that shows the current proposal is cleared first (the last row for a drop after the
  // end), then the document's highlight.
  if (auto target = lvDropCellTarget({dropRow_, dropHighlight_}, numberOfRows_)) {
    if (LVListViewCell* cell = visibleCellForRow(target->row)) cell->setDropHighlight(LVDropHighlightNone);
  }
  setShowsDropHighlight(false);
}

Qt::DropAction LVListView::draggingUpdated(QDropEvent* event) {
  // The last proposal is kept so its cell can be unhighlighted when the target moves.
  const LVDropProposal previous{dropRow_, dropHighlight_};
  if (!delegate_) return Qt::IgnoreAction;
  // Drag events reach the list from its viewport, in viewport coordinates.
  const QPointF point = documentView_->mapFrom(viewport(), event->position().toPoint());
  std::optional<std::pair<double, double>> lastBand;
  if (numberOfRows_ > 0) {
    // Only the last row needs a cell frame, since lvDropProposal takes the inner rows' bands from
    // the offsets.
    if (LVListViewCell* last = visibleCellForRow(numberOfRows_ - 1)) {
      lastBand = std::make_pair<double, double>(last->geometry().top(), last->geometry().top() + last->height());
    }
  }
  const LVDropProposal proposal = lvDropProposal(cellYOffsets_, point.y(), lastBand);
  dropRow_ = proposal.row;
  dropHighlight_ = proposal.highlight;
  const Qt::DropAction operation = delegate_->listViewValidateDrop(this, event, dropRow_, dropHighlight_);
  // A refused drop returns before any highlight changes, although dropRow_ and dropHighlight_
  // already hold the new proposal.
  if (operation == Qt::IgnoreAction) return operation;
  // An unchanged target skips repainting.
  if (previous.row == proposal.row && previous.highlight == proposal.highlight) return operation;
  if (auto old = lvDropCellTarget(previous, numberOfRows_)) {
    if (LVListViewCell* cell = visibleCellForRow(old->row)) cell->setDropHighlight(LVDropHighlightNone);
  }
  if (auto target = lvDropCellTarget(proposal, numberOfRows_)) {
    if (LVListViewCell* cell = visibleCellForRow(target->row)) cell->setDropHighlight(target->highlight);
  }
  // After the last row, the document shows the bar; otherwise it shows only the frame.
  documentView_->setDropHighlight(proposal.row == numberOfRows_ ? LVDropHighlightAbove : LVDropHighlightOn);
  return operation;
}

void LVListView::dragEnterEvent(QDragEnterEvent* event) {
  // Without a delegate the entry is refused, so no move or drop events follow.
  if (!delegate_) return event->ignore();
  const Qt::DropAction operation = draggingUpdated(event);
  // Accept the entry either way so that moves keep coming: the delegate may
  // take the drop at another row.
  event->accept();
  if (operation != Qt::IgnoreAction) event->setDropAction(operation);
}

void LVListView::dragMoveEvent(QDragMoveEvent* event) {
  const Qt::DropAction operation = draggingUpdated(event);
  // A refused position hides the document highlight but leaves cell highlights as draggingUpdated
  // last set them.
  if (operation == Qt::IgnoreAction) {
    setShowsDropHighlight(false);
    event->ignore();
    return;
  }
  event->setDropAction(operation);
  event->accept();
}

void LVListView::dragLeaveEvent(QDragLeaveEvent*) {
  // Highlights are cleared before the proposal is reset, since clearing finds the cell through
  // that proposal.
  clearDropHighlights();
  dropRow_ = 0;
  dropHighlight_ = LVDropHighlightNone;
}

void LVListView::dropEvent(QDropEvent* event) {
  // The delegate gets the proposal from the last drag move, and highlights are cleared afterwards
  // whatever it answers.
  const bool accepted = delegate_ && delegate_->listViewAcceptDrop(this, event, dropRow_, dropHighlight_);
  clearDropHighlights();
  dropRow_ = 0;
  dropHighlight_ = LVDropHighlightNone;
  if (accepted) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace tessaly
