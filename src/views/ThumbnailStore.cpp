#include "views/ThumbnailStore.h"

#include "model/ModelConstants.h"

#include <QDebug>
#include <QFile>

#include <sys/stat.h>

namespace tessaly {

namespace {

qint64 stampNanoseconds(const struct timespec& time) {
  return static_cast<qint64>(time.tv_sec) * 1000000000LL + static_cast<qint64>(time.tv_nsec);
}

}  // namespace

ThumbnailStore::Stamp ThumbnailStore::stampOf(const QString& path) {
  Stamp stamp;
  struct stat info {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return stamp;
  stamp.exists = true;
  stamp.device = static_cast<quint64>(info.st_dev);
  stamp.inode = static_cast<quint64>(info.st_ino);
  stamp.size = static_cast<qint64>(info.st_size);
  stamp.modifiedNs = stampNanoseconds(info.st_mtim);
  stamp.changedNs = stampNanoseconds(info.st_ctim);
  return stamp;
}

ThumbnailStore::ThumbnailStore(int maxSide, qint64 byteBound, QObject* parent)
    : QObject(parent), maxSide_(maxSide), byteBound_(byteBound), asks_(QStringLiteral("timeline cells")) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  notices_ = ObserverGuard(center, center.addObserver(model::kNotifySlidePicturesChanged,
                                                      [this](const Notification& note) {
                                                        filesChanged(note.object.toStringList());
                                                      }));
}

ThumbnailStore::~ThumbnailStore() {
  // No answer reaches the store as it goes; the queue then skips what is
  // left and joins its worker.
  notices_.reset();
  for (Entry& entry : entries_)
    if (entry.waiting) entry.waiting->drop();
}

QImage ThumbnailStore::picture(const QString& path) {
  if (path.isEmpty()) return {};
  auto found = entries_.find(path);
  if (found == entries_.end()) {
    // New to the store: looked at once, and asked for when it is there.
    found = entries_.insert(path, Entry{});
    const Stamp now = stampOf(path);
    if (now.exists) ask(path, *found, now);
  }
  found->lastUse = ++useClock_;
  return found->image;
}

void ThumbnailStore::filesChanged(const QStringList& paths) {
  if (paths.isEmpty()) {
    // Another project: nothing held is of its files, and no answer on its
    // way is wanted.
    for (Entry& entry : entries_)
      if (entry.waiting) entry.waiting->drop();
    entries_.clear();
    heldBytes_ = 0;
    emit changed();
    return;
  }
  bool letGo = false;
  for (const QString& path : paths) {
    const auto found = entries_.find(path);
    // Not drawn yet: the first drawing asks for it as it is now.
    if (found == entries_.end()) continue;
    const Stamp now = stampOf(path);
    if (!now.exists) {
      forget(found);
      letGo = true;
      continue;
    }
    Entry& entry = *found;
    // Already held or on its way as it is now (a notice after the drawing
    // that asked for the file as written).
    if (entry.waiting ? entry.asked == now : entry.stamp == now) continue;
    ask(path, entry, now);
  }
  if (letGo) emit changed();
}

int ThumbnailStore::pending() const {
  int count = 0;
  for (const Entry& entry : entries_) count += entry.waiting ? 1 : 0;
  return count;
}

void ThumbnailStore::ask(const QString& path, Entry& entry, const Stamp& stamp) {
  // The earlier ask is no longer wanted: skipped when not decoded yet.
  if (entry.waiting) entry.waiting->drop();
  entry.asked = stamp;
  entry.waiting = PictureAsks::newBatch();
  ++asksMade_;
  DecodeOptions options;
  options.maxSide = maxSide_;
  asks_.ask(entry.waiting, path, options, [this, path, stamp](const QImage& image, const QString& error) {
    take(path, stamp, image, error);
  });
}

void ThumbnailStore::take(const QString& path, const Stamp& stamp, const QImage& image, const QString& error) {
  // Only the latest ask of an entry still held answers: the others' batches
  // were dropped.
  const auto found = entries_.find(path);
  if (found == entries_.end()) return;
  Entry& entry = *found;
  entry.waiting.reset();
  heldBytes_ -= entry.image.sizeInBytes();
  entry.stamp = stamp;
  entry.image = image;
  heldBytes_ += entry.image.sizeInBytes();
  // A refused file shows as a plain cell; the refusal's words go to the log.
  if (image.isNull()) qWarning().noquote() << "A small picture was not made:" << error;
  keepWithinBound(path);
  emit changed();
}

void ThumbnailStore::forget(QHash<QString, Entry>::iterator entry) {
  if (entry->waiting) entry->waiting->drop();
  heldBytes_ -= entry->image.sizeInBytes();
  entries_.erase(entry);
}

void ThumbnailStore::keepWithinBound(const QString& keep) {
  while (heldBytes_ > byteBound_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it.key() == keep || it->waiting || it->image.isNull()) continue;
      if (oldest == entries_.end() || it->lastUse < oldest->lastUse) oldest = it;
    }
    if (oldest == entries_.end()) return;
    forget(oldest);
  }
}

}  // namespace tessaly
