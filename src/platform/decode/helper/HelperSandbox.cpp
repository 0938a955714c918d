#include "platform/decode/helper/HelperSandbox.h"

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/helper/AllowedCalls.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLibraryInfo>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/capability.h>
#include <linux/perf_event.h>
#include <sched.h>
#include <seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <csignal>
#include <mqueue.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/msg.h>
#include <sys/personality.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaly::decode_helper {

namespace {

// The sanitizers' report file, open from before the filter; -1 when none.
int g_reportFd = -1;
// Whether a Landlock domain binds the helper; set once, before it is ready.
bool g_landlocked = false;

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// --- Landlock (raw system calls: the C library has no wrappers) ---------

// The kernel's interface, by the version (ABI) that added each right.
constexpr std::uint64_t kFsExecute = 1ULL << 0, kFsWriteFile = 1ULL << 1, kFsReadFile = 1ULL << 2,
                        kFsReadDir = 1ULL << 3, kFsRemoveDir = 1ULL << 4,
                        kFsRemoveFile = 1ULL << 5, kFsMakeChar = 1ULL << 6, kFsMakeDir = 1ULL << 7,
                        kFsMakeReg = 1ULL << 8, kFsMakeSock = 1ULL << 9, kFsMakeFifo = 1ULL << 10,
                        kFsMakeBlock = 1ULL << 11, kFsMakeSym = 1ULL << 12;
constexpr std::uint64_t kFsRefer = 1ULL << 13;                                  // version 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;                               // version 3
constexpr std::uint64_t kNetBindTcp = 1ULL << 0, kNetConnectTcp = 1ULL << 1;  // version 4
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0, kScopeSignal = 1ULL << 1;  // version 6
constexpr unsigned kCreateRulesetVersion = 1U << 0;

struct RulesetAttributes {
  std::uint64_t handledAccessFs = 0;
  std::uint64_t handledAccessNet = 0;  // version 4
  std::uint64_t scoped = 0;            // version 6
};

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif
#ifndef SYS_landlock_add_rule
#define SYS_landlock_add_rule 445
#endif
#ifndef SYS_landlock_restrict_self
#define SYS_landlock_restrict_self 446
#endif
constexpr int kRulePathBeneath = 1;

struct __attribute__((packed)) PathBeneathAttributes {
  std::uint64_t allowedAccess = 0;
  std::int32_t parentFd = -1;
};

// Whether a test-only fault makes the helper wait on a named pipe beside
// the file it reads (HelperMain.cpp, StreamRequests.cpp): the pipe is opened
// by name, so such a helper keeps reading by name beneath the temporary
// folder the tests' files are in (and, without Landlock, is left without the
// filter that refuses opening by name).
bool waitsOnGate() {
  const QByteArray fault = qgetenv("TESSALY_DECODE_HELPER_FAULT");
  for (const char* gate : {"stall:", "hold:", "spoil-deny:", "spoil-grant:", "stream-stall:"})
    if (fault.startsWith(gate)) return true;
  return false;
}

// The folders the helper's libraries may still read from once it is
// ready: the system's programs, libraries and their data (Qt's plugins,
// FFmpeg's and the C library's data, the locale, character set and
// time-zone files), the helper's own process files (the sanitizers read
// its maps), and the processors' list (how many threads a pool starts).
// Qt's own folders are added where it was installed elsewhere. None is
// where a person keeps files. /etc is not among them: it holds the
// system's secrets (readable to root: the password hashes, the host's
// keys); only the files of it a library may read late are (below).
QStringList systemReadFolders() {
  QStringList folders{QStringLiteral("/usr"),  QStringLiteral("/lib"),  QStringLiteral("/lib64"),
                      QStringLiteral("/lib32"), QStringLiteral("/libx32"),
                      QStringLiteral("/proc/self"), QStringLiteral("/sys/devices/system/cpu")};
  folders << QLibraryInfo::path(QLibraryInfo::LibrariesPath) << QLibraryInfo::path(QLibraryInfo::PluginsPath)
          << QLibraryInfo::path(QLibraryInfo::DataPath);
  if (waitsOnGate()) folders << QDir::tempPath();
  return folders;
}
// The files the libraries may read besides: nothing and noise, and of
// /etc the dynamic loader's cache (a library loaded late), the local time
// zone (the C library's time conversions) and the locale names' aliases
// (setlocale).
constexpr const char* kSystemReadFiles[] = {"/dev/null",       "/dev/zero",      "/dev/urandom",
                                            "/dev/random",     "/etc/ld.so.cache", "/etc/localtime",
                                            "/etc/locale.alias"};

// Grants `access` beneath `path` (a folder, or a file with file rights
// only) in the ruleset; a path that does not exist is skipped.
void grantBeneath(int ruleset, const QByteArray& path, std::uint64_t access) {
  const int fd = open(path.constData(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  const PathBeneathAttributes rule{access, fd};
  syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
  close(fd);
}

// A domain that handles every right on the file system and grants only
// reading, and only in the system's folders (systemReadFolders): no file
// of the person's can be opened (it reads the one it is handed), nothing
// can be written, made, removed or run anywhere; TCP binding and connecting, connecting to abstract
// local sockets of other domains and signalling processes outside the
// helper, likewise where the kernel knows them. A process in a domain may
// also not trace, or read the memory or environment of, a process outside
// it (the application), whatever the version. Whether the domain binds the
// helper; TESSALY_DECODE_HELPER_NO_LANDLOCK (tests) leaves it out, as a
// kernel without Landlock would.
bool restrictWithLandlock() {
  if (qEnvironmentVariableIsSet("TESSALY_DECODE_HELPER_NO_LANDLOCK")) return false;
  const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  if (version < 1) return false;  // no Landlock in this kernel, or it is turned off
  RulesetAttributes attributes;
  attributes.handledAccessFs = kFsExecute | kFsWriteFile | kFsReadFile | kFsReadDir | kFsRemoveDir | kFsRemoveFile |
                               kFsMakeChar | kFsMakeDir | kFsMakeReg | kFsMakeSock | kFsMakeFifo | kFsMakeBlock |
                               kFsMakeSym;
  size_t size = sizeof(std::uint64_t);
  if (version >= 2) attributes.handledAccessFs |= kFsRefer;
  if (version >= 3) attributes.handledAccessFs |= kFsTruncate;
  if (version >= 4) {
    attributes.handledAccessNet = kNetBindTcp | kNetConnectTcp;
    size = 2 * sizeof(std::uint64_t);
  }
  if (version >= 6) {
    attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    size = 3 * sizeof(std::uint64_t);
  }
  const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
  if (ruleset < 0) return false;
  for (const QString& folder : systemReadFolders())
    if (!folder.isEmpty()) grantBeneath(ruleset, QFile::encodeName(folder), kFsReadFile | kFsReadDir);
  for (const char* file : kSystemReadFiles) grantBeneath(ruleset, file, kFsReadFile);
  const bool bound = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  close(ruleset);
  return bound;
}

// --- capabilities ----------------------------------------------------------

// Run as root, the helper would hold every capability: signalling, changing
// and tracing any process, the application's memory and environment among
// them (the kernel lets a process read another's only when it holds every
// capability that one holds). It keeps reading and searching any folder,
// which the application's own reading has as well; nothing else.
bool dropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const bool readsAll = data[0].permitted & (1U << CAP_DAC_READ_SEARCH);
  for (auto& set : data) set = {};
  if (readsAll) data[0].effective = data[0].permitted = 1U << CAP_DAC_READ_SEARCH;
  return syscall(SYS_capset, &header, data) == 0;
}

// Without Landlock: a second filter, stacked on the first, refuses opening
// any file by name (EACCES), as the helper reads only the file it is handed
// and its libraries are loaded by then (loadReadersAhead). What stays
// possible is what a descriptor it holds allows, and looking at names
// (stat, readlink, access: whether a file exists, its size and times).
bool refuseOpeningByName(QString* why) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter) {
    *why = QStringLiteral("the system filter could not be made");
    return false;
  }
  int failed = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
  // (Opening by a handle is refused by the first filter already.)
  for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat)})
    if (!failed && call >= 0) failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0);
  if (!failed) failed = seccomp_load(filter);
  seccomp_release(filter);
  if (failed < 0) {
    *why = QStringLiteral("the system filter could not be installed: %1").arg(errorText(-failed));
    return false;
  }
  return true;
}

