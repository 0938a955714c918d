#include "platform/http/PacFileRead.h"

#include "platform/HelperProgram.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaly {

namespace pac_file_read {

namespace {

QString systemWords(int error) {
  const char* words = ::strerrordesc_np(error);
  return words ? QString::fromUtf8(words) : QStringLiteral("error %1").arg(error);
}

}  // namespace

Result parseReply(QByteArrayView reply, qint64 limit) {
  Result result;
  const QString unreadable = QStringLiteral("its reader answered something unreadable");
  if (reply.isEmpty()) {
    result.why = QStringLiteral("its reader ended without an answer");
    return result;
  }
  const QByteArrayView rest = reply.sliced(1);
  switch (reply.front()) {
    case 'T':
      if (rest.size() > limit)
        result.why = QStringLiteral("it is longer than %1 bytes").arg(limit);
      else
        result.bytes = rest.toByteArray();
      return result;
    case 'L':
      result.why = rest.isEmpty() ? QStringLiteral("it is longer than %1 bytes").arg(limit) : unreadable;
      return result;
    case 'R': {
      const char* kind = nullptr;
      if (rest.size() == 1) {
        switch (rest.front()) {
          case 'd': kind = "a device"; break;
          case 'p': kind = "a named pipe"; break;
          case 'f': kind = "a folder"; break;
          case 's': kind = "a socket"; break;
          case 'o': kind = "something other than a file"; break;
          default: break;
        }
      }
      result.why = kind ? QStringLiteral("it is %1, not a file").arg(QLatin1String(kind)) : unreadable;
      return result;
    }
    case 'E': {
      // The system's error number: 1 to 4 digits, no leading zero.
      // Its length is judged before a digit is counted.
      int error = 0;
      bool wellFormed = !rest.isEmpty() && rest.size() <= 4 && rest.front() != '0';
      for (qsizetype i = 0; wellFormed && i < rest.size(); ++i) {
        const char c = rest[i];
        if (c < '0' || c > '9') wellFormed = false;
        else error = error * 10 + (c - '0');
      }
      result.why = wellFormed ? systemWords(error) : unreadable;
      return result;
    }
    default: result.why = unreadable; return result;
  }
}

}  // namespace pac_file_read

namespace {

using Clock = ScriptFileReads::Clock;
using pac_file_read::Result;

constexpr const char* kReaderName = "tessaly-pac-reader";

QString shippedReader() {
#ifdef TESSALY_PAC_READER_BUILT
  return helperProgramPath(QLatin1String(kReaderName), QStringLiteral(TESSALY_PAC_READER_BUILT));
#else
  return helperProgramPath(QLatin1String(kReaderName), {});
#endif
}

// The process descriptors, called by their numbers: this C library's header
// for them declares them without C linkage.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void killByPidfd(int pidfd) { ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0); }

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct ScriptFileReads::Impl {
  struct Read {
    ReadId id = 0;
    QByteArray path;
    qint64 limit = 0;
    Clock::time_point deadline;
    Done done;
    bool started = false;    // the reader was started (or could not be)
    bool answered = false;   // done ran, was dropped, or was cancelled
    bool cancelled = false;  // cancel() came: the watch thread kills it
    // The watch thread's own, below.
    pid_t pid = -1;
    int pidfd = -1;
    int pipe = -1;
    QByteArray reply;
    bool exited = false;
    int status = 0;
  };

  std::mutex mutex;
  std::condition_variable changed;  // a read answered, or the thread ended
  std::list<Read> reads;            // erased only by the watch thread
  ReadId nextId = 1;
  int unanswered = 0;
  bool stopping = false;
  bool threadLive = false;
  std::thread thread;
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  QString program;
  // The watch thread's poll set, kept here from one wait to the next: the
  // thread may still sit in that wait as the process ends, and what it waits
  // on stays reachable from this object (which is never freed) rather than
  // only from its stack.
  std::vector<pollfd> pollFds;
  std::vector<std::pair<Read*, int>> pollWatched;  // the read, and 0: its pipe, 1: its process

  void wakeUp() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
  }

  // Under the lock: the read's answer is settled; its done is handed out.
  void answer(Read& read, Result result, std::vector<std::pair<Done, Result>>* calls) {
    if (read.answered) return;
    read.answered = true;
    --unanswered;
    if (read.done && !read.cancelled) calls->emplace_back(std::move(read.done), std::move(result));
    read.done = nullptr;
    changed.notify_all();
  }

