#include "platform/decode/DecodeHelperProcess.h"

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/HelperWatch.h"
#include "platform/decode/MemoryBudgetPage.h"
#include "platform/decode/SealedMemory.h"
#include "platform/decode/Undumpable.h"

#include "platform/HelperProgram.h"
#include "platform/TemporaryDirectory.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessaly {

using namespace decode_helper;
using decode_protocol::Kind;
using decode_protocol::Message;
using decode_protocol::ReadStatus;

namespace {

// The helper's Ready says one fact (DecodeProtocol.h's encodeReady).
constexpr qint64 kMaxReadyPayload = 64;
// A helper sets itself up (loads its libraries) within this, however
// loaded the machine; the bound of a request counts from its reply.
constexpr auto kStartBound = std::chrono::seconds(60);

// Where a sanitizer writes its report as it ends a helper: this prefix, a
// dot and the helper's process id. Empty when the private temporary folder
// cannot be had.
QByteArray sanitizerReportPrefix() {
  static const QByteArray prefix = [] {
    try {
      return QFile::encodeName(temporaryFilePath(QStringLiteral("decode-helper-report")));
    } catch (const std::exception&) {
      return QByteArray();
    }
  }();
  return prefix;
}

QString sanitizerReportPath(pid_t pid) {
  return QFile::decodeName(sanitizerReportPrefix()) + QLatin1Char('.') + QString::number(pid);
}

// The sanitizers' own options for the helper: their limits stand in for the
// address-space limit they cannot live with (they reserve terabytes): a
// single allocation past the bound, or resident memory past the bound above
// what the instrumented helper holds idle, ends the helper. A sanitizer that
// ends it exits with its own code and leaves its report in a file, which
// tells its limits from an error it found.
//
// Without Landlock the helper may open nothing by name, /proc/self/statm
// included, and the address sanitizer then measures its resident memory by
// its peak (getrusage), which a spawned process takes over from this one at
// its exec: the resident limit would count the application's own peak. It
// is left out then; the allocation watch and the largest allocation still
// bound the helper.
bool helperMayBeWithoutLandlock(const QStringList& extraEnvironment) {
  if (qEnvironmentVariableIsSet("TESSALY_DECODE_HELPER_NO_LANDLOCK")) return true;
  for (const QString& entry : extraEnvironment)
    if (entry.startsWith(QLatin1String("TESSALY_DECODE_HELPER_NO_LANDLOCK="))) return true;
  // The kernel's Landlock version; below 1 when it has none or it is off.
  constexpr long kLandlockCreateRuleset = 444;
  constexpr unsigned kCreateRulesetVersion = 1U << 0;
  return ::syscall(kLandlockCreateRuleset, nullptr, 0, kCreateRulesetVersion) < 1;
}

QByteArray sanitizerOptions(const char* name, const DecodeHelperBounds& bounds, bool residentLimit) {
  QByteArray options = qgetenv(name);
  if (!options.isEmpty()) options += ':';
  options += "exitcode=" + QByteArray::number(kExitSanitizerReport);
  if (!sanitizerReportPrefix().isEmpty()) options += ":log_path=" + sanitizerReportPrefix();
  if (qstrcmp(name, "UBSAN_OPTIONS") != 0) {
    const long long mib = (kSanitizedIdleBytes + bounds.memoryBytes + kOverheadBytes) / kMiB;
    if (residentLimit) options += ":hard_rss_limit_mb=" + QByteArray::number(mib);
    options += ":max_allocation_size_mb=" + QByteArray::number(bounds.memoryBytes / kMiB) +
               ":allocator_may_return_null=0:detect_leaks=0:symbolize=0";
  }
  // What the address sanitizer keeps of freed blocks to catch their use
  // stays resident while a stream's helper waits between its requests
  // (the pool's helpers purge it before each answer): bounded within what
  // the application lets a helper holding no request keep beyond its share
  // (kRestingSlackBytes), not the default 256 MiB.
  if (qstrcmp(name, "ASAN_OPTIONS") == 0)
    options += ":quarantine_size_mb=" + QByteArray::number(kRestingSlackBytes / kMiB / 2);
  return QByteArray(name) + '=' + options;
}

// The helper's whole environment, made here rather than inherited: the
// passed variables, the sanitizers' options (the application's own with
// its limits and report file added) and the configuration's entries.
std::vector<QByteArray> helperEnvironment(const DecodeHelperBounds& bounds, const QStringList& extraEnvironment) {
  // What its readers and libraries look at (the locale, the time zone, the
  // temporary folder, where Qt's plugins and the libraries are) and the
  // tests' switch that leaves Landlock out.
  std::vector<QByteArray> environment = passedEnvironment(
      {"LANG", "LANGUAGE", "TZ", "TMPDIR", "QT_PLUGIN_PATH", "LD_LIBRARY_PATH", "TESSALY_DECODE_HELPER_NO_LANDLOCK"});
  if (kSanitizedBuild) {
    const bool residentLimit = !helperMayBeWithoutLandlock(extraEnvironment);
    environment.push_back(sanitizerOptions("ASAN_OPTIONS", bounds, residentLimit));
    environment.push_back(sanitizerOptions("TSAN_OPTIONS", bounds, residentLimit));
    environment.push_back(sanitizerOptions("UBSAN_OPTIONS", bounds, residentLimit));
  }
  for (const QString& entry : extraEnvironment) environment.push_back(entry.toLocal8Bit());
  return environment;
}

// Whether a sanitizer's report says it ended the helper for passing one of
// the memory limits set above, rather than for an error it found.
bool reportsMemoryLimit(const QByteArray& report) {
  for (const char* words : {"hard rss limit", "rss-limit-exceeded", "allocation-size-too-big",
                            "exceeds maximum supported size", "out-of-memory", "out of memory"})
    if (report.contains(words)) return true;
  return false;
}

// Whether the helper ends itself by this signal: a fault it ran into (a
// crash, its own abort) or one of its own limits. Any other signal came
// from outside.
bool raisedByItself(int signal) {
  switch (signal) {
    case SIGSEGV: case SIGBUS: case SIGFPE: case SIGILL: case SIGABRT: case SIGTRAP: case SIGSYS:
    case SIGPIPE: case SIGXCPU: case SIGXFSZ: case SIGALRM:
      return true;
    default:
      return false;
  }
}

// Whether the helper's exit status says a signal from outside ended it.
bool endedFromOutside(int status) { return WIFSIGNALED(status) && !raisedByItself(WTERMSIG(status)); }

// The start of /proc/<pid>/<name> in `text` (of `size`, ended by a 0);
// false when it cannot be read.
bool readProcessFile(pid_t pid, const char* name, char* text, std::size_t size) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), name);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, text, size - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  return true;
}

