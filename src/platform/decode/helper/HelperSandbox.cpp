#include "platform/decode/helper/HelperSandbox.h"

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/helper/AllowedCalls.h"
#include "platform/decode/helper/TestFaults.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPluginLoader>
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
#include <seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// The folders the helper's libraries may still read from once it is
// ready: the system's programs, libraries and their data (Qt's plugins,
// FFmpeg's and the C library's data, the locale, character set and
// time-zone files), the helper's own process files (the sanitizers read
// its maps), and the processors' list (how many threads a pool starts).
// Qt's own folders are added where it was installed elsewhere. None is
// where a person keeps files. /etc is not among them: it holds the
// system's secrets (readable to root: the password hashes, the host's
// keys); only the files of it a library may read late are (below). (The
// tests' faults that wait on a gate add the temporary folder.)
QStringList systemReadFolders() {
  QStringList folders{QStringLiteral("/usr"),  QStringLiteral("/lib"),  QStringLiteral("/lib64"),
                      QStringLiteral("/lib32"), QStringLiteral("/libx32"),
                      QStringLiteral("/proc/self"), QStringLiteral("/sys/devices/system/cpu")};
  folders << QLibraryInfo::path(QLibraryInfo::LibrariesPath) << QLibraryInfo::path(QLibraryInfo::PluginsPath)
          << QLibraryInfo::path(QLibraryInfo::DataPath);
  if (faultOpensGates()) folders << QDir::tempPath();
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
// helper (the tests' helper may leave it out, as a kernel without Landlock
// would: TestFaults.h).
bool restrictWithLandlock() {
  if (landlockLeftOut()) return false;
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

int sanitizerReportDescriptor() { return g_reportFd; }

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
  return g_landlocked || faultOpensGates() || refuseOpeningByName(why);
}

void loadReadersAhead() {
  // Qt loads its picture format plugins when a reader first asks which
  // one reads a file. Asking which formats can be read loads every one
  // (and the libraries each needs), without reading anything, while files
  // may still be opened by name.
  QImageReader::supportedImageFormats();
  // A plugin may load another on its first read (one that leads Qt's
  // plugin path and hands each read to Qt's own plugin for the format,
  // which Qt then never loaded): every picture format plugin in Qt's plugin
  // folders is loaded now and kept, so such a load later finds its library
  // there and maps no code, which the filter refuses.
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    const QDir formats(folder + QStringLiteral("/imageformats"));
    for (const QString& name : formats.entryList(QDir::Files)) QPluginLoader(formats.filePath(name)).load();
  }
}

}  // namespace tessaly::decode_helper