  // Watch thread: the reader stops reading for good.
  static void kill(Read& read) {
    if (read.pidfd >= 0)
      killByPidfd(read.pidfd);
    else if (read.pid > 0 && !read.exited)
      ::kill(read.pid, SIGKILL);
    closeFd(read.pipe);
  }

  // Watch thread, without the lock: starts the read's reader. False with
  // *why when it could not be started.
  bool spawn(Read& read, const QString& readerProgram, QString* why) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      *why = QStringLiteral("its reader could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    // This end never waits; the reader's end stays blocking for it.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    QByteArray program = QFile::encodeName(readerProgram);
    QByteArray limit = QByteArray::number(read.limit);
    char* argv[] = {program.data(), read.path.data(), limit.data(), nullptr};
    pid_t pid = -1;
    const int spawned = spawnInOwnSession(
        program, argv, passedEnvironment({"LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}),
        &actions, &pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      *why = QStringLiteral("its reader could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(spawned)));
      return false;
    }
    read.pid = pid;
    read.pipe = fds[0];
    read.pidfd = openPidfd(pid);
    if (read.pidfd < 0) {
      const int error = errno;
      // Just started, it dies at once: reaped here.
      kill(read);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      read.exited = true;
      *why = QStringLiteral("its reader could not be watched: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
      return false;
    }
    return true;
  }

  // Watch thread: takes what the reader wrote, at most its reply's bound.
  // False when it wrote more than that.
  static bool drain(Read& read) {
    const qsizetype bound = read.limit + 1;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(read.pipe, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (errno != EAGAIN) closeFd(read.pipe);
        return true;
      }
      if (n == 0) {
        closeFd(read.pipe);
        return true;
      }
      if (read.reply.size() + n > bound) return false;
      read.reply.append(buffer, n);
    }
  }

  void watch() {
    pthread_setname_np(pthread_self(), "tessaly-pacread");
    std::unique_lock lock(mutex);
    for (;;) {
      std::vector<std::pair<Done, Result>> calls;
      // New reads get their readers, outside the lock (start() may be
      // waiting for it on the network thread).
      std::vector<Read*> fresh;
      for (Read& read : reads)
        if (!read.started && !read.answered && !read.cancelled && !stopping) fresh.push_back(&read);
      if (!fresh.empty()) {
        const QString readerProgram = program.isEmpty() ? shippedReader() : program;
        lock.unlock();
        std::vector<std::pair<Read*, QString>> failed;
        for (Read* read : fresh) {
          QString why;
          if (!spawn(*read, readerProgram, &why)) failed.emplace_back(read, why);
        }
        lock.lock();
        for (Read* read : fresh) read->started = true;
        for (auto& [read, why] : failed) {
          read->exited = true;  // none was left running
          answer(*read, Result{std::nullopt, why, false}, &calls);
        }
      }

      // Cancelled reads, the quit, deadlines passed.
      const auto now = Clock::now();
      for (Read& read : reads) {
        if (!read.started) {
          // Cancelled, or the quit came, before its reader was started.
          if (!read.cancelled && !stopping) continue;
          read.started = read.exited = true;
        }
        if (read.cancelled && !read.answered) {
          kill(read);
          answer(read, {}, &calls);
        } else if (!read.answered && stopping) {
          kill(read);
          answer(read, Result{std::nullopt, QStringLiteral("the application is quitting"), false}, &calls);
        } else if (!read.answered && now >= read.deadline) {
          kill(read);
          answer(read, Result{std::nullopt, {}, true}, &calls);
        } else if (read.answered && read.pipe >= 0) {
          kill(read);
        }
      }
      // Reaped and answered: gone.
      reads.remove_if([](const Read& read) { return read.started && read.answered && read.exited && read.pidfd < 0; });
      if (!calls.empty()) {
        lock.unlock();
        for (auto& [done, result] : calls) done(std::move(result));
        calls.clear();
        lock.lock();
        continue;  // cancels or reads may have come meanwhile
      }
      if (stopping && unanswered == 0) break;

      // Wait for a reader's bytes, a reader's end, a new read or a cancel,
      // at most until the nearest deadline.
      std::vector<pollfd>& fds = pollFds;
      std::vector<std::pair<Read*, int>>& watched = pollWatched;
      fds.assign(1, pollfd{wake, POLLIN, 0});
      watched.clear();
      std::optional<Clock::time_point> nearest;
      for (Read& read : reads) {
        if (!read.started) continue;
        if (read.pipe >= 0) {
          fds.push_back({read.pipe, POLLIN, 0});
          watched.emplace_back(&read, 0);
        }
        if (read.pidfd >= 0) {
          fds.push_back({read.pidfd, POLLIN, 0});
          watched.emplace_back(&read, 1);
        }
        if (!read.answered) nearest = nearest ? std::min(*nearest, read.deadline) : read.deadline;
      }
      int timeoutMs = -1;
      if (nearest) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*nearest - Clock::now()).count();
        timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, 60000));
      }
      lock.unlock();
      const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
      lock.lock();
      if (ready < 0) continue;  // EINTR; the deadlines are looked at again
      if (fds[0].revents) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
      }
      for (size_t i = 0; i < watched.size(); ++i) {
        if (!fds[i + 1].revents) continue;
        Read& read = *watched[i].first;
        if (watched[i].second == 0) {
          if (read.pipe < 0) continue;
          if (!drain(read)) {
            kill(read);
            answer(read, Result{std::nullopt, QStringLiteral("its reader answered more than the file may hold"), false},
                   &calls);
          }
        } else if (::waitpid(read.pid, &read.status, WNOHANG) == read.pid) {
          read.exited = true;
          closeFd(read.pidfd);
        }
        // Read whole and ended: its answer.
        if (!read.answered && read.exited && read.pipe < 0) {
          const bool clean = WIFEXITED(read.status) && WEXITSTATUS(read.status) == 0;
          answer(read,
                 clean ? pac_file_read::parseReply(read.reply, read.limit)
                       : Result{std::nullopt, QStringLiteral("its reader ended without an answer"), false},
                 &calls);
        }
      }
      if (!calls.empty()) {
        lock.unlock();
        for (auto& [done, result] : calls) done(std::move(result));
        lock.lock();
      }
    }
    threadLive = false;
    changed.notify_all();
  }
};

