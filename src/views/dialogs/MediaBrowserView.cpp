#include "views/dialogs/MediaBrowserView.h"

#include "platform/image/ImageDecoder.h"
#include "platform/image/PhotoKinds.h"
#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/ClipDecodeRoute.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIconEngine>
#include <QListView>
#include <QPainter>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaly {

namespace {

constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kPopulatedRole = Qt::UserRole + 2;
constexpr QSize kThumbnail(96, 72);

// An icon holding a decoded picture; pixmaps are made from it only when
// painted, on the GUI thread (the picture itself is decoded on the file
// model's own thread).
class PictureIconEngine : public QIconEngine {
 public:
  explicit PictureIconEngine(QImage image) : image_(std::move(image)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    const QImage scaled = image_.scaled(rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QPoint at(rect.x() + (rect.width() - scaled.width()) / 2, rect.y() + (rect.height() - scaled.height()) / 2);
    painter->drawImage(at, scaled);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return image_.size().scaled(size, Qt::KeepAspectRatio);
  }
  QIconEngine* clone() const override { return new PictureIconEngine(image_); }

 private:
  QImage image_;
};

// The picture a clip shows a second in (its first pictures are often
// black), or its last one when it is shorter; null when it has none.
// The clip is read where decoding is bounded and only the icon comes back.
QImage clipThumbnail(const QString& path) {
  constexpr double kPosterSeconds = 1.0;
  return ClipDecodeRoute::still(path, kPosterSeconds, kThumbnail);
}

// Photos and clips show as thumbnails; everything else, and a file that
// gives no picture, keeps the desktop's file icon. The model asks from its
// own reading thread, so the decoding stays off the GUI thread.
class ThumbnailIconProvider : public QFileIconProvider {
 public:
  ThumbnailIconProvider(QStringList extensions, bool clips) : extensions_(std::move(extensions)), clips_(clips) {}
  QIcon icon(const QFileInfo& info) const override {
    if (info.isFile() && extensions_.contains(info.suffix().toLower())) {
      QImage image;
      if (clips_) {
        image = clipThumbnail(info.filePath());
      } else {
        // The image layer refuses damaged and hostile files before they
        // cost memory, and shrinks while decoding.
        DecodeOptions options;
        options.maxSide = std::max(kThumbnail.width(), kThumbnail.height());
        options.allowEmbeddedThumbnail = true;
        image = PictureDecodeRoute::decodeFile(info.filePath(), options).image;
      }
      if (!image.isNull()) return QIcon(new PictureIconEngine(image));
    }
    return QFileIconProvider::icon(info);
  }
  using QFileIconProvider::icon;

