#include "platform/Task.h"

#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <poll.h>
#include <set>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaly {

namespace {

// Through syscall(): not every C library in use declares these for C++.
int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSendSignal(int pidfd, int sig) { return int(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

}  // namespace

// A process launched, shared by its Task, the list of running ones and the
// ending under way. Signals go through a pidfd: once the launching thread has
// reaped the process, its pid may name another process, its pidfd nothing.
struct Task::Child {
  pid_t pid = 0;
  int pidfd = -1;  // -1 where the system has none: signals then go by pid while not `exited`
  std::mutex mutex;
  std::condition_variable changed;
  bool exited = false;  // under `mutex`: the launching thread saw the end
  bool ending = false;  // under `mutex`: the ending has begun
  std::thread killer;   // under `mutex` to start; joined by the Task once the process has ended

  ~Child() {
    if (pidfd >= 0) ::close(pidfd);
  }

  void signal(int sig) {
    const std::lock_guard lock(mutex);
    signalLocked(sig);
  }

  void signalLocked(int sig) {
    if (pidfd >= 0)
      pidfdSendSignal(pidfd, sig);  // ESRCH once it has ended: nothing to do
    else if (!exited)
      ::kill(pid, sig);
  }

  // SIGTERM now; SIGKILL from a thread of its own once the grace has passed
  // without the end (a readable pidfd, or the launching thread's word).
  static void end(const std::shared_ptr<Child>& child) {
    const std::lock_guard lock(child->mutex);
    if (child->exited) return;
    child->signalLocked(SIGTERM);
    if (child->ending) return;
    child->ending = true;
    child->killer = std::thread([child] {
      const auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
      bool ended = false;
      if (child->pidfd >= 0) {
        for (;;) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
          pollfd watched{child->pidfd, POLLIN, 0};
          const int ready = ::poll(&watched, 1, int(std::max<qint64>(0, left.count())));
          if (ready >= 0 || errno != EINTR) {
            ended = ready > 0;
            break;
          }
        }
      } else {
        std::unique_lock wait(child->mutex);
        ended = child->changed.wait_until(wait, deadline, [&] { return child->exited; });
      }
      if (!ended) child->signal(SIGKILL);
    });
  }

  void noteExited() {
    {
      const std::lock_guard lock(mutex);
      exited = true;
    }
    changed.notify_all();
  }

  // The ending's thread returns as soon as the process has ended; the Task
  // joins it before it lets the process go.
  void joinKiller() {
    std::thread ending;
    {
      const std::lock_guard lock(mutex);
      ending = std::move(killer);
    }
    if (ending.joinable()) ending.join();
  }
};

namespace {

// The processes running now, and whether an EndAllScope is held.
struct Running {
  std::mutex mutex;
  std::set<std::shared_ptr<void>> children;  // Task::Child, type-erased: the struct is private
  int endingAll = 0;
};

Running& running() {
  static Running* const list = new Running;  // never destroyed: Tasks may end after static destructors
  return *list;
}

std::function<void(const QString&)>& launchObserver() {
  static std::function<void(const QString&)> observer;
  return observer;
}

void noteLaunch(const QString& program) {
  if (const auto& observer = launchObserver()) observer(program);
}

// Reads both channels of `process` as they arrive (QProcess reports them
// from inside its waits too) into *out and *err, each keeping its last
// `kept` bytes.
void keepOutputOf(QProcess& process, qsizetype kept, QByteArray* out, QByteArray* err) {
  const auto keep = [kept](QByteArray* into, const QByteArray& bytes) {
    *into += bytes;
    if (into->size() > kept) *into = into->right(kept);
  };
  QProcess* p = &process;
  QObject::connect(p, &QProcess::readyReadStandardOutput, [p, out, keep] { keep(out, p->readAllStandardOutput()); });
  QObject::connect(p, &QProcess::readyReadStandardError, [p, err, keep] { keep(err, p->readAllStandardError()); });
}

// What a kept channel holds, with what has not been reported yet, taken.
QByteArray takeKept(QByteArray* kept, const QByteArray& rest, qsizetype bound) {
  QByteArray all = *kept + rest;
  kept->clear();
  return all.size() > bound ? all.right(bound) : all;
}

}  // namespace

void Task::setLaunchObserverForTesting(std::function<void(const QString& program)> observer) {
  launchObserver() = std::move(observer);
}

Task::Task() = default;

Task::~Task() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
  if (const auto launched = child()) retire(launched);
}

std::shared_ptr<Task::Child> Task::child() const {
  const std::lock_guard lock(childMutex_);
  return child_;
}

void Task::noteExited() {
  if (const auto launched = child()) launched->noteExited();
}

