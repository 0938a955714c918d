#include "views/dialogs/ThumbnailBrowserView.h"

#include "model/MainObjectServices.h"
#include "platform/image/ImageDecoder.h"

#include <QDateTime>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <limits>

namespace tessaly {

namespace {

constexpr QSize kThumbnailSize(128, 96);
// Set on an item once it shows its picture.
constexpr int kShowsPictureRole = Qt::UserRole + 1;

// A file's picture as the grid keeps it: a file written again (a slide
// turned in place) is another picture.
QString pictureKey(const QString& path) {
  const QFileInfo info(path);
  return path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
         QString::number(info.size());
}

QIcon plainCellIcon() {
  QPixmap cell(kThumbnailSize);
  cell.fill(QColor(0xd8, 0xd8, 0xd8));
  return QIcon(cell);
}

}  // namespace

ThumbnailBrowserView::~ThumbnailBrowserView() {
  // Answers still on their way find the grid gone.
  if (asks_) asks_->drop();
}

ThumbnailBrowserView::ThumbnailBrowserView(QWidget* parent) : QListWidget(parent), plainCell_(plainCellIcon()) {
  setViewMode(QListView::IconMode);
  setIconSize(kThumbnailSize);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setSpacing(8);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
  setWordWrap(true);
}

void ThumbnailBrowserView::setAllowsReordering(bool allows) {
  // A static layout refuses drags; dropEvent below decides what a drop does.
  setMovement(allows ? QListView::Snap : QListView::Static);
  setDragEnabled(allows);
  setAcceptDrops(allows);
  viewport()->setAcceptDrops(allows);
  // The grid draws its own insertion bar (paintEvent).
  setDropIndicatorShown(false);
  setDragDropMode(allows ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

PictureAsks& ThumbnailBrowserView::pictureAsks() {
  if (MainObjectServices* main = MainObjectServices::mainObject())
    if (PictureAsks* asks = main->windowPictureAsks()) return *asks;
  if (!ownAsks_) ownAsks_ = std::make_unique<PictureAsks>(QStringLiteral("grid pictures"));
  return *ownAsks_;
}

void ThumbnailBrowserView::reloadData() {
  clear();
  // The rows the answers on their way were for are gone.
  if (asks_) asks_->drop();
  asks_.reset();
  if (!dataSource_) return;
  // Decoded at the small size, which keeps big pictures cheap.
  DecodeOptions options;
  options.maxSide = std::max(kThumbnailSize.width(), kThumbnailSize.height());
  const int count = dataSource_->numberOfItemsInImageBrowser();
  for (int i = 0; i < count; ++i) {
    const QString path = dataSource_->imagePathAtIndex(i);
    auto* item = new QListWidgetItem(plainCell_, dataSource_->imageTitleAtIndex(i), this);
    item->setSizeHint(kThumbnailSize + QSize(16, 36));
    const QString key = pictureKey(path);
    if (const auto seen = pictures_.constFind(key); seen != pictures_.cend()) {
      item->setIcon(*seen);
      item->setData(kShowsPictureRole, !seen->isNull());
      continue;
    }
    if (!asks_) asks_ = PictureAsks::newBatch();
    pictureAsks().ask(asks_, path, options,
                      [this, i, key](const QImage& picture, const QString&) { pictureArrived(i, key, picture); });
  }
}

void ThumbnailBrowserView::pictureArrived(int row, const QString& key, const QImage& picture) {
  // Only answers of the present fill arrive: `row` is the item asked for.
  const QIcon icon =
      picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture.scaled(kThumbnailSize, Qt::KeepAspectRatio)));
  pictures_.insert(key, icon);
  if (QListWidgetItem* it = item(row)) {
    it->setIcon(icon);
    it->setData(kShowsPictureRole, !icon.isNull());
  }
}

bool ThumbnailBrowserView::showsPictureAt(int row) const {
  const QListWidgetItem* it = item(row);
  return it && it->data(kShowsPictureRole).toBool();
}

QList<int> ThumbnailBrowserView::selectionIndexes() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int ThumbnailBrowserView::dropIndexAt(const QPoint& pos) const { return dropGapAt(pos).index; }

ThumbnailBrowserView::DropGap ThumbnailBrowserView::dropGapAt(const QPoint& pos) const {
  const int n = count();
  if (n == 0) return {};
  QList<QRect> rects;
  for (int i = 0; i < n; ++i) rects << visualRect(model()->index(i, 0));
  // The grid's rows are runs of items sharing a top edge; the pointer's row
  // is the one nearest it vertically (a point above the first row or below
  // the last counts for that row).
  int first = 0, last = n - 1, bottom = rects[0].bottom(), best = std::numeric_limits<int>::max();
  for (int i = 0; i < n;) {
    int j = i, rowBottom = rects[i].bottom();
    while (j + 1 < n && rects[j + 1].top() == rects[i].top()) rowBottom = std::max(rowBottom, rects[++j].bottom());
    const int distance = pos.y() < rects[i].top() ? rects[i].top() - pos.y() : std::max(0, pos.y() - rowBottom);
    if (distance < best) {
      best = distance;
      first = i;
      last = j;
      bottom = rowBottom;
    }
    i = j + 1;
  }
  // Within the row: before the first item whose middle is right of the pointer.
  DropGap gap{last + 1, {}};
  for (int k = first; k <= last; ++k) {
    if (pos.x() <= rects[k].center().x()) {
      gap.index = k;
      break;
    }
  }
  const int half = std::max(1, spacing() / 2);
  int x = 0;
  if (gap.index > first && gap.index <= last)
    x = (rects[gap.index - 1].right() + 1 + rects[gap.index].left()) / 2;
  else if (gap.index == first)
    x = rects[first].left() - half;
  else
    x = rects[last].right() + 1 + half;
  x = std::clamp(x, 1, std::max(1, viewport()->width() - 2));
  gap.marker = QRect(x - 1, rects[first].top(), 3, bottom - rects[first].top() + 1);
  return gap;
}

bool ThumbnailBrowserView::isOwnReorder(const QDropEvent* event) const {
  return event->source() == this && dataSource_ && dragDropMode() == QAbstractItemView::InternalMove;
}

void ThumbnailBrowserView::setDropMarker(const QRect& marker) {
  if (marker == dropMarker_) return;
  viewport()->update(dropMarker_);
  dropMarker_ = marker;
  viewport()->update(dropMarker_);
}

void ThumbnailBrowserView::startDrag(Qt::DropActions) {
  // The grid's own drag: the list view's icon mode would place the pictures
  // freely where they are dropped and refuse drops onto other items.
  const QModelIndexList indexes = selectedIndexes();
  if (indexes.isEmpty()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(model()->mimeData(indexes));
  const QModelIndex shown = currentIndex().isValid() && selectionModel()->isSelected(currentIndex())
                                ? currentIndex()
                                : indexes.first();
  const QIcon icon = shown.data(Qt::DecorationRole).value<QIcon>();
  if (!icon.isNull()) {
    const QPixmap pixmap = icon.pixmap(iconSize() / 2);
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
  }
  drag->exec(Qt::MoveAction, Qt::MoveAction);
  setDropMarker({});
}

void ThumbnailBrowserView::dragEnterEvent(QDragEnterEvent* event) {
  if (!isOwnReorder(event)) {
    event->ignore();
    return;
  }
  QAbstractItemView::dragEnterEvent(event);  // the dragging state, which scrolls at the edges
  setDropMarker(dropGapAt(event->position().toPoint()).marker);
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void ThumbnailBrowserView::dragMoveEvent(QDragMoveEvent* event) {
  if (!isOwnReorder(event)) {
    event->ignore();
    return;
  }
  // The item view's own handling scrolls at the edges; it would refuse a drop
  // onto an item, which here means the gap beside it.
  QAbstractItemView::dragMoveEvent(event);
  setDropMarker(dropGapAt(event->position().toPoint()).marker);
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void ThumbnailBrowserView::dragLeaveEvent(QDragLeaveEvent* event) {
  QAbstractItemView::dragLeaveEvent(event);
  setDropMarker({});
}

void ThumbnailBrowserView::dropEvent(QDropEvent* event) {
  setDropMarker({});
  stopAutoScroll();
  setState(QAbstractItemView::NoState);
  // The data source owns the order: tell it, then show what it made of it.
  if (!isOwnReorder(event)) {
    event->ignore();
    return;
  }
  const QList<int> moving = selectionIndexes();
  const int destination = dropIndexAt(event->position().toPoint());
  // Nothing is taken out of the grid by the drag itself: the reload does it.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (moving.isEmpty() || !dataSource_->moveItemsAtIndexes(moving, destination)) return;
  // Where each row went: the same block move applied to the row numbers.
  QList<int> rows;
  for (int i = 0; i < count(); ++i) rows << i;
  moveItemsAsBlock(rows, moving, destination);
  reloadData();
  // The moved items stay selected where they landed.
  QModelIndex firstMoved;
  for (int at = 0; at < rows.size() && at < count(); ++at) {
    if (!moving.contains(rows[at])) continue;
    const QModelIndex index = model()->index(at, 0);
    selectionModel()->select(index, QItemSelectionModel::Select);
    if (!firstMoved.isValid()) firstMoved = index;
  }
  if (firstMoved.isValid()) {
    selectionModel()->setCurrentIndex(firstMoved, QItemSelectionModel::NoUpdate);
    scrollTo(firstMoved);
  }
}

void ThumbnailBrowserView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && dataSource_) {
    const QList<int> rows = selectionIndexes();
    if (!rows.isEmpty()) {
      dataSource_->removeItemsAtIndexes(rows);
      reloadData();
    }
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void ThumbnailBrowserView::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (dropMarker_.isEmpty()) return;
  QPainter painter(viewport());
  painter.fillRect(dropMarker_, palette().color(QPalette::Highlight));
}

}  // namespace tessaly
