#include "platform/media/ClipFrameQueue.h"

#include "platform/Dispatch.h"
#include "platform/media/MediaStreamRoute.h"
#include "platform/media/ReadingInterrupt.h"

#include <QCoreApplication>

#include <pthread.h>

namespace tessaly {

namespace {

std::function<void()>& decodeObserver() {
  static std::function<void()> observer;
  return observer;
}

void noteDecode() {
  if (const auto& observer = decodeObserver()) observer();
}

}  // namespace

struct ClipFrameQueue::Shared {
  QString path;
  QSize bound;
  // Ends the worker's reading as the queue goes: a helper that stopped
  // answering is ended, not waited for.
  const std::shared_ptr<ReadingInterrupt> interrupt = std::make_shared<ReadingInterrupt>();
  std::size_t depth = 3;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<const ClipFrame>> pictures;
  bool stop = false;
  bool restart = false;
  bool endOfClip = false;  // the last picture has been decoded (until a restart)
  bool exited = false;     // the worker has left (stopped, or the clip failed)
  bool atStart = true;
  bool replacing = false;  // the stream replaces its reader: no picture read since
  quint64 generation = 0;  // counts restarts, so a picture decoded before one is dropped
  QString error;
  std::function<void()> whenReady;  // told once a picture is there or none will come

  // Runs the waiting whenReady (once) outside the lock.
  void tellReady(std::unique_lock<std::mutex>& lock) {
    std::function<void()> told = std::move(whenReady);
    whenReady = nullptr;
    if (!told) return;
    lock.unlock();
    told();
    lock.lock();
  }

  // No picture beyond those waiting will come.
  bool nothingMore() const { return exited || (endOfClip && !restart); }
};

void ClipFrameQueue::setDecodeObserverForTesting(std::function<void()> observer) { decodeObserver() = std::move(observer); }

ClipFrameQueue::ClipFrameQueue(const QString& path, int depth, QSize bound) : shared_(std::make_shared<Shared>()) {
  shared_->path = path;
  shared_->bound = bound;
  shared_->depth = static_cast<std::size_t>(std::max(1, depth));
  worker_ = std::thread(&ClipFrameQueue::run, shared_);
}

ClipFrameQueue::~ClipFrameQueue() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->changed.notify_all();
  // A read waiting on a helper (or a helper still starting) returns at once.
  shared_->interrupt->interrupt();
  if (!worker_.joinable()) return;
  // The worker may still be inside a decoder of this process (the tests'
  // route, which the interrupt does not reach), or ending its helper: it is
  // joined on the pool, not here. Once the application object is gone (the
  // process ends) there is no pool to hand it to: the join waits for one
  // picture at most.
  if (!QCoreApplication::instance()) {
    worker_.join();
    return;
  }
  auto thread = std::make_shared<std::thread>(std::move(worker_));
  Dispatch::asyncGlobal([thread] { thread->join(); });
}

void ClipFrameQueue::run(std::shared_ptr<Shared> shared) {
  pthread_setname_np(pthread_self(), "clip-decode");
  noteDecode();
  QString why;
  // The pictures held at once: those waiting, the one being decoded, the one
  // the slide shows and the one the drawing thread uploads as it is replaced.
  const int held = int(shared->depth) + 3;
  std::shared_ptr<ClipStream> reader = MediaStreamRoute::openClip(shared->path, shared->bound, held, &why, shared->interrupt);
  // Told from inside a read, on this thread; the picture (or the end) that
  // read brings ends it.
  if (reader) reader->setReplacingObserver([raw = shared.get()] {
    std::lock_guard lock(raw->mutex);
    raw->replacing = true;
  });
  std::unique_lock lock(shared->mutex);
  if (!reader) shared->error = why;
  while (reader) {
    shared->changed.wait(lock, [&] {
      return shared->stop || shared->restart || (!shared->endOfClip && shared->pictures.size() < shared->depth);
    });
    if (shared->stop) break;
    const quint64 generation = shared->generation;
    const bool rewind = shared->restart;
    shared->restart = false;
    if (rewind) shared->endOfClip = false;
    lock.unlock();
    noteDecode();
    bool ok = true;
    if (rewind) ok = reader->rewind();
    auto picture = std::make_shared<ClipFrame>();
    if (ok) ok = reader->readNextFrame(picture.get());
    lock.lock();
    shared->replacing = false;
    if (shared->generation != generation) continue;  // restarted meanwhile: that picture is stale
    if (!ok) {
      if (reader->status() == ClipStream::Status::Failed) {
        shared->error = reader->errorString();
        break;
      }
      // The end: the worker waits for a restart, keeping the reader.
      shared->endOfClip = true;
      shared->changed.notify_all();
      shared->tellReady(lock);
      continue;
    }
    shared->pictures.push_back(std::move(picture));
    shared->changed.notify_all();
    shared->tellReady(lock);
  }
  shared->exited = true;
  shared->replacing = false;
  shared->changed.notify_all();
  shared->tellReady(lock);
  lock.unlock();
  reader.reset();
}

ClipFrameQueue::Take ClipFrameQueue::take(quint64 discard, std::shared_ptr<const ClipFrame>* out) {
  std::lock_guard lock(shared_->mutex);
  auto& pictures = shared_->pictures;
  if (pictures.empty()) return shared_->nothingMore() ? Take::End : Take::NotYet;
  // The worker decodes no further while the queue is full or the clip has
  // ended: then the caller takes the newest it can rather than wait.
  const bool workerHeld = shared_->nothingMore() || pictures.size() >= shared_->depth;
  if (pictures.size() <= discard && !workerHeld) return Take::NotYet;
  const std::size_t drop = std::min<std::size_t>(discard, pictures.size() - 1);
  for (std::size_t i = 0; i < drop; ++i) pictures.pop_front();
  *out = pictures.front();
  pictures.pop_front();
  shared_->atStart = false;
  shared_->changed.notify_all();
  return Take::Picture;
}

void ClipFrameQueue::restart() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->pictures.clear();
    shared_->atStart = true;
    ++shared_->generation;
    shared_->restart = true;
  }
  shared_->changed.notify_all();
}

bool ClipFrameQueue::atStart() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->atStart;
}

bool ClipFrameQueue::replacingReader() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->replacing;
}

bool ClipFrameQueue::pictureReadyOrNoneComing(std::function<void()> whenReady) const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->pictures.empty() || shared_->nothingMore()) return true;
  if (whenReady) shared_->whenReady = std::move(whenReady);
  return false;
}

QString ClipFrameQueue::errorString() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->error;
}

}  // namespace tessaly
