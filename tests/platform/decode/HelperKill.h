#pragma once
// Killing a stream's helper from outside, mid-request, as another program or
// the out-of-memory killer would, for the stream tests: the helper waits on
// the gate its "stream-stall" fault opens (the file's path plus ".gate", a
// named pipe), so the test knows it is in the middle of a request when its
// own open of the gate returns.

#include "TestSupport.h"

#include <QFile>
#include <QString>

#include <atomic>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaly::test {

// A process's state letter from /proc/PID/stat ('Z': a zombie), its parent
// and name; state 0 once it is gone.
struct ProcessStat {
  char state = 0;
  pid_t parent = 0;
  QByteArray name;
};
inline ProcessStat processStat(pid_t pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = file.readAll();
  const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
  if (open < 0 || close < open) return {};
  const QList<QByteArray> rest = line.mid(close + 2).split(' ');
  if (rest.size() < 2 || rest[0].isEmpty()) return {};
  return {rest[0][0], pid_t(rest[1].toInt()), line.mid(open + 1, close - open - 1)};
}

// The decode helpers this process started that are not yet reaped.
inline std::vector<pid_t> childHelpers() {
  std::vector<pid_t> helpers;
  DIR* proc = ::opendir("/proc");
  if (!proc) return helpers;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = pid_t(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const ProcessStat stat = processStat(pid);
    if (stat.parent == ::getpid() && stat.name.startsWith("tessaly-decode")) helpers.push_back(pid);
  }
  ::closedir(proc);
  return helpers;
}

// The helper of this process that holds the gate of the file at `path` open
// (waiting on it); 0 when none does.
inline pid_t helperWaitingOn(const QString& path) {
  const QString gate = path + ".gate";
  for (const pid_t pid : childHelpers()) {
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    DIR* dir = ::opendir(QFile::encodeName(fds).constData());
    if (!dir) continue;
    bool holds = false;
    while (const dirent* entry = ::readdir(dir))
      if (QFile::symLinkTarget(fds + "/" + QString::fromLocal8Bit(entry->d_name)) == gate) holds = true;
    ::closedir(dir);
    if (holds) return pid;
  }
  return 0;
}

// The helper of this process seen holding the gate of the file at `path`
// open, waited for up to the hang guard of `idleMs`; 0 when none is by then.
// For a test whose own open of the gate has just returned: that open returns
// as soon as the helper is counted as the pipe's reader, inside the helper's
// own open, and the helper's descriptor shows in /proc only once its open
// has returned, which a loaded machine may put off. One look right after
// the test's open may find no helper.
inline pid_t helperSeenWaitingOn(const QString& path, int idleMs = kHangGuardMs) {
  pid_t helper = 0;
  waitUntil([&] { return (helper = helperWaitingOn(path)) != 0; }, idleMs);
  return helper;
}

// Makes the gate of the file at `path` (a named pipe).
inline void makeGate(const QString& path) {
  const QByteArray gate = QFile::encodeName(path + ".gate");
  ::unlink(gate.constData());
  ASSERT_EQ(::mkfifo(gate.constData(), 0600), 0);
}

// Runs `request` on a thread of its own, waits until the one helper running
// waits on the gate of `path`, kills it with `signal` and returns its id once
// `request` has returned. The gate is made afresh for the next helper when
// `gateAgain`, else removed (the next helper passes the fault without waiting).
inline pid_t killHelperMidRequest(const QString& path, int signal, bool gateAgain,
                                  const std::function<void()>& request) {
  const QByteArray gate = QFile::encodeName(path + ".gate");
  std::thread requester(request);
  // Returns once the helper has opened the gate: it is then mid-request.
  const int writer = ::open(gate.constData(), O_WRONLY | O_CLOEXEC);
  const std::vector<pid_t> helpers = childHelpers();
  // The next helper waits on a gate of its own: this one holds the old one.
  ::unlink(gate.constData());
  if (gateAgain) ::mkfifo(gate.constData(), 0600);
  pid_t killed = 0;
  if (helpers.size() == 1) {
    killed = helpers.front();
    ::kill(killed, signal);
  }
  if (writer >= 0) ::close(writer);
  requester.join();
  EXPECT_GE(writer, 0);
  EXPECT_EQ(helpers.size(), 1u);
  return killed;
}

// Ends the helper that waits on the gate of the file at `path` (made by the
// caller, its "stream-stall" or "stall" fault) with the signal its processor
// time limit raises, SIGXCPU: the helper's side of a reading that takes
// longer than a file may, struck when the test's helper is mid-request and
// not after a time that a crowded machine may pass on a good file too. A
// thread of its own waits, from construction, until a helper opens the
// gate; the gate is then removed (a later reading of the file passes the
// fault without waiting) and the helper signalled. The destructor lets the
// thread go when no helper came, and removes the gate.
class TimeLimitAtGate {
 public:
  explicit TimeLimitAtGate(const QString& path)
      : path_(path), gate_(QFile::encodeName(path + ".gate")), thread_([this] { run(); }) {}
  ~TimeLimitAtGate() {
    stopping_ = true;
    // A reader of the gate lets the thread's open return when no helper came.
    const int reader = ::open(gate_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    if (reader >= 0) ::close(reader);
    ::unlink(gate_.constData());
  }
  TimeLimitAtGate(const TimeLimitAtGate&) = delete;
  TimeLimitAtGate& operator=(const TimeLimitAtGate&) = delete;

  // The helper signalled; 0 until then, and when none was.
  pid_t signalled() const { return signalled_; }

 private:
  void run() {
    // Returns once a reader has the gate open: a helper waiting at its
    // fault, or the destructor.
    const int writer = ::open(gate_.constData(), O_WRONLY | O_CLOEXEC);
    if (writer < 0) return;
    pid_t helper = 0;
    // The helper's own open returns with this one; its descriptor shows in
    // /proc a moment later.
    while (!stopping_ && (helper = helperWaitingOn(path_)) == 0) std::this_thread::yield();
    ::unlink(gate_.constData());
    if (helper != 0 && ::kill(helper, SIGXCPU) == 0) signalled_ = helper;
    ::close(writer);
  }

  const QString path_;
  const QByteArray gate_;
  std::atomic<bool> stopping_{false};
  std::atomic<pid_t> signalled_{0};
  std::thread thread_;
};

}  // namespace tessaly::test