// The processor time the process has used, all its threads, in clock ticks
// (/proc/<pid>/stat's utime and stime); -1 when it cannot be read.
long long processorTicks(pid_t pid) {
  char text[1024];
  if (!readProcessFile(pid, "stat", text, sizeof text)) return -1;
  // After the name (which may hold spaces and parentheses): the state is
  // field 3, utime and stime fields 14 and 15.
  const char* at = std::strrchr(text, ')');
  if (!at) return -1;
  long long utime = -1, stime = -1;
  if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime) != 2) return -1;
  return utime + stime;
}

// The pages a memory file holds, in bytes; 0 for none.
long long memoryFileBytesHeld(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  return (long long)st.st_blocks * 512;
}

long long ticksPerSecond() {
  static const long long hz = std::max(1L, ::sysconf(_SC_CLK_TCK));
  return hz;
}

}  // namespace

long long residentMemoryBytes(pid_t pid) {
  char text[4096];
  if (!readProcessFile(pid, "status", text, sizeof text)) return -1;
  // An ended process (a zombie) says no sizes at all.
  long long kib = 0;
  int found = 0;
  for (const char* field : {"\nRssAnon:", "\nRssShmem:"}) {
    const char* at = std::strstr(text, field);
    long long value = 0;
    if (at && std::sscanf(at + std::strlen(field), " %lld", &value) == 1) {
      kib += value;
      ++found;
    }
  }
  return found == 2 ? kib * 1024 : -1;
}

namespace {

int lifetimeSeconds(const DecodeHelperBounds& bounds) {
  return bounds.lifetimeSeconds > 0 ? bounds.lifetimeSeconds : kPoolHelperLifetimeRequests * bounds.seconds;
}

}  // namespace

DecodeHelperBounds streamHelperBounds(DecodeHelperBounds bounds) {
  bounds.lifetimeSeconds = bounds.streamLifetimeSeconds > 0 ? bounds.streamLifetimeSeconds : kStreamHelperLifetimeSeconds;
  return bounds;
}