ScriptFileReads& ScriptFileReads::shared() {
  // For the life of the process: a thread let go at the quit may still use it.
  static auto* reads = new ScriptFileReads;
  return *reads;
}

ScriptFileReads::Impl& ScriptFileReads::impl() {
  static auto* d = new Impl;
  return *d;
}

ScriptFileReads::ReadId ScriptFileReads::start(const QString& path, qint64 limit, Clock::time_point deadline,
                                               Done done) {
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  if (d.stopping) return 0;
  if (!d.threadLive) {
    if (d.thread.joinable()) d.thread.join();  // one that ended after the quit let it go
    try {
      d.thread = std::thread([&d] { d.watch(); });
    } catch (const std::system_error&) {
      return 0;
    }
    d.threadLive = true;
  }
  Impl::Read& read = d.reads.emplace_back();
  read.id = d.nextId++;
  read.path = QFile::encodeName(path);
  read.limit = limit;
  read.deadline = deadline;
  read.done = std::move(done);
  ++d.unanswered;
  d.wakeUp();
  return read.id;
}

void ScriptFileReads::cancel(ReadId id) {
  if (id == 0) return;
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  for (Impl::Read& read : d.reads) {
    if (read.id != id) continue;
    read.cancelled = true;
    read.done = nullptr;
    d.wakeUp();
    return;
  }
}

bool ScriptFileReads::endAtQuit(Clock::time_point deadline) {
  Impl& d = impl();
  std::unique_lock lock(d.mutex);
  d.stopping = true;
  d.wakeUp();
  const bool ended = d.changed.wait_until(lock, deadline, [&d] { return !d.threadLive; });
  if (!d.thread.joinable()) return true;
  if (!ended) {
    // Let go; it ends on its own and touches only what is never destroyed.
    d.thread.detach();
    return false;
  }
  std::thread thread = std::move(d.thread);
  lock.unlock();
  thread.join();
  return true;
}

void ScriptFileReads::resume() {
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  d.stopping = false;
}

int ScriptFileReads::underWay() {
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  return d.unanswered;
}

bool ScriptFileReads::waitUntilNone(Clock::time_point deadline) {
  Impl& d = impl();
  std::unique_lock lock(d.mutex);
  return d.changed.wait_until(lock, deadline, [&d] { return d.unanswered == 0; });
}

void ScriptFileReads::setReaderProgramForTesting(const QString& program) {
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  d.program = program;
}

}  // namespace tessaly
