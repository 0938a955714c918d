#include "platform/http/PacScript.h"

#include "platform/HelperProgram.h"
#include "platform/http/PacLookups.h"
#include "platform/http/PacProtocol.h"

#include <QFile>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessaly {

Q_LOGGING_CATEGORY(lcProxyScript, "tessaly.proxy", QtWarningMsg)

namespace {

using Clock = std::chrono::steady_clock;
using namespace pac_protocol;

constexpr const char* kHelperName = "tessaly-pac-helper";

const QString kPastRequestDeadline = QStringLiteral("The proxy script did not answer before its request's deadline");

// A time limit in words: "2 seconds", "300 ms".
QString spanWords(int ms) {
  if (ms % 1000 != 0) return QStringLiteral("%1 ms").arg(ms);
  return ms == 1000 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(ms / 1000);
}

QString helperPath() {
#ifdef TESSALY_PAC_HELPER_BUILT
  return helperProgramPath(QLatin1String(kHelperName), QStringLiteral(TESSALY_PAC_HELPER_BUILT));
#else
  return helperProgramPath(QLatin1String(kHelperName), {});
#endif
}

// This machine's first IPv4 address that is not a loopback one, else the
// loopback address: read from the interfaces, no network asked.
QString myIpAddress() {
  ifaddrs* list = nullptr;
  QString found = QStringLiteral("127.0.0.1");
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* a = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
    if ((ntohl(a->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    found = QString::fromLatin1(text);
    break;
  }
  freeifaddrs(list);
  return found;
}

// Room for the proxy-script helpers: at most kScriptsAtOnce of them exist
// at a time, each bounded to its share of kScriptsMemoryBytes. Taken before
// a helper starts and given back once it is reaped.
class ScriptRoom {
 public:
  // Waits until there is room, or `deadline` (false then).
  bool enter(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_until(lock, deadline, [&] { return running_ < kScriptsAtOnce; })) return false;
    ++running_;
    return true;
  }
  void leave() {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int running_ = 0;
};

ScriptRoom& scriptRoom() {
  // For the life of the process (the runs of the shared pool may outlive
  // any static's destruction at exit).
  static ScriptRoom* const room = new ScriptRoom;
  return *room;
}

// A place in the room, held until it goes.
class RoomTaken {
 public:
  explicit RoomTaken(Clock::time_point deadline) : held_(scriptRoom().enter(deadline)) {}
  ~RoomTaken() {
    if (held_) scriptRoom().leave();
  }
  RoomTaken(const RoomTaken&) = delete;
  RoomTaken& operator=(const RoomTaken&) = delete;
  explicit operator bool() const { return held_; }

 private:
  const bool held_;
};

// The variables of the application's environment the helper is given: the
// locale and time zone its date helpers read, where Qt and its libraries
// are, and (in the sanitizer builds) the sanitizers' options.
std::vector<QByteArray> helperEnvironment() {
  std::vector<QByteArray> environment = passedEnvironment(
      {"LANG", "LANGUAGE", "TZ", "QT_PLUGIN_PATH", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"});
  // In the sanitizer builds, the address sanitizer's allocator refuses an
  // allocation past the data limit as the C library's does, so the helper
  // says it ran out of memory, and it keeps 16 MiB of freed blocks to catch
  // their use, not its default 256 MiB, which would fill the helper's share
  // as a large script is read (other builds ignore the variable).
  auto asan = std::find_if(environment.begin(), environment.end(),
                           [](const QByteArray& entry) { return entry.startsWith("ASAN_OPTIONS="); });
  if (asan == environment.end()) asan = environment.insert(environment.end(), QByteArray("ASAN_OPTIONS="));
  *asan += (asan->endsWith('=') ? "" : ":") + QByteArray("allocator_may_return_null=1:quarantine_size_mb=16");
  return environment;
}

// One helper process and the socket to it; the destructor kills it and
// reaps it.
class Helper {
 public:
  ~Helper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      status_ = reap();
    }
    if (socket_ >= 0) ::close(socket_);
  }

  bool start(int lifetimeSeconds, QString* why) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      *why = QStringLiteral("The proxy script's helper could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    socket_ = fds[0];
    // Its end of the socket becomes its descriptor 3; every other
    // descriptor of ours is closed on exec. What it writes to standard
    // error goes nowhere.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    QByteArray program = QFile::encodeName(helperPath());
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int spawned = spawnInOwnSession(program, argv, helperEnvironment(), &actions, &pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      *why = QStringLiteral("The proxy script's helper could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(spawned)));
      return false;
    }
    pid_ = pid;
    // Its processor time over its whole life, set before it reads anything;
    // it cannot raise it. This side's deadlines come first.
    const rlimit lifetime{rlim_t(lifetimeSeconds), rlim_t(lifetimeSeconds)};
    if (::prlimit(pid_, RLIMIT_CPU, &lifetime, nullptr) != 0) {
      *why = QStringLiteral("The proxy script's helper could not be bounded: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    return true;
  }

  int socket() const { return socket_; }

  // Why the helper ended without an answer, once it closed its socket:
  // killed and reaped here first, whatever it was doing.
  QString endReason() {
    ::kill(pid_, SIGKILL);
    status_ = reap();
    pid_ = -1;
    // The helper tells a crash at its memory bound (the engine crashes
    // where the data limit refuses its heap's pages) from any other one as
    // it crashes; a crash it could not tell of is a crash all the same.
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == kExitOutOfMemory)
      return QStringLiteral("The proxy script ran out of memory");
    if (WIFSIGNALED(status_) && WTERMSIG(status_) == SIGXCPU) return QStringLiteral("The proxy script ran out of time");
    if ((WIFEXITED(status_) && WEXITSTATUS(status_) == kExitCrashed) ||
        (WIFSIGNALED(status_) && (WTERMSIG(status_) == SIGSEGV || WTERMSIG(status_) == SIGABRT ||
                                  WTERMSIG(status_) == SIGBUS || WTERMSIG(status_) == SIGILL || WTERMSIG(status_) == SIGFPE)))
      return QStringLiteral("The proxy script's helper crashed");
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == kExitNoFilter)
      return QStringLiteral("The proxy script's helper could not confine itself");
    return QStringLiteral("The proxy script's helper ended without an answer");
  }

 private:
  int reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  pid_t pid_ = -1;
  int socket_ = -1;
  int status_ = 0;
};

}  // namespace

std::optional<QString> PacScript::findProxyForURL(const QString& script, const QUrl& url, int timeLimitMs,
                                                  QString* error, std::optional<Clock::time_point> endBy) {
  QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
  if (shown.scheme().toLower() == QLatin1String("https")) shown = shown.adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
  auto fail = [&](const QString& why) -> std::optional<QString> {
    // A script's own error may quote the address it was shown, whose path
    // and query are the person's: the log names it by its host alone.
    QString logged = why;
    logged.replace(QString::fromLatin1(shown.toEncoded()), QStringLiteral("<an address at %1>").arg(url.host()));
    qCWarning(lcProxyScript).noquote() << "No proxy from the proxy script:" << logged;
    if (error) *error = why;
    return std::nullopt;
  };
  if (script.toUtf8().size() > kMaxScriptBytes) return fail(QStringLiteral("The proxy script is too long"));
  const QByteArray request =
      encodeRequest({script, QString::fromLatin1(shown.toEncoded()), url.host(), myIpAddress()});
  if (request.size() > kMaxRequestBytes) return fail(QStringLiteral("The address is too long for the proxy script"));

  // Room for its helper first: the wait counts against the script's time,
  // so a script that finds no room within it fails as one that ran too long
  // would (the request goes without a proxy).
  const auto called = Clock::now();
  // Every wait below ends by the request's own deadline too; a run cut short
  // by it says so.
  auto bounded = [&endBy](Clock::time_point t) { return endBy ? std::min(t, *endBy) : t; };
  const auto roomDeadline = called + std::chrono::milliseconds(timeLimitMs);
  const RoomTaken room(bounded(roomDeadline));
  if (!room && endBy && *endBy < roomDeadline) return fail(kPastRequestDeadline);
  if (!room)
    return fail(QStringLiteral("No room for the proxy script within its %1 ms: the %2 proxy scripts that may run at once "
                               "were running")
                    .arg(timeLimitMs)
                    .arg(kScriptsAtOnce));
  const auto waited = Clock::now() - called;

  const auto startBound = Clock::now() + std::chrono::milliseconds(kStartBoundMs);
  const auto startDeadline = bounded(startBound);
  Helper helper;
  QString why;
  const int lifetimeSeconds = (kStartBoundMs + timeLimitMs) / 1000 + 2;
  if (!helper.start(lifetimeSeconds, &why)) return fail(why);
  Message message;
  const ReadStatus started = readMessage(helper.socket(), maxFromHelper, &message, startDeadline);
  if (started == ReadStatus::TimedOut)
    return fail(startDeadline < startBound ? kPastRequestDeadline
                                           : QStringLiteral("The proxy script's helper did not start in time"));
  if (started == ReadStatus::Closed) return fail(helper.endReason());
  if (started != ReadStatus::Ok || message.kind != Kind::Ready)
    return fail(QStringLiteral("The proxy script's helper broke the protocol"));

  // The rest of the script's time counts from here, sending it included.
  const auto ownDeadline = Clock::now() + std::chrono::milliseconds(timeLimitMs) - waited;
  const auto deadline = bounded(ownDeadline);
  const QString late = deadline < ownDeadline
                           ? kPastRequestDeadline
                           : QStringLiteral("The proxy script did not answer within %1").arg(spanWords(timeLimitMs));
  if (!writeMessage(helper.socket(), {Kind::Request, request}, deadline))
    return fail(Clock::now() >= deadline ? late : helper.endReason());
  int questions = 0;
  for (;;) {
    const ReadStatus read = readMessage(helper.socket(), maxFromHelper, &message, deadline);
    if (read == ReadStatus::TimedOut) return fail(late);
    if (read == ReadStatus::Closed) return fail(helper.endReason());
    if (read == ReadStatus::Damaged) return fail(QStringLiteral("The proxy script answered too much or broke the protocol"));
    switch (message.kind) {
      case Kind::Answer: return QString::fromUtf8(message.payload);
      case Kind::Failed: return fail(QString::fromUtf8(message.payload));
      case Kind::Question:
        if (++questions > kMaxQuestions) return fail(QStringLiteral("The proxy script asked after too many names"));
        if (!writeMessage(helper.socket(), {Kind::Resolved, pac_lookups::resolve(message.payload, deadline)}, deadline))
          return fail(late);
        break;
      default: return fail(QStringLiteral("The proxy script's helper broke the protocol"));
    }
  }
}

QList<ProxyEntry> PacScript::parseAnswer(const QString& answer) {
  QList<ProxyEntry> out;
  if (answer.size() > pac_protocol::kMaxAnswerBytes) return out;
  for (const QString& part : answer.split(';', Qt::SkipEmptyParts)) {
    if (out.size() >= kMaxAnswerEntries) break;
    const QStringList words = part.simplified().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    const QString kind = words[0].toUpper();
    if (kind == QLatin1String("DIRECT") && words.size() == 1) {
      out.append(ProxyEntry{});
      continue;
    }
    if (words.size() != 2) continue;
    ProxyEntry e;
    if (kind == QLatin1String("PROXY") || kind == QLatin1String("HTTP"))
      e.type = ProxyEntry::Type::Http;
    else if (kind == QLatin1String("SOCKS") || kind == QLatin1String("SOCKS4"))
      e.type = ProxyEntry::Type::Socks4;
    else if (kind == QLatin1String("SOCKS5"))
      e.type = ProxyEntry::Type::Socks5;
    else
      continue;  // "HTTPS" (TLS to the proxy) and anything unknown
    const QString hostPort = words[1];
    const int colon = static_cast<int>(hostPort.lastIndexOf(':'));
    if (colon <= 0) continue;
    bool ok = false;
    const int port = hostPort.mid(colon + 1).toInt(&ok);
    const QString host = hostPort.left(colon);
    if (!ok || port <= 0 || port > 65535 || !pac_lookups::validHost(host)) continue;
    e.host = host.startsWith('[') ? host.mid(1, host.size() - 2) : host;
    e.port = port;
    out.append(e);
  }
  return out;
}

}  // namespace tessaly