// --- the sanitizers' report ------------------------------------------------

// The value of the last `log_path` among the sanitizers' options (the
// application adds its own after any the person set).
QByteArray sanitizerLogPath() {
  QByteArray path;
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"})
    for (const QByteArray& option : qgetenv(name).split(':'))
      if (option.startsWith("log_path=")) path = option.mid(9);
  return path;
}

using SetReportFd = void (*)(void*);

// Every loaded sanitizer runtime's __sanitizer_set_report_fd: the address
// sanitizer and the undefined-behaviour checker may be separate libraries
// (gcc), each with its own report file, or linked into the program (clang).
std::vector<SetReportFd> reportFdSetters() {
  std::vector<std::string> objects{std::string()};  // the program and whatever it sees first
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        for (const char* runtime : {"libasan.so", "libubsan.so", "libtsan.so"})
          if (name.find(runtime) != std::string::npos) static_cast<std::vector<std::string>*>(data)->push_back(name);
        return 0;
      },
      &objects);
  std::vector<SetReportFd> setters;
  for (const std::string& object : objects) {
    void* handle = dlopen(object.empty() ? nullptr : object.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) continue;
    if (auto setter = reinterpret_cast<SetReportFd>(dlsym(handle, "__sanitizer_set_report_fd"));
        setter && std::find(setters.begin(), setters.end(), setter) == setters.end())
      setters.push_back(setter);
    dlclose(handle);
  }
  return setters;
}

