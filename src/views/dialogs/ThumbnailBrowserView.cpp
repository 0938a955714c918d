#include "views/dialogs/ThumbnailBrowserView.h"

#include <QDropEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QPixmap>

namespace tessaly {

namespace {

constexpr QSize kThumbnailSize(128, 96);

QIcon thumbnailIcon(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // Decoding at the small size keeps big pictures cheap.
  const QSize full = reader.size();
  if (full.isValid()) reader.setScaledSize(full.scaled(kThumbnailSize, Qt::KeepAspectRatio));
  const QImage image = reader.read();
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace

ThumbnailBrowserView::ThumbnailBrowserView(QWidget* parent) : QListWidget(parent) {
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
  setDropIndicatorShown(allows);
  setDragDropMode(allows ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

void ThumbnailBrowserView::reloadData() {
  clear();
  if (!dataSource_) return;
  const int count = dataSource_->numberOfItemsInImageBrowser();
  for (int i = 0; i < count; ++i) {
    auto* item = new QListWidgetItem(thumbnailIcon(dataSource_->imagePathAtIndex(i)),
                                     dataSource_->imageTitleAtIndex(i), this);
    item->setSizeHint(kThumbnailSize + QSize(16, 36));
  }
}

QList<int> ThumbnailBrowserView::selectionIndexes() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int ThumbnailBrowserView::dropIndexAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return count();
  // The right half of an item means after it.
  const QRect rect = visualRect(index);
  return pos.x() > rect.center().x() ? index.row() + 1 : index.row();
}

void ThumbnailBrowserView::dropEvent(QDropEvent* event) {
  // The data source owns the order: tell it, then show what it made of it.
  if (event->source() != this || !dataSource_) {
    event->ignore();
    return;
  }
  const QList<int> moving = selectionIndexes();
  const int destination = dropIndexAt(event->position().toPoint());
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (dataSource_->moveItemsAtIndexes(moving, destination)) reloadData();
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

}  // namespace tessaly
