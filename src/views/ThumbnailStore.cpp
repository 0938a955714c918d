#include "views/ThumbnailStore.h"

#include "platform/image/PictureDecodeRoute.h"

#include <QDebug>
#include <QFile>
#include <QMetaObject>

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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

// One thread decoding the files asked for, in the order asked; a file asked
// again before its turn is decoded once, as it is at its latest ask.
struct ThumbnailStore::Worker {
  struct Ask {
    QString path;
    Stamp stamp;
  };

  Worker(ThumbnailStore* store, int maxSide) : store(store), maxSide(maxSide) {
    thread = std::thread([this] { run(); });
  }
  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    thread.join();
  }

  void add(const QString& path, const Stamp& stamp) {
    {
      std::lock_guard lock(mutex);
      bool queued = false;
      for (Ask& ask : asks) {
        if (ask.path != path) continue;
        ask.stamp = stamp;
        queued = true;
      }
      if (!queued) asks.push_back({path, stamp});
    }
    wake.notify_one();
  }

  void run() {
    for (;;) {
      Ask ask;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !asks.empty(); });
        if (stopping) return;
        ask = std::move(asks.front());
        asks.pop_front();
      }
      DecodeOptions options;
      options.maxSide = maxSide;
      const ImageResult result = PictureDecodeRoute::decodeFile(ask.path, options);
      // The answer is taken on the store's thread; posted to a store that is
      // going, it is dropped with the store.
      QMetaObject::invokeMethod(
          store,
          [store = store, path = ask.path, stamp = ask.stamp, image = result.image, error = result.error] {
            store->take(path, stamp, image, error);
          },
          Qt::QueuedConnection);
    }
  }

  ThumbnailStore* const store;
  const int maxSide;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Ask> asks;
  bool stopping = false;
  std::thread thread;
};

ThumbnailStore::ThumbnailStore(int maxSide, qint64 byteBound, QObject* parent)
    : QObject(parent), maxSide_(maxSide), byteBound_(byteBound) {}

ThumbnailStore::~ThumbnailStore() {
  // Joined here, before the QObject part goes: an answer posted meanwhile is
  // dropped with the store.
  worker_.reset();
}

QImage ThumbnailStore::picture(const QString& path) {
  if (path.isEmpty()) return {};
  const Stamp now = stampOf(path);
  auto found = entries_.find(path);
  if (found == entries_.end()) {
    if (!now.exists) return {};
    found = entries_.insert(path, Entry{});
  }
  Entry& entry = *found;
  entry.lastUse = ++useClock_;
  if (!now.exists) {
    // Gone: nothing to draw, and nothing to ask until it is back.
    heldBytes_ -= entry.image.sizeInBytes();
    entries_.erase(found);
    return {};
  }
  if (!(entry.stamp == now) && !(entry.waiting && entry.asked == now)) {
    entry.asked = now;
    entry.waiting = true;
    ask(path, now);
  }
  return entry.image;
}

int ThumbnailStore::pending() const {
  int count = 0;
  for (const Entry& entry : entries_) count += entry.waiting ? 1 : 0;
  return count;
}

void ThumbnailStore::ask(const QString& path, const Stamp& stamp) {
  if (!worker_) worker_ = std::make_unique<Worker>(this, maxSide_);
  worker_->add(path, stamp);
}

void ThumbnailStore::take(const QString& path, const Stamp& stamp, const QImage& image, const QString& error) {
  const auto found = entries_.find(path);
  // Let go meanwhile (the file went, or room was made): nothing to keep.
  if (found == entries_.end()) return;
  Entry& entry = *found;
  // An answer for content asked before the latest ask is kept only until
  // the latest comes; it is still newer than what is drawn.
  if (entry.waiting && entry.asked == stamp) entry.waiting = false;
  heldBytes_ -= entry.image.sizeInBytes();
  entry.stamp = stamp;
  entry.image = image;
  heldBytes_ += entry.image.sizeInBytes();
  // A refused file shows as a plain cell; the refusal's words go to the log.
  if (image.isNull()) qWarning().noquote() << "A small picture was not made:" << error;
  keepWithinBound(path);
  emit answered(path);
}

void ThumbnailStore::keepWithinBound(const QString& keep) {
  while (heldBytes_ > byteBound_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it.key() == keep || it->waiting || it->image.isNull()) continue;
      if (oldest == entries_.end() || it->lastUse < oldest->lastUse) oldest = it;
    }
    if (oldest == entries_.end()) return;
    heldBytes_ -= oldest->image.sizeInBytes();
    entries_.erase(oldest);
  }
}

}  // namespace tessaly
