#include "platform/FileCopy.h"

#include "platform/RegularFileCheck.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaly {

namespace {

constexpr qint64 kBlockBytes = qint64(1) << 20;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString fileSubject(const QString& path) { return QStringLiteral("The file \"%1\"").arg(path); }

// Fills `buffer` from `fd` up to `bytes`, fewer only at the end of the file
// (a pipe hands over what it holds at a time). -1 with errno on an error.
qint64 readBlock(int fd, char* buffer, qint64 bytes) {
  qint64 filled = 0;
  while (filled < bytes) {
    const ssize_t n = ::read(fd, buffer + filled, size_t(bytes - filled));
    if (n > 0) {
      filled += n;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return -1;
    }
  }
  return filled;
}

// Writes all `bytes`; false with errno on an error.
bool writeAll(int fd, const char* buffer, qint64 bytes) {
  while (bytes > 0) {
    const ssize_t n = ::write(fd, buffer, size_t(bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    bytes -= n;
  }
  return true;
}

// The copy threads not yet returned. Never destroyed: a thread let go may
// still end while the program's statics are torn down.
struct RunningThreads {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
};

RunningThreads& runningThreads() {
  static auto* threads = new RunningThreads;
  return *threads;
}

std::mutex g_diskCallHookMutex;
std::function<void(const char*)> g_diskCallHook;  // under g_diskCallHookMutex

// Runs the tests' hook, if any, just before a copy's thread calls on the
// target's disk.
void diskCall(const char* call) {
  std::function<void(const char*)> hook;
  {
    const std::lock_guard lock(g_diskCallHookMutex);
    hook = g_diskCallHook;
  }
  if (hook) hook(call);
}

}  // namespace

FileCopyResult copyFileToNew(const QString& source, const QString& target, const std::function<bool()>& cancelled,
                             QString* error, const std::function<void()>& blockCopied) {
  QString why;
  const int fd = openRegularFileForReading(fileSubject(source), source, &why);
  if (fd < 0) {
    if (error) *error = why;
    return FileCopyResult::Failed;
  }
  QFile in;
  if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
    return FileCopyResult::Failed;
  }
  QFile out(target);
  // NewOnly: made here or not at all, so a file that appeared meanwhile is
  // never written over.
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (QFile::exists(target)) return FileCopyResult::TargetExists;
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    return FileCopyResult::Failed;
  }
  const auto abandon = [&](FileCopyResult result, const QString& why) {
    out.close();
    QFile::remove(target);
    if (error && !why.isEmpty()) *error = why;
    return result;
  };
  QByteArray block;
  for (;;) {
    if (cancelled && cancelled()) return abandon(FileCopyResult::Cancelled, {});
    block = in.read(kBlockBytes);
    if (block.isEmpty()) {
      if (in.error() != QFileDevice::NoError)
        return abandon(FileCopyResult::Failed, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
      break;
    }
    if (out.write(block) != block.size())
      return abandon(FileCopyResult::Failed, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    if (blockCopied) blockCopied();
  }
  if (!out.flush() || out.size() != in.size()) {
    return abandon(FileCopyResult::Failed, QStringLiteral("the copy at %1 is incomplete").arg(target));
  }
  out.close();
  return FileCopyResult::Copied;
}

// What the copy's thread and its owner share. The lock is never held across
// a call on the disk (a read, a write, the part file's making, sync, rename
// or removal), so abandon() waits for a callback at most, never for a disk.
struct AbandonableFileCopy::State {
  QString source;
  QString target;
  QString subject;
  std::mutex mutex;
  Callbacks callbacks;       // under `mutex`; cleared when abandoned
  QByteArray part;           // under `mutex`: the part file while abandon() is to remove it
  bool abandoned = false;    // under `mutex`
  bool committed = false;    // under `mutex`: the target was made, and is the owner's
  bool ended = false;        // under `mutex`: the thread is about to return
  std::atomic<bool> stop{false};  // `abandoned`, read between blocks without the lock
  std::thread thread;        // the owner's to join or let go

  // Tells the owner, unless it gave the copy up first.
  void tell(bool copied, const QString& error) {
    const std::lock_guard lock(mutex);
    if (!abandoned && callbacks.finished) callbacks.finished(copied, error);
  }

  // The copy stopped short: its part file goes and the owner hears why,
  // unless it gave the copy up first (then both are done already).
  void fail(const QString& error) {
    QByteArray name;
    {
      const std::lock_guard lock(mutex);
      if (abandoned) return;
      name = std::exchange(part, {});
    }
    if (!name.isEmpty()) ::unlink(name.constData());
    tell(false, error);
  }

  void run() {
    QString why;
    const int in = openRegularFileForReading(subject, source, &why);
    if (in < 0) return fail(why);
    const struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closeIn{in};
    struct stat opened{};
    const qint64 size = ::fstat(in, &opened) == 0 ? qint64(opened.st_size) : 0;

    if (stop) return;
    QByteArray name = QFile::encodeName(target) + ".part-XXXXXX";
    diskCall("create");
    const int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) return tell(false, QStringLiteral("cannot write %1: %2").arg(target, systemError(errno)));
    const Closer closeOut{out};
    bool givenUp = false;
    {
      // Handed to abandon() to remove from here on, unless it came first.
      const std::lock_guard lock(mutex);
      givenUp = abandoned;
      if (!givenUp) part = name;
    }
    if (givenUp) {
      ::unlink(name.constData());
      return;
    }
    // mkostemp makes it private; a clip or song of the project is not.
    ::fchmod(out, 0644);

    std::vector<char> buffer(static_cast<size_t>(kBlockBytes));
    qint64 copied = 0;
    for (;;) {
      if (stop) return;
      const qint64 n = readBlock(in, buffer.data(), kBlockBytes);
      if (n < 0) return fail(QStringLiteral("cannot read %1: %2").arg(source, systemError(errno)));
      if (stop) return;
      if (!writeAll(out, buffer.data(), n))
        return fail(QStringLiteral("cannot write %1: %2").arg(target, systemError(errno)));
      copied += n;
      {
        const std::lock_guard lock(mutex);
        if (abandoned) return;
        if (callbacks.progress) callbacks.progress(copied, size);
      }
      if (n == 0) break;
    }
    diskCall("sync");
    if (::fsync(out) != 0) return fail(QStringLiteral("cannot write %1: %2").arg(target, systemError(errno)));

    {
      // The part file is this thread's again: abandon() leaves it (and a
      // target made of it) to be undone here.
      const std::lock_guard lock(mutex);
      if (abandoned) return;
      part.clear();
    }
    const QByteArray into = QFile::encodeName(target);
    diskCall("rename");
    // Into place without replacing a file of that name; a file system that
    // cannot rename so gets a new link made exclusively instead.
    int renamed = ::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, into.constData(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
      renamed = ::link(name.constData(), into.constData());
      if (renamed == 0) ::unlink(name.constData());
    }
    if (renamed != 0) {
      const int error = errno;
      ::unlink(name.constData());
      return tell(false, error == EEXIST ? QStringLiteral("a file named %1 is there already").arg(target)
                                         : QStringLiteral("cannot write %1: %2").arg(target, systemError(error)));
    }
    bool undo = false;
    {
      const std::lock_guard lock(mutex);
      undo = abandoned;
      committed = !abandoned;
      if (committed && callbacks.finished) callbacks.finished(true, QString());
    }
    // Given up while it was put in place: this thread made the target
    // (exclusively), and the owner was told no copy arrived.
    if (undo) ::unlink(into.constData());
  }
};

AbandonableFileCopy::AbandonableFileCopy(const QString& source, const QString& target, const QString& subject,
                                         Callbacks callbacks)
    : state_(std::make_shared<State>()) {
  state_->source = source;
  state_->target = target;
  state_->subject = subject;
  state_->callbacks = std::move(callbacks);
  {
    const std::lock_guard lock(runningThreads().mutex);
    ++runningThreads().count;
  }
  // The thread holds the state: a thread let go still has it when its read
  // returns, after the owner is gone.
  state_->thread = std::thread([state = state_] {
    state->run();
    {
      const std::lock_guard lock(state->mutex);
      state->ended = true;
    }
    RunningThreads& threads = runningThreads();
    const std::lock_guard lock(threads.mutex);
    --threads.count;
    threads.changed.notify_all();
  });
}

AbandonableFileCopy::~AbandonableFileCopy() { abandon(); }

bool AbandonableFileCopy::abandon() {
  Callbacks dropped;  // destroyed here, on the owner's thread, after the lock
  QByteArray part;
  bool arrived = false;
  bool ended = false;
  {
    const std::lock_guard lock(state_->mutex);
    if (!state_->abandoned) {
      state_->abandoned = true;
      state_->stop = true;
      part = std::exchange(state_->part, {});
      dropped = std::move(state_->callbacks);
      state_->callbacks = {};
    }
    arrived = state_->committed;
    ended = state_->ended;
  }
  // The part file goes now, whatever the copy's thread waits on (its read
  // of a source that stalls may never return): after the lock, which the
  // thread takes between its disk calls only.
  if (!part.isEmpty()) ::unlink(part.constData());
  if (state_->thread.joinable()) {
    // An ended thread only has its return left; one still reading is let
    // go, since its read may wait for as long as its disk does.
    if (ended)
      state_->thread.join();
    else
      state_->thread.detach();
  }
  return arrived;
}

void AbandonableFileCopy::setDiskCallHookForTesting(std::function<void(const char* call)> hook) {
  const std::lock_guard lock(g_diskCallHookMutex);
  g_diskCallHook = std::move(hook);
}

int AbandonableFileCopy::threadsRunning() {
  const std::lock_guard lock(runningThreads().mutex);
  return runningThreads().count;
}

bool AbandonableFileCopy::waitUntilNoThreadRuns(int milliseconds) {
  RunningThreads& threads = runningThreads();
  std::unique_lock lock(threads.mutex);
  return threads.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return threads.count == 0; });
}

}  // namespace tessaly
