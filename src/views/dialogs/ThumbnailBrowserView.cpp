#include "views/dialogs/ThumbnailBrowserView.h"

#include "platform/image/ImageDecoder.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QPixmap>

#include <algorithm>

namespace tessaly {

namespace {

constexpr QSize kThumbnailSize(128, 96);

QIcon thumbnailIcon(const QString& path) {
  // Decoding at the small size keeps big pictures cheap; the image layer
  // refuses damaged and hostile files before they cost memory.
  DecodeOptions options;
  options.maxSide = std::max(kThumbnailSize.width(), kThumbnailSize.height());
  const QImage image = PictureDecodeRoute::decodeFile(path, options).image;
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.scaled(kThumbnailSize, Qt::KeepAspectRatio)));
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
