#pragma once
// One media browser of the left pane: a source list of folders (the user's
// Pictures, Videos or Music folder and the home folder, each with its
// sub-folders) above a grid (or, for music, a list) of the chosen folder's
// files of that kind. Items are dragged out as file URLs ("text/uri-list"),
// which the timeline takes as file drops.
//
// Folders are read by QFileSystemModel on its own thread; photo thumbnails
// are decoded there too, at the grid's size.
//
// Main thread only.

#include <QStringList>
#include <QWidget>

#include <memory>

class QAbstractFileIconProvider;
class QFileSystemModel;
class QListView;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace tessaly {

class MediaBrowserView : public QWidget {
  Q_OBJECT

 public:
  enum class MediaType { Image, Movie, Audio };

  explicit MediaBrowserView(MediaType type, QWidget* parent = nullptr);
  ~MediaBrowserView() override;

  MediaType mediaType() const { return type_; }
  // The file extensions (lower case, no dot) shown for a media type.
  static QStringList extensions(MediaType type);
  // The roots of the source list: the user's folder for the type (when it
  // exists) and the home folder.
  static QStringList rootFolders(MediaType type);

  // Shows the files of `folder` in the grid.
  void showFolder(const QString& folder);
  QString currentFolder() const { return currentFolder_; }
  // Reads the folders again.
  void reload();

  QTreeView* nodeView() const { return nodeView_; }
  QListView* objectView() const { return objectView_; }
  QFileSystemModel* fileModel() const { return files_; }
  // The files the grid shows now, in its order.
  QStringList shownFiles() const;

 private:
  void nodeSelected(const QModelIndex& index);
  // Lists a folder's sub-folders under its source-list entry, once.
  void populate(QStandardItem* node);
  QStandardItem* makeNode(const QString& folder, const QString& title);

  MediaType type_;
  QString currentFolder_;
  std::unique_ptr<QAbstractFileIconProvider> iconProvider_;  // outlives files_
  QFileSystemModel* files_ = nullptr;
  QTreeView* nodeView_ = nullptr;
  QListView* objectView_ = nullptr;
  QStandardItemModel* roots_ = nullptr;
};

}  // namespace tessaly