std::unique_ptr<DecodeHelperProcess> DecodeHelperProcess::start(const QString& executable,
                                                                const DecodeHelperBounds& bounds,
                                                                const QStringList& extraEnvironment,
                                                                std::shared_ptr<HelperMemoryBudget> budget,
                                                                qint64 replyFileBytes, QString* error,
                                                                std::function<void()> onEnded,
                                                                const std::function<void(DecodeHelperProcess*)>& starting) {
  const int budgetSlot = budget ? budget->admit(bounds.memoryBytes) : -1;
  if (budget && budgetSlot < 0) {
    *error = QStringLiteral("The picture reader could not be started: too many readers run at once.");
    return nullptr;
  }
  // The reply file is sealed at its size before the helper ever sees it:
  // it can fill that much and no more, however many times it is handed
  // over and however long the helper keeps it.
  decode_protocol::ReplyFile replyFile;
  if (replyFileBytes > 0) {
    replyFile = {sealed_memory::createBlank("tessaly-reply", size_t(replyFileBytes)), replyFileBytes};
    if (replyFile.fd < 0) {
      if (budget) budget->release(budgetSlot);
      *error = QStringLiteral("The picture reader could not be started: no memory file for its answers (%1).")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
      return nullptr;
    }
  }
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    if (replyFile.fd >= 0) ::close(replyFile.fd);
    if (budget) budget->release(budgetSlot);
    *error = QStringLiteral("The picture reader could not be started: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return nullptr;
  }
  // The helper's end becomes its descriptor 3; every other descriptor of
  // ours is closed on exec (they are all opened close-on-exec).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  // Its standard error is not the person's terminal nor the application's
  // log: what a reader or a helper taken over writes there goes nowhere. A
  // sanitizer's report goes to its own file (log_path), read back bounded.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The shared budget's page becomes its descriptor 4 and the slots those
  // after it, its own writable, the others read-only (the budget's
  // descriptors are above all of these, so no move overwrites another's
  // source).
  if (budget) {
    posix_spawn_file_actions_adddup2(&actions, budget->pageDescriptor(), kBudgetDescriptor);
    for (int slot = 0; slot < kMemoryBudgetSlots; ++slot)
      posix_spawn_file_actions_adddup2(&actions, budget->slotDescriptor(slot, budgetSlot), kFirstSlotDescriptor + slot);
  }

  QByteArray program = executable.toLocal8Bit();
  QByteArray memory = QByteArray::number(bounds.memoryBytes);
  QByteArray seconds = QByteArray::number(bounds.seconds);
  QByteArray slot = QByteArray::number(budgetSlot);
  char* argv[] = {program.data(), memory.data(), seconds.data(), budget ? slot.data() : nullptr, nullptr};
  pid_t pid = -1;
  const int spawned =
      spawnInOwnSession(program, argv, helperEnvironment(bounds, extraEnvironment), &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    if (replyFile.fd >= 0) ::close(replyFile.fd);
    if (budget) budget->release(budgetSlot);
    *error = QStringLiteral("The picture reader \"%1\" could not be started: %2.")
                 .arg(executable, QString::fromLocal8Bit(std::strerror(spawned)));
    return nullptr;
  }
  // The helper creates its report file afresh as it starts (emptying one an
  // earlier helper of the same process id might have left), and hands it to
  // its sanitizers before its filter closes the file system to it.
  std::unique_ptr<DecodeHelperProcess> helper(
      new DecodeHelperProcess(pid, fds[0], bounds, std::move(budget), budgetSlot, replyFile, std::move(onEnded)));
  // Its processor time over its whole life, set by this side before it reads
  // anything: it may lower the limit, never raise it. Not bounded, not used.
  const rlimit lifetime{rlim_t(lifetimeSeconds(bounds)), rlim_t(lifetimeSeconds(bounds))};
  if (::prlimit(pid, RLIMIT_CPU, &lifetime, nullptr) != 0) {
    *error = QStringLiteral("The picture reader \"%1\" could not be bounded: %2.")
                 .arg(executable, QString::fromLocal8Bit(std::strerror(errno)));
    return nullptr;  // killed and reaped as it goes
  }
  if (starting) starting(helper.get());
  Message ready;
  const ReadStatus started =
      decode_protocol::readMessage(fds[0], &ready, kMaxReadyPayload, std::chrono::steady_clock::now() + kStartBound);
  if (starting) starting(nullptr);
  // Ready alone, before any request: anything after it was sent unasked.
  if (started != ReadStatus::Ok || ready.kind != Kind::Ready || ready.fd >= 0 || ready.file >= 0 ||
      ready.number != 0 || decode_protocol::unaskedBytesWaiting(fds[0])) {
    if (ready.fd >= 0) ::close(ready.fd);
    if (ready.file >= 0) ::close(ready.file);
    *error = QStringLiteral("The picture reader \"%1\" did not start.").arg(executable);
    return nullptr;  // killed and reaped as it goes
  }
  // A helper no Landlock domain binds could, taken over by the first file it
  // reads, read this process's memory and environment as any process of the
  // person's may: this process becomes undumpable before it sends one.
  if (bool landlocked = false; !decode_protocol::decodeReady(ready.payload, &landlocked) || !landlocked)
    makeUndumpableKeepingCrashReports();
  {
    // Its start was its first request: from here it holds none, and what
    // it holds now is its own size, set up before it read anything.
    std::lock_guard<std::mutex> lock(helper->lock_);
    helper->readyBytes_ = residentMemoryBytes(pid);
    helper->requestOverLocked();
  }
  return helper;
}