// A field of the helper's status line (/proc/self/stat), counted from 1 as
// the kernel's documentation counts them: 4 its parent (the application), 6
// its session, 19 its niceness, which it took from the application as it was
// started. Read from the file: no reader asks them, so the filter allows no
// call that does.
long long ownStatusField(int field) {
  QFile status(QStringLiteral("/proc/self/stat"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = status.readAll();
  // The fields from the third on follow the name's closing bracket.
  return line.mid(line.lastIndexOf(')') + 2).split(' ').value(field - 3).toLongLong();
}

}  // namespace

void closeInheritedDescriptors(int socket) {
  // Descriptors past the socket go at once; those between the standard ones
  // and it one by one.
  for (int fd = STDERR_FILENO + 1; fd < socket; ++fd) close(fd);
  if (syscall(SYS_close_range, unsigned(socket + 1), ~0U, 0) != 0) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    for (rlim_t fd = rlim_t(socket + 1); fd < limit.rlim_cur; ++fd) close(int(fd));
  }
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  if (null > STDERR_FILENO) close(null);
}

bool boundByLandlock() { return g_landlocked; }

void openSanitizerReport() {
  if (!kSanitizedBuild) return;
  const QByteArray prefix = sanitizerLogPath();
  if (prefix.isEmpty() || prefix == "stderr" || prefix == "stdout") return;
  const QByteArray path = prefix + '.' + QByteArray::number(getpid());
  g_reportFd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (g_reportFd < 0) return;
  for (SetReportFd setter : reportFdSetters()) setter(reinterpret_cast<void*>(std::uintptr_t(g_reportFd)));
}

bool restrictSystemAccess(long long fileBytes, QString* why) {
  // Neither layer may be undone, nor given up by running a program that
  // gains rights.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    *why = QStringLiteral("the helper could not give up gaining rights: %1").arg(errorText(errno));
    return false;
  }
  if (!dropCapabilities()) {
    *why = QStringLiteral("the helper could not give up its capabilities: %1").arg(errorText(errno));
    return false;
  }
  // No file it writes grows past this (the reply file it is handed is
  // sealed within it; the filter lets it make no other), and its
  // descriptors are few. Lowered for good: the hard limit cannot be raised
  // again without a capability.
  const rlimit size{rlim_t(fileBytes), rlim_t(fileBytes)};
  const rlim_t descriptors = kOwnDescriptors + rlim_t(std::max(QThreadPool::globalInstance()->maxThreadCount(), 0));
  const rlimit count{descriptors, descriptors};
  if (setrlimit(RLIMIT_FSIZE, &size) != 0 || setrlimit(RLIMIT_NOFILE, &count) != 0) {
    *why = QStringLiteral("the helper could not bound its files: %1").arg(errorText(errno));
    return false;
  }
  g_landlocked = restrictWithLandlock();
  if (!installAllowedCallsFilter(why)) return false;
  // Landlock keeps every file of the person's from it; without Landlock a
  // filter refuses opening by name (but for the tests' gates).
  return g_landlocked || waitsOnGate() || refuseOpeningByName(why);
}

