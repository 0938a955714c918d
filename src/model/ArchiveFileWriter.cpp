#include "model/ArchiveFileWriter.h"

#include "platform/Dispatch.h"
#include "platform/archive/AtomicFile.h"

#include <QHash>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tessaly::ArchiveFileWriter {

namespace {

struct Pending {
  QByteArray data;
  FailureHandler onFailure;
};

struct Writer {
  std::mutex mutex;
  QHash<QString, Pending> pending;  // newest data per path, not yet started
  SerialQueue queue{QStringLiteral("project-save")};

  // Runs on the queue: writes whatever is newest for the path, if anything.
  void flush(const QString& path) {
    Pending job;
    {
      std::lock_guard lock(mutex);
      auto it = pending.find(path);
      if (it == pending.end()) return;  // superseded by a direct write
      job = std::move(it.value());
      pending.erase(it);
    }
    QString error;
    if (!writeFileAtomically(path, job.data, &error) && job.onFailure) job.onFailure(path, error);
  }
};

// Runs fn on the writer's queue after what is queued, and waits. The task
// owns its copy of fn and the completion state, so it never reaches into the
// waiting thread's stack; a mutex and condition variable (not a future) make
// the hand-over visible to thread checkers.
void runAndWait(Writer& w, std::function<void()> fn) {
  struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto completion = std::make_shared<Completion>();
  w.queue.async([fn = std::move(fn), completion] {
    fn();
    std::lock_guard lock(completion->mutex);
    completion->done = true;
    completion->cv.notify_one();
  });
  std::unique_lock lock(completion->mutex);
  completion->cv.wait(lock, [&] { return completion->done; });
}

Writer& writer() {
  // Destroyed at exit after finishing the queued writes.
  static Writer w;
  return w;
}

}  // namespace

void writeLater(const QString& path, const QByteArray& data, FailureHandler onFailure) {
  Writer& w = writer();
  bool queued;
  {
    std::lock_guard lock(w.mutex);
    queued = w.pending.contains(path);
    w.pending.insert(path, Pending{data, std::move(onFailure)});
  }
  if (!queued) w.queue.async([&w, path] { w.flush(path); });
}

bool writeNow(const QString& path, const QByteArray& data, QString* error) {
  Writer& w = writer();
  if (w.queue.isCurrent()) return writeFileAtomically(path, data, error);
  struct Outcome {
    bool ok = false;
    QString error;
  };
  auto outcome = std::make_shared<Outcome>();
  runAndWait(w, [&w, path, data, outcome] {
    {
      std::lock_guard lock(w.mutex);
      w.pending.remove(path);
    }
    outcome->ok = writeFileAtomically(path, data, &outcome->error);
  });
  if (!outcome->ok && error) *error = outcome->error;
  return outcome->ok;
}

void waitForPendingWrites() {
  Writer& w = writer();
  if (!w.queue.isCurrent()) runAndWait(w, [] {});
}

}  // namespace tessaly::ArchiveFileWriter