DecodeHelperProcess::DecodeHelperProcess(pid_t pid, int socket, DecodeHelperBounds bounds,
                                         std::shared_ptr<HelperMemoryBudget> budget, int budgetSlot,
                                         decode_protocol::ReplyFile replyFile, std::function<void()> onEnded)
    : pid_(pid),
      socket_(socket),
      bounds_(bounds),
      budget_(std::move(budget)),
      budgetSlot_(budgetSlot),
      replyFile_(replyFile),
      onEnded_(std::move(onEnded)),
      watch_(HelperWatch::shared()) {
  reaper_ = std::thread([this] { watch(); });
  watch_->add(this);
}

DecodeHelperProcess::~DecodeHelperProcess() {
  watch_->remove(this);
  end();
  reaper_.join();
  if (socket_ >= 0) ::close(socket_);
  if (replyFile_.fd >= 0) ::close(replyFile_.fd);
  if (handedMemoryFile_ >= 0) ::close(handedMemoryFile_);
}

void DecodeHelperProcess::releaseReplyFile() {
  if (replyFile_.fd >= 0) sealed_memory::release(replyFile_.fd, size_t(replyFile_.bytes));
  if (budget_ && replyFile_.fd >= 0) budget_->noteReplyPages(budgetSlot_, replyFileBytesHeld());
  std::lock_guard<std::mutex> lock(lock_);
  requestOverLocked();
}

void DecodeHelperProcess::requestOverLocked() {
  if (!inRequest_) return;
  inRequest_ = false;
  answerBound_ = -1;
  ++requestsOver_;
}

void DecodeHelperProcess::boundNextAnswer(qint64 bytes) {
  std::lock_guard<std::mutex> lock(lock_);
  answerBound_ = bytes;
}

long long DecodeHelperProcess::replyFileBytesHeld() const { return memoryFileBytesHeld(replyFile_.fd); }

long long DecodeHelperProcess::restingBytesLocked() const {
  // Once reaped its id may be another process's.
  if (reaped_ || readyBytes_ < 0) return -1;
  const long long resident = residentMemoryBytes(pid_);
  if (resident < 0) return -1;
  // The memory files it maps hold pages counted elsewhere: no more of them
  // than the files hold.
  const long long elsewhere = replyFileBytesHeld() + memoryFileBytesHeld(handedMemoryFile_);
  return std::max(0LL, resident - elsewhere - readyBytes_);
}

bool DecodeHelperProcess::pastItsShareLocked() const {
  if (!budget_ || inRequest_) return false;
  const long long held = restingBytesLocked();
  return held > budget_->restingBound(budgetSlot_) + kRestingSlackBytes;
}

bool DecodeHelperProcess::endIfPastItsShare() {
  std::lock_guard<std::mutex> lock(lock_);
  if (reaped_ || ending_ || !pastItsShareLocked()) return false;
  HelperWatch::noteEnded(HelperWatch::Reason::Memory);
  ending_ = true;
  killLocked();
  return true;
}

bool DecodeHelperProcess::replyFileHoldsPages() const { return replyFileBytesHeld() > 0; }

double DecodeHelperProcess::processorSecondsLeft() const {
  std::lock_guard<std::mutex> lock(lock_);
  const long long ticks = reaped_ ? -1 : processorTicks(pid_);
  if (ticks < 0) return -1;
  return double(lifetimeSeconds(bounds_)) - double(ticks) / double(ticksPerSecond());
}

