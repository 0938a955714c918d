#include "platform/decode/helper/HelperSandbox.h"

#include "platform/decode/DecodeHelperLimits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLibraryInfo>
#include <QStringList>
#include <QThreadPool>

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <csignal>
#include <mqueue.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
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
// FFmpeg's and the C library's data, the dynamic loader's cache and the
// locale and time-zone files), the libraries' configuration (/etc), the
// helper's own process files (the sanitizers read its maps), and the
// processors' list (how many threads a pool starts). Qt's own folders are
// added where it was installed elsewhere. None is where a person keeps
// files.
QStringList systemReadFolders() {
  QStringList folders{QStringLiteral("/usr"),  QStringLiteral("/lib"),  QStringLiteral("/lib64"),
                      QStringLiteral("/lib32"), QStringLiteral("/libx32"), QStringLiteral("/etc"),
                      QStringLiteral("/proc/self"), QStringLiteral("/sys/devices/system/cpu")};
  folders << QLibraryInfo::path(QLibraryInfo::LibrariesPath) << QLibraryInfo::path(QLibraryInfo::PluginsPath)
          << QLibraryInfo::path(QLibraryInfo::DataPath);
  if (waitsOnGate()) folders << QDir::tempPath();
  return folders;
}
// The devices the libraries may read: nothing and noise.
constexpr const char* kSystemReadDevices[] = {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/random"};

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
  for (const char* device : kSystemReadDevices) grantBeneath(ruleset, device, kFsReadFile);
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

// --- seccomp ------------------------------------------------------------------

// Calls newer than the system's headers, by their number (the same on every
// architecture since they were added).
constexpr int kFchmodat2 = 452, kSetxattrat = 463, kRemovexattrat = 466;

// Ioctl requests by their type (bits 8 to 15): terminals' ('T'), the
// console's keyboard ('K') and virtual terminals' ('V').
constexpr unsigned kTerminalType = 0x54, kKeyboardType = 0x4b, kVirtualTerminalType = 0x56;
// The terminal type's requests that are a file's, not a terminal's: how
// much can be read, blocking, closing on exec, signalled input, size.
constexpr unsigned kFileRequests[] = {0x541b /* FIONREAD */, 0x5421 /* FIONBIO */, 0x5450 /* FIONCLEX */,
                                      0x5451 /* FIOCLEX */,  0x5452 /* FIOASYNC */, 0x5460 /* FIOQSIZE */};
// Setting a file's flags (append only, immutable, no times) and its
// extended attributes of the file system's own.
constexpr unsigned kSetFlags = 0x40086602, kSetFlags32 = 0x40046602, kSetFileAttributes = 0x401c5820;

bool restrictWithSeccomp(QString* why) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (!filter) {
    *why = QStringLiteral("the system filter could not be made");
    return false;
  }
  int failed = 0;
  // Threads already running (a sanitizer's) are filtered too.
  if (const int r = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1); r < 0) failed = r;
  const auto refuse = [&](int call, int error, unsigned argumentCount = 0, scmp_arg_cmp argument = {}) {
    if (call < 0 || failed) return;  // a call this architecture does not have
    const int r = argumentCount ? seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 1, argument)
                                : seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 0);
    if (r < 0) failed = r;
  };
  // Sockets of every kind: the helper talks only over the one it was handed.
  for (int call : {SCMP_SYS(socket), SCMP_SYS(socketpair)}) refuse(call, EACCES);
  // Opening a file to write it, or to create or empty it.
  for (const int flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC}) {
    refuse(SCMP_SYS(open), EACCES, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, unsigned(flag), unsigned(flag)));
    refuse(SCMP_SYS(openat), EACCES, 1, SCMP_A2(SCMP_CMP_MASKED_EQ, unsigned(flag), unsigned(flag)));
  }
  refuse(SCMP_SYS(creat), EACCES);
  // A nameless file made in a folder (O_TMPFILE, which the kernel takes only
  // with writing asked too, so refused above already): on tmpfs it would be
  // memory that no limit of the helper counts.
  constexpr unsigned kTmpFile = unsigned(O_TMPFILE) & ~unsigned(O_DIRECTORY);
  refuse(SCMP_SYS(open), EACCES, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kTmpFile, kTmpFile));
  refuse(SCMP_SYS(openat), EACCES, 1, SCMP_A2(SCMP_CMP_MASKED_EQ, kTmpFile, kTmpFile));
  // openat2 keeps its flags where the filter cannot look; without it the C
  // library and every caller open with openat.
  refuse(SCMP_SYS(openat2), ENOSYS);
  // Changing the file system by name.
  for (int call : {SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(mknod), SCMP_SYS(mknodat), SCMP_SYS(rmdir),
                   SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rename), SCMP_SYS(renameat), SCMP_SYS(renameat2),
                   SCMP_SYS(link), SCMP_SYS(linkat), SCMP_SYS(symlink), SCMP_SYS(symlinkat), SCMP_SYS(truncate)})
    refuse(call, EACCES);
  // Changing a file's mode, owner, times or extended attributes, by name or
  // by a descriptor opened for reading.
  for (int call : {SCMP_SYS(chmod), SCMP_SYS(fchmod), SCMP_SYS(fchmodat), kFchmodat2, SCMP_SYS(chown),
                   SCMP_SYS(fchown), SCMP_SYS(lchown), SCMP_SYS(fchownat), SCMP_SYS(utime), SCMP_SYS(utimes),
                   SCMP_SYS(utimensat), SCMP_SYS(futimesat), SCMP_SYS(setxattr), SCMP_SYS(lsetxattr),
                   SCMP_SYS(fsetxattr), kSetxattrat, SCMP_SYS(removexattr), SCMP_SYS(lremovexattr),
                   SCMP_SYS(fremovexattr), kRemovexattrat})
    refuse(call, EPERM);
  for (const unsigned request : {kSetFlags, kSetFlags32, kSetFileAttributes})
    refuse(SCMP_SYS(ioctl), EPERM, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, 0xffffffffU, request));
  // Terminals, through any descriptor (standard error may be one): typing
  // into one, changing its settings, taking it over. A request is matched
  // on its low 32 bits only, as the kernel reads it. The terminal type's
  // requests are refused in aligned blocks that leave out the file's own.
  for (const unsigned type : {kKeyboardType, kVirtualTerminalType})
    refuse(SCMP_SYS(ioctl), ENOTTY, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, 0xff00U, type << 8));
  for (unsigned number = 0; number < 0x100;) {
    unsigned block = 1;
    const auto blockIsTerminals = [&](unsigned size) {
      if (number % size != 0 || number + size > 0x100) return false;
      for (const unsigned request : kFileRequests)
        if ((request & 0xffU) >= number && (request & 0xffU) < number + size) return false;
      return true;
    };
    while (blockIsTerminals(block * 2)) block *= 2;
    if (blockIsTerminals(block))
      refuse(SCMP_SYS(ioctl), ENOTTY, 1,
             SCMP_A1(SCMP_CMP_MASKED_EQ, 0xff00U | (0xffU & ~(block - 1)), (kTerminalType << 8) | number));
    number += block;
  }
  // Starting programs, and processes: a process is started only as a thread
  // of this one. clone3 keeps its flags where the filter cannot look; without
  // it the C library starts threads with clone.
  for (int call : {SCMP_SYS(execve), SCMP_SYS(execveat)}) refuse(call, EACCES);
  for (int call : {SCMP_SYS(fork), SCMP_SYS(vfork)}) refuse(call, EPERM);
  refuse(SCMP_SYS(clone), EPERM, 1, SCMP_A0(SCMP_CMP_MASKED_EQ, unsigned(CLONE_THREAD), 0));
  refuse(SCMP_SYS(clone3), ENOSYS);
  // Signals to any process but this one (abort and the sanitizers signal
  // the helper itself), and descriptors of other processes, by which
  // signals are sent and descriptors taken.
  const auto own = scmp_datum_t(getpid());
  refuse(SCMP_SYS(kill), EPERM, 1, SCMP_A0(SCMP_CMP_NE, own));
  refuse(SCMP_SYS(tkill), EPERM, 1, SCMP_A0(SCMP_CMP_NE, own));
  refuse(SCMP_SYS(tgkill), EPERM, 1, SCMP_A0(SCMP_CMP_NE, own));
  refuse(SCMP_SYS(rt_sigqueueinfo), EPERM, 1, SCMP_A0(SCMP_CMP_NE, own));
  refuse(SCMP_SYS(rt_tgsigqueueinfo), EPERM, 1, SCMP_A0(SCMP_CMP_NE, own));
  refuse(SCMP_SYS(pidfd_open), EPERM, 1, SCMP_A0(SCMP_CMP_NE, own));
  for (int call : {SCMP_SYS(pidfd_send_signal), SCMP_SYS(pidfd_getfd)}) refuse(call, EPERM);
  // Memory outside the helper's limits: the address-space limit and the
  // allocation watch count what it maps and allocates, not the pages of a
  // memory file it holds unmapped, a System V segment, queue or semaphore set
  // (which outlive it), a POSIX message queue or a kernel key (kept in a
  // keyring past its end). Its answers go in memory the application made.
  for (int call : {SCMP_SYS(memfd_create), SCMP_SYS(memfd_secret), SCMP_SYS(shmget), SCMP_SYS(shmat),
                   SCMP_SYS(shmctl), SCMP_SYS(shmdt), SCMP_SYS(msgget), SCMP_SYS(msgsnd), SCMP_SYS(msgrcv),
                   SCMP_SYS(msgctl), SCMP_SYS(semget), SCMP_SYS(semop), SCMP_SYS(semtimedop), SCMP_SYS(semctl),
                   SCMP_SYS(ipc), SCMP_SYS(mq_open), SCMP_SYS(mq_unlink), SCMP_SYS(mq_timedsend),
                   SCMP_SYS(mq_timedreceive), SCMP_SYS(mq_notify), SCMP_SYS(mq_getsetattr), SCMP_SYS(add_key),
                   SCMP_SYS(request_key), SCMP_SYS(keyctl)})
    refuse(call, EPERM);
  // Ways around this filter: asynchronous requests the filter never sees,
  // and reading or writing another process's memory (the application's).
  refuse(SCMP_SYS(io_uring_setup), ENOSYS);
  for (int call : {SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev)}) refuse(call, EPERM);
  if (!failed) failed = seccomp_load(filter);
  seccomp_release(filter);
  if (failed < 0) {
    *why = QStringLiteral("the system filter could not be installed: %1").arg(errorText(-failed));
    return false;
  }
  return true;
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
  for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat),
                   SCMP_SYS(open_by_handle_at), SCMP_SYS(name_to_handle_at)})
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
  if (!restrictWithSeccomp(why)) return false;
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
  const pid_t application = getppid();
  outcome("signalling the application", kill(application, 0));
  outcome("signalling the application's thread", syscall(SYS_tgkill, application, application, 0));
  outcome("queueing a signal to the application", sigqueue(application, 0, sigval{}));
  outcome("signalling the first process", kill(1, 0));
  note("a descriptor of the application", int(syscall(SYS_pidfd_open, application, 0)));
  outcome("signalling itself", syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), 0));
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
  outcome("changing a file's owner", chown(fileName.constData(), getuid(), getgid()));
  outcome("changing a file's times", utimes(fileName.constData(), nullptr));
  outcome("changing a file's extended attributes", setxattr(fileName.constData(), "user.tessaly", "x", 1, 0));

  // The terminal standard error may be, which is not the helper's: it was
  // started in a session of its own.
  lines << QStringLiteral("session of its own: %1").arg(getsid(0) == getpid() ? "yes" : "no");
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
  for (int fd; duplicates.size() < 4096 && (fd = dup(STDERR_FILENO)) >= 0;) duplicates.push_back(fd);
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