 private:
  QStringList extensions_;
  bool clips_;
};

}  // namespace

QStringList MediaBrowserView::extensions(MediaType type) {
  switch (type) {
    case MediaType::Image:
      // Every photo the import reads, as the photo open panel offers them.
      return PhotoKinds::fileExtensions();
    case MediaType::Movie:
      return {"mov", "mp4"};
    case MediaType::Audio:
      return {"mp3", "wav", "m4a", "aac", "caf", "mp2", "aiff", "aif", "aifc"};
  }
  return {};
}

QStringList MediaBrowserView::rootFolders(MediaType type) {
  const QStandardPaths::StandardLocation location = type == MediaType::Image   ? QStandardPaths::PicturesLocation
                                                    : type == MediaType::Movie ? QStandardPaths::MoviesLocation
                                                                               : QStandardPaths::MusicLocation;
  QStringList roots;
  const QString media = QStandardPaths::writableLocation(location);
  const QString home = QDir::homePath();
  if (!media.isEmpty() && QFileInfo(media).isDir() && QDir(media) != QDir(home)) roots << media;
  roots << home;
  return roots;
}

MediaBrowserView::MediaBrowserView(MediaType type, QWidget* parent) : QWidget(parent), type_(type) {
  roots_ = new QStandardItemModel(this);
  nodeView_ = new QTreeView(this);
  nodeView_->setModel(roots_);
  nodeView_->setHeaderHidden(true);
  nodeView_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  files_ = new QFileSystemModel(this);
  if (type == MediaType::Image || type == MediaType::Movie) {
    iconProvider_ = std::make_unique<ThumbnailIconProvider>(extensions(type), type == MediaType::Movie);
    files_->setIconProvider(iconProvider_.get());
  }
  files_->setFilter(QDir::Files | QDir::NoDotAndDotDot);
  QStringList patterns;
  for (const QString& ext : extensions(type)) patterns << "*." + ext << "*." + ext.toUpper();
  files_->setNameFilters(patterns);
  files_->setNameFilterDisables(false);
  files_->setReadOnly(true);

  objectView_ = new QListView(this);
  objectView_->setModel(files_);
  objectView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  if (type == MediaType::Audio) {
    objectView_->setViewMode(QListView::ListMode);
  } else {
    objectView_->setViewMode(QListView::IconMode);
    objectView_->setIconSize(kThumbnail);
    objectView_->setGridSize(kThumbnail + QSize(24, 36));
    objectView_->setResizeMode(QListView::Adjust);
    objectView_->setMovement(QListView::Static);
    objectView_->setWordWrap(true);
  }
  // After the view mode: a static layout switches dragging off.
  objectView_->setDragEnabled(true);
  objectView_->setDragDropMode(QAbstractItemView::DragOnly);
  objectView_->setDefaultDropAction(Qt::CopyAction);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(nodeView_);
  splitter->addWidget(objectView_);
  splitter->setStretchFactor(1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  connect(nodeView_, &QTreeView::expanded, this,
          [this](const QModelIndex& index) { populate(roots_->itemFromIndex(index)); });
  connect(nodeView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { nodeSelected(index); });
  reload();
}

MediaBrowserView::~MediaBrowserView() {
  // The model's reading thread uses the icon provider: the model goes first.
  delete files_;
}

QStandardItem* MediaBrowserView::makeNode(const QString& folder, const QString& title) {
  auto* node = new QStandardItem(QFileIconProvider().icon(QFileIconProvider::Folder), title);
  node->setData(folder, kFolderRole);
  node->setData(false, kPopulatedRole);
  node->setToolTip(folder);
  // A placeholder child gives every folder its expander until it is opened.
  if (!QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) node->appendRow(new QStandardItem);
  return node;
}

void MediaBrowserView::populate(QStandardItem* node) {
  if (!node || node->data(kPopulatedRole).toBool()) return;
  node->setData(true, kPopulatedRole);
  node->removeRows(0, node->rowCount());
  const QString folder = node->data(kFolderRole).toString();
  const QFileInfoList children =
      QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& child : children) node->appendRow(makeNode(child.filePath(), child.fileName()));
}

void MediaBrowserView::reload() {
  roots_->clear();
  for (const QString& root : rootFolders(type_)) {
    const QString title = QDir(root) == QDir(QDir::homePath()) ? QDir(root).dirName() : QFileInfo(root).fileName();
    roots_->appendRow(makeNode(root, title));
  }
  const QString shown = currentFolder_.isEmpty() ? rootFolders(type_).constFirst() : currentFolder_;
  if (roots_->rowCount() > 0) nodeView_->setCurrentIndex(roots_->index(0, 0));
  showFolder(shown);
}

void MediaBrowserView::nodeSelected(const QModelIndex& index) {
  const QString folder = index.data(kFolderRole).toString();
  if (!folder.isEmpty()) showFolder(folder);
}

void MediaBrowserView::showFolder(const QString& folder) {
  currentFolder_ = folder;
  objectView_->setRootIndex(files_->setRootPath(folder));
}

QStringList MediaBrowserView::shownFiles() const {
  QStringList paths;
  const QModelIndex root = objectView_->rootIndex();
  for (int row = 0; row < files_->rowCount(root); ++row) {
    const QModelIndex index = files_->index(row, 0, root);
    if (!files_->isDir(index)) paths << files_->filePath(index);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace tessaly
