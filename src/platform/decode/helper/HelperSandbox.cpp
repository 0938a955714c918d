#include "platform/decode/helper/HelperSandbox.h"

#include "platform/decode/DecodeHelperLimits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace tessaly::decode_helper {

namespace {

// The sanitizers' report file, open from before the filter; -1 when none.
int g_reportFd = -1;

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// --- Landlock (raw system calls: the C library has no wrappers) ---------

// The kernel's interface, by the version (ABI) that added each right.
constexpr std::uint64_t kFsExecute = 1ULL << 0, kFsWriteFile = 1ULL << 1, kFsRemoveDir = 1ULL << 4,
                        kFsRemoveFile = 1ULL << 5, kFsMakeChar = 1ULL << 6, kFsMakeDir = 1ULL << 7,
                        kFsMakeReg = 1ULL << 8, kFsMakeSock = 1ULL << 9, kFsMakeFifo = 1ULL << 10,
                        kFsMakeBlock = 1ULL << 11, kFsMakeSym = 1ULL << 12;
constexpr std::uint64_t kFsRefer = 1ULL << 13;                                  // version 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;                               // version 3
constexpr std::uint64_t kNetBindTcp = 1ULL << 0, kNetConnectTcp = 1ULL << 1;  // version 4
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;                  // version 6
constexpr unsigned kCreateRulesetVersion = 1U << 0;

struct RulesetAttributes {
  std::uint64_t handledAccessFs = 0;
  std::uint64_t handledAccessNet = 0;  // version 4
  std::uint64_t scoped = 0;            // version 6
};

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif
#ifndef SYS_landlock_restrict_self
#define SYS_landlock_restrict_self 446
#endif

// A domain that handles every writing and executing right and grants none
// of them anywhere: reading stays as it was, everything else on the file
// system is refused; TCP binding and connecting, and connecting to abstract
// local sockets of other domains, likewise where the kernel knows them.
void restrictWithLandlock() {
  const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  if (version < 1) return;  // no Landlock in this kernel, or it is turned off
  RulesetAttributes attributes;
  attributes.handledAccessFs = kFsExecute | kFsWriteFile | kFsRemoveDir | kFsRemoveFile | kFsMakeChar | kFsMakeDir |
                               kFsMakeReg | kFsMakeSock | kFsMakeFifo | kFsMakeBlock | kFsMakeSym;
  size_t size = sizeof(std::uint64_t);
  if (version >= 2) attributes.handledAccessFs |= kFsRefer;
  if (version >= 3) attributes.handledAccessFs |= kFsTruncate;
  if (version >= 4) {
    attributes.handledAccessNet = kNetBindTcp | kNetConnectTcp;
    size = 2 * sizeof(std::uint64_t);
  }
  if (version >= 6) {
    attributes.scoped = kScopeAbstractUnixSocket;
    size = 3 * sizeof(std::uint64_t);
  }
  const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
  if (ruleset < 0) return;
  syscall(SYS_landlock_restrict_self, ruleset, 0);
  close(ruleset);
}

// --- seccomp ------------------------------------------------------------------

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
  // openat2 keeps its flags where the filter cannot look; without it the C
  // library and every caller open with openat.
  refuse(SCMP_SYS(openat2), ENOSYS);
  // Changing the file system by name.
  for (int call : {SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(mknod), SCMP_SYS(mknodat), SCMP_SYS(rmdir),
                   SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rename), SCMP_SYS(renameat), SCMP_SYS(renameat2),
                   SCMP_SYS(link), SCMP_SYS(linkat), SCMP_SYS(symlink), SCMP_SYS(symlinkat), SCMP_SYS(truncate)})
    refuse(call, EACCES);
  // Starting programs.
  for (int call : {SCMP_SYS(execve), SCMP_SYS(execveat)}) refuse(call, EACCES);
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

void openSanitizerReport() {
  if (!kSanitizedBuild) return;
  const QByteArray prefix = sanitizerLogPath();
  if (prefix.isEmpty() || prefix == "stderr" || prefix == "stdout") return;
  const QByteArray path = prefix + '.' + QByteArray::number(getpid());
  g_reportFd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (g_reportFd < 0) return;
  for (SetReportFd setter : reportFdSetters()) setter(reinterpret_cast<void*>(std::uintptr_t(g_reportFd)));
}

bool restrictSystemAccess(QString* why) {
  // Neither layer may be undone, nor given up by running a program that
  // gains rights.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    *why = QStringLiteral("the helper could not give up gaining rights: %1").arg(errorText(errno));
    return false;
  }
  restrictWithLandlock();
  return restrictWithSeccomp(why);
}

QString tryForbiddenActs(const QString& path, int socket) {
  const QByteArray fault = qgetenv("TESSALY_DECODE_HELPER_FAULT");
  if (!fault.startsWith("escape:") || !path.contains(QString::fromUtf8(fault.mid(7)))) return {};
  QStringList lines;
  const auto note = [&](const char* act, int result) {
    lines << QStringLiteral("%1: %2").arg(QLatin1String(act), result >= 0 ? QStringLiteral("allowed")
                                                                          : "refused (" + errorText(errno) + ")");
    if (result >= 0) close(result);
  };
  note("network socket", ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  note("local socket", ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const QByteArray file = QFile::encodeName(path);
  note("writing a file", open(file.constData(), O_WRONLY | O_CLOEXEC));
  note("creating a file", open((file + ".created").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  // Were it allowed, the program would take the helper's place and leave
  // its mark beside the file.
  const QByteArray command = "echo started > '" + file + ".started'";
  const char* argv[] = {"/bin/sh", "-c", command.constData(), nullptr};
  note("starting a program", execv(argv[0], const_cast<char* const*>(argv)));

  QStringList open;
  const QDir descriptors(QStringLiteral("/proc/self/fd"));
  for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    const int fd = entry.toInt();
    // The listing's own descriptor no longer points at anything once listed.
    if (fd > STDERR_FILENO && fd != socket && fd != g_reportFd && QFile::exists(descriptors.filePath(entry)))
      open << entry;
  }
  lines << QStringLiteral("other descriptors: %1").arg(open.isEmpty() ? QStringLiteral("none") : open.join(' '));
  return lines.join('\n');
}

}  // namespace tessaly::decode_helper