bool DecodeHelperProcess::spentLifetime() const {
  std::lock_guard<std::mutex> lock(lock_);
  if (!reaped_ || killed_ || !WIFSIGNALED(status_) || WTERMSIG(status_) != SIGKILL) return false;
  return endProcessorSeconds_ >= 0.9 * double(lifetimeSeconds(bounds_));
}

void DecodeHelperProcess::watchStep() {
  std::lock_guard<std::mutex> lock(lock_);
  if (reaped_ || ending_) return;
  const long long held = replyFileBytesHeld();
  if (budget_ && replyFile_.fd >= 0) budget_->noteReplyPages(budgetSlot_, held);
  const long long mostHeld = inRequest_ ? (answerBound_ >= 0 ? answerBound_ : replyFile_.bytes) : 0;
  // Pages are counted whole, and may be huge ones (2 MiB) where the system
  // backs memory files with them: an answer of a few bytes takes one.
  const long long page = 2 * kMiB;
  if (held > (mostHeld + page - 1) / page * page) {
    HelperWatch::noteEnded(HelperWatch::Reason::ReplyFile);
    ending_ = true;
    killLocked();
    return;
  }
  if (inRequest_) return;
  // There is no event for memory use either: the look is the measure.
  if (pastItsShareLocked()) {
    HelperWatch::noteEnded(HelperWatch::Reason::Memory);
    ending_ = true;
    killLocked();
    return;
  }
  const long long ticks = processorTicks(pid_);
  if (ticks < 0) return;
  // First seen idle since its last request: from here it may use the grace
  // (finishing that request) and no more.
  if (idleRequest_ != requestsOver_) {
    idleRequest_ = requestsOver_;
    idleTicks_ = ticks;
    return;
  }
  if ((ticks - idleTicks_) * 1000 > kIdleProcessorGraceMilliseconds * ticksPerSecond()) {
    HelperWatch::noteEnded(HelperWatch::Reason::Processor);
    ending_ = true;
    killLocked();
  }
}

void DecodeHelperProcess::watch() {
  // Wait for the end without reaping, so the id stays this helper's until
  // the lock is held.
  siginfo_t info{};
  while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    int status = 0;
    rusage usage{};
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    status_ = status;
    endProcessorSeconds_ = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (kSanitizedBuild && !sanitizerReportPrefix().isEmpty()) {
      QFile report(sanitizerReportPath(pid_));
      if (report.open(QIODevice::ReadOnly)) {
        sanitizerReport_ = report.read(1 << 20);
        report.remove();
      }
    }
    // Before anyone learns it ended: what it held is free once it is seen
    // gone, its reply file's pages too (the file lives on here until this
    // object goes).
    if (replyFile_.fd >= 0) sealed_memory::release(replyFile_.fd, size_t(replyFile_.bytes));
    if (budget_) budget_->release(budgetSlot_);
    reaped_ = true;
  }
  reapedChanged_.notify_all();
  if (onEnded_) onEnded_();
}

bool DecodeHelperProcess::running() const {
  std::lock_guard<std::mutex> lock(lock_);
  return !reaped_;
}

bool DecodeHelperProcess::exitedLocked() const {
  if (reaped_) return true;
  siginfo_t info{};
  return ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void DecodeHelperProcess::killLocked() {
  if (reaped_) return;
  killed_ = true;
  ::kill(pid_, SIGKILL);
}

void DecodeHelperProcess::end() {
  std::lock_guard<std::mutex> lock(lock_);
  ending_ = true;
  killLocked();
}

void DecodeHelperProcess::waitEnded() {
  std::unique_lock<std::mutex> lock(lock_);
  waitReaped(lock);
}

bool DecodeHelperProcess::waitEndedUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(lock_);
  return reapedChanged_.wait_until(lock, deadline, [this] { return reaped_; });
}

int DecodeHelperProcess::waitReaped(std::unique_lock<std::mutex>& lock) {
  reapedChanged_.wait(lock, [this] { return reaped_; });
  return status_;
}

