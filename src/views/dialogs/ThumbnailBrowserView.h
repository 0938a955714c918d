#pragma once
// A grid of picture thumbnails with titles, fed by a data source: the image
// browser of the blank-image chooser and the arrange-order window. Items can
// be reordered by dragging (when allowed) and removed with Delete or
// Backspace; both go to the data source, then the grid reloads.
//
// Main thread only.

#include <QImage>
#include <QList>
#include <QListWidget>
#include <QString>

#include <algorithm>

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

  void setDataSource(ThumbnailBrowserDataSource* source) { dataSource_ = source; }  // not owned
  void setAllowsReordering(bool allows);
  // Rebuilds the grid from the data source; the selection is cleared.
  void reloadData();
  // Selected rows, ascending.
  QList<int> selectionIndexes() const;
  // The gap a drop at `pos` (viewport coordinates) falls in.
  int dropIndexAt(const QPoint& pos) const;

 protected:
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ThumbnailBrowserDataSource* dataSource_ = nullptr;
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