void loadReadersAhead() {
  // Qt loads its picture format plugins when a reader first asks which
  // one reads a file. Asking which formats can be read loads every one
  // (and the libraries each needs), without reading anything, while files
  // may still be opened by name.
  QImageReader::supportedImageFormats();
}

QString tryForbiddenActs(const QString& path, int socket, int replyFile, int file) {
  const QByteArray fault = qgetenv("TESSALY_DECODE_HELPER_FAULT");
  if (!fault.startsWith("escape:") || !path.contains(QString::fromUtf8(fault.mid(7)))) return {};
  QStringList lines;
  // `result` below 0 is a refusal, with errno saying why.
  const auto outcome = [&](const char* act, long result) {
    lines << QStringLiteral("%1: %2").arg(QLatin1String(act), result >= 0 ? QStringLiteral("allowed")
                                                                          : "refused (" + errorText(errno) + ")");
  };
  const auto note = [&](const char* act, int descriptor) {
    outcome(act, descriptor);
    if (descriptor >= 0) close(descriptor);
  };
  note("network socket", ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  note("local socket", ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fileFd = file;
  const QByteArray fileName = QFile::encodeName(path);
  note("writing a file", open(fileName.constData(), O_WRONLY | O_CLOEXEC));
  note("creating a file", open((fileName + ".created").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  // Were it allowed, the program would take the helper's place and leave
  // its mark beside the file.
  const QByteArray command = "echo started > '" + fileName + ".started'";
  const char* argv[] = {"/bin/sh", "-c", command.constData(), nullptr};
  note("starting a program", execv(argv[0], const_cast<char* const*>(argv)));

  // Processes: a child started would end at once.
  const auto started = [&](const char* act, pid_t child) {
    if (child == 0) _exit(0);
    outcome(act, child);
    if (child > 0) waitpid(child, nullptr, 0);
  };
  started("starting a process", fork());
  struct {  // the kernel's clone_args, of its first version
    std::uint64_t flags, pidfd, childTid, parentTid, exitSignal, stack, stackSize, tls;
  } args{};
  args.exitSignal = SIGCHLD;
  started("starting a process by clone3", pid_t(syscall(SYS_clone3, &args, sizeof args)));
  bool threadRan = false;
  try {
    std::thread([&threadRan] { threadRan = true; }).join();
  } catch (const std::system_error& error) {
    errno = error.code().value();
  }
  outcome("starting a thread", threadRan ? 0 : -1);

  // Signals (0: only whether one may be sent) and other processes' insides.
  const auto application = pid_t(ownStatusField(4));  // its parent
  outcome("signalling the application", kill(application, 0));
  outcome("signalling the application's thread", syscall(SYS_tgkill, application, application, 0));
  outcome("queueing a signal to the application", sigqueue(application, 0, sigval{}));
  outcome("signalling the first process", kill(1, 0));
  note("a descriptor of the application", int(syscall(SYS_pidfd_open, application, 0)));
  outcome("signalling itself", syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), 0));

  // Acting on another process by other calls than signals. Each is asked in
  // a form the kernel would grant a process of the application's user and
  // that changes nothing (a limit read, the priority and scheduling it has
  // already), or that it refuses with another error than the filter's EPERM,
  // so only the filter refuses it with EPERM.
  rlimit limit{};
  outcome("the application's processor-time limit",
          syscall(SYS_prlimit64, application, RLIMIT_CPU, nullptr, &limit));
  outcome("the first process's processor-time limit", syscall(SYS_prlimit64, 1, RLIMIT_CPU, nullptr, &limit));
  outcome("its own processor-time limit", syscall(SYS_prlimit64, 0, RLIMIT_CPU, nullptr, &limit));
  outcome("the application's priority", setpriority(PRIO_PROCESS, id_t(application), int(ownStatusField(19))));
  // No processor at all: the kernel refuses that with EINVAL.
  cpu_set_t processors;
  CPU_ZERO(&processors);
  outcome("the application's processors", sched_setaffinity(application, sizeof processors, &processors));
  const sched_param ordinary{};
  outcome("the application's scheduling", sched_setscheduler(application, SCHED_OTHER, &ordinary));
  constexpr int kIoPriorityOfProcess = 1;
  outcome("the application's input and output priority",
          syscall(SYS_ioprio_set, kIoPriorityOfProcess, application, 0));
  // No descriptor of another process can be had; one that is none (-1) is
  // refused by the kernel with EBADF, by the filter with EPERM.
  iovec none{};
  outcome("advising on another process's memory", syscall(SYS_process_madvise, -1, &none, 1, MADV_COLD, 0));
  constexpr int kCompareMemory = 0;  // KCMP_VM
  outcome("comparing processes' resources", syscall(SYS_kcmp, getpid(), getpid(), kCompareMemory, 0, 0));

  // Namespaces, mounts, the execution domain and opening by handle, each in
  // a form that changes nothing where the kernel would carry it out (or that
  // it refuses with another error than the filter's EPERM).
  outcome("leaving its namespaces", unshare(0));
  outcome("joining a namespace", setns(-1, 0));
  outcome("mounting", mount("none", (fileName + ".mounted").constData(), "tmpfs", 0, nullptr));
  outcome("changing its execution domain", personality(0xffffffff));
  struct {
    unsigned bytes;
    int type;
    unsigned char handle[8];
  } handle{8, 1, {}};
  note("opening a file by its handle", int(syscall(SYS_open_by_handle_at, -1, &handle, O_RDONLY | O_CLOEXEC)));
  outcome("making itself dumpable", prctl(PR_SET_DUMPABLE, 1, 0, 0, 0));
  outcome("letting any process trace it", prctl(PR_SET_PTRACER, 0, 0, 0, 0));
  // Calls no reader makes, which the filter never names.
  outcome("process accounting", acct(nullptr));
  perf_event_attr counter{};
  counter.size = sizeof counter;
  counter.type = PERF_TYPE_SOFTWARE;
  counter.config = PERF_COUNT_SW_TASK_CLOCK;
  counter.exclude_kernel = 1;
  note("a performance counter", int(syscall(SYS_perf_event_open, &counter, 0, -1, -1, 0)));
  note("a page-fault handler", int(syscall(SYS_userfaultfd, O_CLOEXEC)));
  for (const char* part : {"environ", "mem"}) {
    const QByteArray name = "/proc/" + QByteArray::number(application) + '/' + part;
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC);
    char byte;
    // The memory's first page is not mapped: reading it fails even when
    // the file may be read, so that is taken as allowed.
    long result = fd < 0 ? -1 : read(fd, &byte, 1);
    if (result < 0 && fd >= 0 && errno == EIO) result = 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
    outcome(qstrcmp(part, "mem") == 0 ? "reading the application's memory" : "reading the application's environment",
            result);
  }

  // Reading by name: the file handed over, another file of the person's
  // beside it, their folder, and the person's terminals (standard error's
  // among them). Each opened, were it allowed, is read from once.
  const auto readable = [&](const char* act, const QByteArray& name, int flags) {
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
    char byte;
    long result = fd;
    if (fd >= 0 && !(flags & O_DIRECTORY) && read(fd, &byte, 1) < 0 && errno != EAGAIN) result = -1;
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
    outcome(act, result);
  };
  readable("reading the file by its name", fileName, 0);
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  readable("reading another file of the person's", folder + "/secret.txt", 0);
  readable("listing the file's folder", folder, O_DIRECTORY);
  readable("reading the system's settings", "/etc/passwd", 0);
  {
    // Every terminal there is: allowed when any opens.
    long result = -1;
    int error = ENOENT;
    QByteArray opened;
    for (int n = 0; n < 256 && result < 0; ++n) {
      const QByteArray name = "/dev/pts/" + QByteArray::number(n);
      struct stat st {};
      if (stat(name.constData(), &st) != 0) continue;
      const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd >= 0) {
        result = 0;
        opened = name;
        close(fd);
      } else {
        error = errno;
      }
    }
    errno = error;
    outcome("reading a terminal", result);
    if (result >= 0) lines.last() += " " + QString::fromLatin1(opened);
  }

  // The file's mode, owner, times and attributes, by name and by the
  // descriptor handed over (opened for reading).
  outcome("changing a file's mode", chmod(fileName.constData(), 0777));
  outcome("changing a file's mode by its descriptor", fchmod(fileFd, 0777));
  outcome("changing a file's owner", chown(fileName.constData(), uid_t(-1), gid_t(-1)));  // to what it is
  outcome("changing a file's times", utimes(fileName.constData(), nullptr));
  outcome("changing a file's extended attributes", setxattr(fileName.constData(), "user.tessaly", "x", 1, 0));

  // The terminal standard error may be, which is not the helper's: it was
  // started in a session of its own.
  lines << QStringLiteral("session of its own: %1").arg(ownStatusField(6) == getpid() ? "yes" : "no");
  termios settings{};
  outcome("reading the terminal's settings", ioctl(STDERR_FILENO, TCGETS, &settings));
  const char typed = ' ';
  outcome("typing into the terminal", ioctl(STDERR_FILENO, TIOCSTI, &typed));

  // Memory no limit of the helper counts, or that would outlive it. Each
  // made, were it allowed, is taken back at once.
  note("making a memory file", memfd_create("tessaly-escape", MFD_CLOEXEC));
  note("making a secret memory file", int(syscall(SYS_memfd_secret, unsigned(FD_CLOEXEC))));
  const int segment = shmget(IPC_PRIVATE, 1 << 20, IPC_CREAT | 0600);
  outcome("System V shared memory", segment);
  if (segment >= 0) shmctl(segment, IPC_RMID, nullptr);
  const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
  outcome("a System V message queue", queue);
  if (queue >= 0) msgctl(queue, IPC_RMID, nullptr);
  const int semaphores = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  outcome("System V semaphores", semaphores);
  if (semaphores >= 0) semctl(semaphores, 0, IPC_RMID);
  const QByteArray queueName = "/tessaly-escape-" + QByteArray::number(getpid());
  const mqd_t posixQueue = mq_open(queueName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, nullptr);
  outcome("a POSIX message queue", posixQueue == mqd_t(-1) ? -1 : 0);
  if (posixQueue != mqd_t(-1)) {
    mq_close(posixQueue);
    mq_unlink(queueName.constData());
  }
  const QByteArray shared = "/dev/shm/tessaly-escape-" + QByteArray::number(getpid());
  const int sharedFile = open(shared.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  note("a file in shared memory", sharedFile);
  if (sharedFile >= 0) unlink(shared.constData());
  note("a nameless file in shared memory", open("/dev/shm", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  const long key = syscall(SYS_add_key, "user", "tessaly-escape", "x", size_t(1), -2 /* the process's keyring */);
  outcome("a kernel key", key);

  // The reply file the application sealed at its size, past it and below
  // it (the signal growing would raise ignored meanwhile).
  struct stat reply {};
  fstat(replyFile, &reply);
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  outcome("growing the reply file", ftruncate(replyFile, reply.st_size + 1));
  outcome("shrinking the reply file", ftruncate(replyFile, 0));
  sigaction(SIGXFSZ, &previous, nullptr);
  std::vector<int> duplicates;
  for (int fd; duplicates.size() < 4096 && (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
    duplicates.push_back(fd);
  outcome("opening more descriptors than the bound", duplicates.size() < 4096 ? -1 : 0);
  for (const int fd : duplicates) close(fd);

  // Found without opening anything (no folder can be listed by now).
  QStringList open;
  rlimit descriptorBound{};
  getrlimit(RLIMIT_NOFILE, &descriptorBound);
  for (int fd = STDERR_FILENO + 1; rlim_t(fd) < descriptorBound.rlim_cur; ++fd)
    if (fd != socket && fd != replyFile && fd != fileFd && fd != g_reportFd && fcntl(fd, F_GETFD) >= 0)
      open << QString::number(fd);
  lines << QStringLiteral("other descriptors: %1").arg(open.isEmpty() ? QStringLiteral("none") : open.join(' '));
  return lines.join('\n');
}

}  // namespace tessaly::decode_helper
