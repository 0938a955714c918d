#include "model/ArchiveFileWriter.h"

#include "platform/Dispatch.h"
#include "platform/archive/AtomicFile.h"

#include <QHash>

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
  bool ok = false;
  w.queue.sync([&] {
    {
      std::lock_guard lock(w.mutex);
      w.pending.remove(path);
    }
    ok = writeFileAtomically(path, data, error);
  });
  return ok;
}

void waitForPendingWrites() {
  writer().queue.sync([] {});
}

}  // namespace tessaly::ArchiveFileWriter