DecodeHelperProcess::Outcome DecodeHelperProcess::exchange(const Message& request, Message* reply,
                                                           bool* sendFailed) {
  *sendFailed = false;
  Message sent = request;
  sent.number = ++lastNumber_;
  if (replyFile_.fd >= 0 && decode_protocol::answersInReplyFile(request.kind)) sent.fd = replyFile_.fd;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (reaped_ || ending_) {
      *sendFailed = true;
      answerBound_ = -1;
      // Ended while idle: killed from outside, or (never seen) on its own.
      return !ending_ && endedFromOutside(status_) ? Outcome::Interrupted : Outcome::Stopped;
    }
    // Held until its answer is taken: until releaseReplyFile() when it is
    // answered in the reply file, else until its reply.
    inRequest_ = true;
    if (sent.fd < 0) answerBound_ = 0;
    // A memory file of this side's handed over (a stream's ring): its pages
    // are this side's, whoever writes them, and are not the helper's own.
    if (request.fd >= 0 && request.fd != replyFile_.fd) {
      if (handedMemoryFile_ >= 0) ::close(handedMemoryFile_);
      handedMemoryFile_ = ::fcntl(request.fd, F_DUPFD_CLOEXEC, 0);
    }
  }
  // This side's watchdog decides the request's time: the helper's own
  // limit and alarm are its to move.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bounds_.seconds);
  ReadStatus read = ReadStatus::Closed;
  // A reply waiting before anything was asked (sent while the helper was
  // idle) is no answer to this request: the helper is ended unasked, and
  // the request may go to a fresh one.
  const bool unasked = decode_protocol::unaskedBytesWaiting(socket_);
  if (unasked) {
    *sendFailed = true;
    read = ReadStatus::Damaged;
  } else if (decode_protocol::writeMessage(socket_, sent)) {
    read = decode_protocol::readMessage(socket_, reply, decode_protocol::maxReplyPayload(request.kind), deadline);
    // Answers come in the reply file this side made: a descriptor on any
    // reply is closed at once and the reply refused as damaged.
    if (read == ReadStatus::Ok && (reply->fd >= 0 || reply->file >= 0)) {
      for (int* fd : {&reply->fd, &reply->file})
        if (*fd >= 0) ::close(std::exchange(*fd, -1));
      read = ReadStatus::Damaged;
    }
    // The reply answers this request, and alone: another number (a reply
    // left over from an earlier request, or made up), or more bytes after
    // it (a second reply), and it is damaged.
    if (read == ReadStatus::Ok &&
        (reply->number != sent.number || decode_protocol::unaskedBytesWaiting(socket_)))
      read = ReadStatus::Damaged;
    if (read == ReadStatus::Ok && reply->kind != Kind::OutOfMemory) {
      if (sent.fd >= 0) {
        // What its answer put there counts from now (until given back).
        if (budget_) budget_->noteReplyPages(budgetSlot_, replyFileBytesHeld());
      } else {
        std::lock_guard<std::mutex> lock(lock_);
        requestOverLocked();
      }
      if (budget_) budget_->noteChange();
      return Outcome::Replied;
    }
  } else {
    *sendFailed = true;
  }

  std::unique_lock<std::mutex> lock(lock_);
  // Past the bound, a damaged reply, out of memory, or not reached while it
  // still runs: the helper must end. Closed, or not reached as it had ended
  // already: it is ending on its own or was ended from outside.
  const bool killedHere = unasked || (*sendFailed && !exitedLocked()) || (!*sendFailed && read != ReadStatus::Closed);
  if (killedHere) killLocked();
  const int status = waitReaped(lock);
  if (ending_) return Outcome::Stopped;  // ended by end() meanwhile
  if (read == ReadStatus::TimedOut) return Outcome::OutOfTime;
  if (read == ReadStatus::Ok) return Outcome::OutOfMemory;
  // Its reply broke the protocol (ended here, not by anything it hit).
  if (read == ReadStatus::Damaged && !unasked) return Outcome::BrokeProtocol;
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGALRM)) return Outcome::OutOfTime;
  if (!killedHere && endedFromOutside(status)) return Outcome::Interrupted;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory) return Outcome::OutOfMemory;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOverSharedBudget) return Outcome::OverSharedBudget;
  if (kSanitizedBuild && WIFEXITED(status) && WEXITSTATUS(status) == kExitSanitizerReport) return sanitizerOutcome();
  return Outcome::Stopped;
}

DecodeHelperProcess::Outcome DecodeHelperProcess::sanitizerOutcome() const {
  if (reportsMemoryLimit(sanitizerReport_)) return Outcome::OutOfMemory;
  // An error the sanitizer found in a reader is a crash: the file is refused
  // as unreadable, and the report goes where the application's own would
  // (the undefined-behaviour checker writes its own there at once).
  if (!sanitizerReport_.isEmpty())
    std::fprintf(stderr, "A decode helper was ended by its sanitizer:\n%s\n", sanitizerReport_.constData());
  return Outcome::Stopped;
}

}  // namespace tessaly
