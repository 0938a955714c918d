#pragma once
// A grid of picture thumbnails with titles, fed by a data source: the image
// browser of the blank-image chooser and the arrange-order window. Items can
// be reordered by dragging (when allowed) and removed with Delete or
// Backspace; both go to the data source, then the grid reloads.
//
// A drag within the grid shows an insertion bar in the gap the pointer is
// nearest (on an item: before it on its left half, after it on its right
// half; in the space between or around items: the nearest gap of the
// nearest row), and the drop lands in that gap. The moved items stay
// selected at their new places.
//
// The thumbnails are decoded off the window's thread (PictureAsks: the main
// window controller's queue when one is registered, else the grid's own):
// each item shows a plain cell until its picture comes, and a picture seen
// once is kept for the grid's life (by file name, time and size), so a
// reload after a move or a removal shows it at once. Answers for a fill
// the grid has replaced, or for a grid that went, are dropped.
//
// Main thread only.

#include "platform/image/PictureAsks.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QListWidget>
#include <QString>

#include <algorithm>
#include <memory>

namespace tessaly {

class ThumbnailBrowserDataSource {
 public:
  virtual ~ThumbnailBrowserDataSource() = default;
  virtual int numberOfItemsInImageBrowser() const = 0;
  // The item's picture file (read scaled to the thumbnail size) and title.
  virtual QString imagePathAtIndex(int index) const = 0;
  virtual QString imageTitleAtIndex(int index) const = 0;
  virtual void removeItemsAtIndexes(const QList<int>& indexes) = 0;
  // `destination` is the gap the items were dropped in, counted in the list
  // before the move. Answers whether the items moved.
  virtual bool moveItemsAtIndexes(const QList<int>& indexes, int destination) = 0;
};

class ThumbnailBrowserView : public QListWidget {
  Q_OBJECT

 public:
  explicit ThumbnailBrowserView(QWidget* parent = nullptr);
  ~ThumbnailBrowserView() override;

  void setDataSource(ThumbnailBrowserDataSource* source) { dataSource_ = source; }  // not owned
  void setAllowsReordering(bool allows);
  // Rebuilds the grid from the data source; the selection is cleared.
  // Returns at once: pictures not seen before are asked for (see above).
  void reloadData();
  // Whether row `row` shows its picture (not the plain cell it has while its
  // picture is on its way, nor the nothing of a file that could not be read).
  bool showsPictureAt(int row) const;
  // Selected rows, ascending.
  QList<int> selectionIndexes() const;
  // The gap a drop at `pos` (viewport coordinates) falls in.
  int dropIndexAt(const QPoint& pos) const;
  // The insertion bar a drag shows now (viewport coordinates); empty when
  // no drag of the grid's own items is over it.
  QRect dropMarker() const { return dropMarker_; }

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct DropGap {
    int index = 0;
    QRect marker;  // the insertion bar, viewport coordinates
  };
  DropGap dropGapAt(const QPoint& pos) const;
  // Whether `event` is a drag of this grid's own items that may be dropped.
  bool isOwnReorder(const QDropEvent* event) const;
  void setDropMarker(const QRect& marker);
  PictureAsks& pictureAsks();
  void pictureArrived(int row, const QString& key, const QImage& picture);

  ThumbnailBrowserDataSource* dataSource_ = nullptr;
  QRect dropMarker_;
  QIcon plainCell_;
  // The pictures answered so far, by file (name, time and size); a null
  // icon for a file that could not be read.
  QHash<QString, QIcon> pictures_;
  // The asks of the grid's present fill; dropped when it is filled again
  // or goes.
  std::shared_ptr<PictureAsks::Batch> asks_;
  std::unique_ptr<PictureAsks> ownAsks_;  // only without a registered controller's
};

// Moves the items at `indexes` (out-of-range and repeated indexes ignored)
// as one block, in their order, into the gap `destination` of the list
// before the move: taken out, then inserted at destination minus the number
// of moved items that stood before it. Answers whether anything moved.
template <typename T>
bool moveItemsAsBlock(QList<T>& items, QList<int> indexes, int destination) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                               [&](int i) { return i < 0 || i >= items.size(); }),
                indexes.end());
  if (indexes.isEmpty()) return false;
  destination = std::clamp(destination, 0, static_cast<int>(items.size()));
  QList<T> block;
  int before = 0;
  for (auto it = indexes.crbegin(); it != indexes.crend(); ++it) {
    block.prepend(items.takeAt(*it));
    if (*it < destination) ++before;
  }
  int at = destination - before;
  for (const T& item : block) items.insert(at++, item);
  return true;
}

}  // namespace tessaly