bool Task::launch(QString* error) {
  noteLaunch(program_);
  {
    const std::lock_guard lock(running().mutex);
    if (running().endingAll > 0) {
      if (error) *error = QStringLiteral("The application is ending.");
      return false;
    }
  }
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program_);
  process_->setArguments(args_);
  if (!workDir_.isEmpty()) process_->setWorkingDirectory(workDir_);
  if (!env_.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : env_) {
      const qsizetype eq = entry.indexOf('=');
      if (eq > 0) env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process_->setProcessEnvironment(env);
  }
  if (!stdinFile_.isEmpty()) process_->setStandardInputFile(stdinFile_);
  else process_->setStandardInputFile(QProcess::nullDevice());
  if (!stdoutFile_.isEmpty()) process_->setStandardOutputFile(stdoutFile_);
  if (merged_) process_->setProcessChannelMode(QProcess::MergedChannels);
  if (kept_ >= 0) keepOutputOf(*process_, kept_, &keptOutput_, &keptError_);
  process_->start(QIODevice::ReadOnly);
  if (!process_->waitForStarted(10000)) {
    if (error) *error = process_->errorString();
    return false;
  }
  const auto launched = adopt(process_->processId());
  const std::lock_guard lock(childMutex_);
  child_ = launched;
  return true;
}

std::shared_ptr<Task::Child> Task::adopt(qint64 pid) {
  // Not reaped yet: only the launching thread's waits reap it.
  auto child = std::make_shared<Child>();
  child->pid = static_cast<pid_t>(pid);
  child->pidfd = pidfdOpen(child->pid);
  bool endNow = false;
  {
    const std::lock_guard lock(running().mutex);
    running().children.insert(child);
    endNow = running().endingAll > 0;  // an EndAllScope began since the launch was let through
  }
  if (endNow) Child::end(child);
  return child;
}

void Task::retire(const std::shared_ptr<Child>& child) {
  child->noteExited();
  child->joinKiller();
  const std::lock_guard lock(running().mutex);
  running().children.erase(child);
}

bool Task::waitUntilExit(int msecs) {
  if (!process_) return true;
  if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(msecs)) {
    if (process_->state() != QProcess::NotRunning) return false;
  }
  noteExited();
  return true;
}

QByteArray Task::waitForOutput(int msecs) {
  if (!process_) return {};
  if (process_->bytesAvailable() == 0 && process_->state() != QProcess::NotRunning)
    process_->waitForReadyRead(msecs);
  QByteArray out = process_->readAllStandardOutput();
  if (process_->state() == QProcess::NotRunning) noteExited();
  return out;
}

QByteArray Task::readAvailableStandardOutput() {
  if (!process_) return {};
  if (kept_ >= 0) return takeKept(&keptOutput_, process_->readAllStandardOutput(), kept_);
  return process_->readAllStandardOutput();
}

QByteArray Task::readAvailableStandardError() {
  if (!process_) return {};
  if (kept_ >= 0) return takeKept(&keptError_, process_->readAllStandardError(), kept_);
  return process_->readAllStandardError();
}

bool Task::isRunning() const {
  const auto launched = child();
  if (!launched) return false;
  const std::lock_guard lock(launched->mutex);
  return !launched->exited;
}

// Through the child: QProcess itself may only be touched from its own thread.
void Task::terminate() {
  if (const auto launched = child()) Child::end(launched);
}

void Task::kill() {
  if (const auto launched = child()) launched->signal(SIGKILL);
}

Task::EndAllScope::EndAllScope() {
  std::vector<std::shared_ptr<Child>> children;
  {
    const std::lock_guard lock(running().mutex);
    ++running().endingAll;
    for (const auto& child : running().children) children.push_back(std::static_pointer_cast<Child>(child));
  }
  for (const auto& child : children) Child::end(child);
}

Task::EndAllScope::~EndAllScope() {
  const std::lock_guard lock(running().mutex);
  --running().endingAll;
}

int Task::terminationStatus() const {
  if (!process_ || process_->state() != QProcess::NotRunning) return -1;
  return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

bool Task::crashed() const {
  return process_ && process_->state() == QProcess::NotRunning && process_->exitStatus() == QProcess::CrashExit;
}

Task::Result Task::run(const QString& program, const QStringList& args, int timeoutMs, const QString& workDir,
                       qsizetype outputKept) {
  noteLaunch(program);
  Result result;
  QProcess p;
  if (outputKept >= 0) keepOutputOf(p, outputKept, &result.standardOutput, &result.standardError);
  p.setProgram(program);
  p.setArguments(args);
  p.setStandardInputFile(QProcess::nullDevice());
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(QIODevice::ReadOnly);
  if (!p.waitForStarted(10000)) {
    result.error = p.errorString();
    return result;
  }
  result.started = true;
  // Reached by an EndAllScope (the quit) until it is reaped here.
  const struct Adopted {
    std::shared_ptr<Child> child;
    ~Adopted() { retire(child); }
  } adopted{adopt(p.processId())};
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    result.error = QStringLiteral("timed out");
  }
  result.crashed = p.exitStatus() == QProcess::CrashExit;
  result.exitCode = result.crashed ? -1 : p.exitCode();
  if (outputKept >= 0) {
    QObject::disconnect(&p, nullptr, nullptr, nullptr);
    result.standardOutput = takeKept(&result.standardOutput, p.readAllStandardOutput(), outputKept);
    result.standardError = takeKept(&result.standardError, p.readAllStandardError(), outputKept);
  } else {
    result.standardOutput = p.readAllStandardOutput();
    result.standardError = p.readAllStandardError();
  }
  return result;
}

QString Task::findExecutable(const QString& name) { return QStandardPaths::findExecutable(name); }

}  // namespace tessaly
