#include "platform/decode/helper/AllowedCalls.h"

#include "platform/decode/DecodeHelperLimits.h"

#include <seccomp.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessaly::decode_helper {

namespace {

// Calls newer than the system's headers, by their number (the same on every
// architecture since they were added).
constexpr int kLandlockCreateRuleset = 444, kLandlockAddRule = 445, kLandlockRestrictSelf = 446;

// Ioctl requests by their type (bits 8 to 15): terminals' ('T'), the
// console's keyboard ('K') and virtual terminals' ('V'). Every one of them
// answers "not a terminal" (ENOTTY), so isatty says no on standard error
// whatever it is; no other request is allowed.
constexpr unsigned kTerminalType = 0x54, kKeyboardType = 0x4b, kVirtualTerminalType = 0x56;

// The prctl options allowed: naming a thread (Qt's and FFmpeg's name their
// threads), and what a filter installed after this one needs (libseccomp
// sets no-new-privileges before it loads one; the older way to load one).
constexpr int kAllowedPrctlOptions[] = {PR_SET_NAME, PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP};

// The fcntl commands allowed: the close-on-exec flag set (FFmpeg, on each
// file it opens) and the descriptor's flags read. Not among them: F_SETOWN and
// F_SETSIG, by which a descriptor's events would signal another process (the
// application), leases and folder notices, which signal too, and F_DUPFD.
constexpr int kAllowedFcntlCommands[] = {F_SETFD, F_GETFD, F_GETFL};

class Filter {
 public:
  explicit Filter(scmp_filter_ctx context) : context_(context) {}

  int failure() const { return failed_; }

  // A call this architecture does not have (a negative number) is left out.
  void allow(std::initializer_list<int> calls) {
    for (const int call : calls) add(SCMP_ACT_ALLOW, call, {});
  }
  void allowIf(int call, std::initializer_list<scmp_arg_cmp> conditions) { add(SCMP_ACT_ALLOW, call, conditions); }
  void refuse(int call, int error, std::initializer_list<scmp_arg_cmp> conditions = {}) {
    add(SCMP_ACT_ERRNO(unsigned(error)), call, conditions);
  }

 private:
  void add(std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> conditions) {
    if (call < 0 || failed_) return;
    const int r = seccomp_rule_add_array(context_, action, call, unsigned(conditions.size()), conditions.begin());
    if (r < 0) failed_ = r;
  }

  scmp_filter_ctx context_;
  int failed_ = 0;
};

// The open flags that write, create or empty a file, and O_TMPFILE's own
// bit (a nameless file made in a folder; on tmpfs, memory no limit of the
// helper counts). A file is opened only with none of them.
constexpr unsigned kTmpFile = unsigned(O_TMPFILE) & ~unsigned(O_DIRECTORY);
constexpr unsigned kWritingFlags[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, kTmpFile};
constexpr unsigned kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | kTmpFile;

// A masked comparison of an argument's low 32 bits (an int or unsigned
// argument: the kernel reads no more of it).
scmp_arg_cmp masked(unsigned argument, unsigned mask, unsigned value) {
  return scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ, mask, value};
}
// An int argument equal to `value` (a process id, an option): the register's
// upper half is not the caller's to set, and the kernel reads the lower.
scmp_arg_cmp equal(unsigned argument, int value) { return masked(argument, ~0U, unsigned(value)); }

void addAllowedCalls(Filter& f) {
  const int own = getpid();

  // Reading files (the one handed over, which libavformat's input reads at
  // its own offset with pread, the libraries and plugins its readers load,
  // /proc/self) and looking at names and folders (Qt's plugin folders, a
  // path made canonical); opening only to read (below).
  f.allow({SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(access),
           SCMP_SYS(readlink), SCMP_SYS(getdents64)});
  // Writing into the descriptors it holds: standard error (the log), the
  // memory files it is handed (the reply file, a stream's ring, sealed at
  // their size).
  f.allow({SCMP_SYS(write), SCMP_SYS(pwrite64)});
  // Closing its descriptors; the event counter Qt's event loops wake by.
  f.allow({SCMP_SYS(close), SCMP_SYS(eventfd2)});
  for (const int command : kAllowedFcntlCommands) f.allowIf(SCMP_SYS(fcntl), {equal(1, command)});
  // The socket it was handed: messages, with the descriptors requests carry.
  f.allow({SCMP_SYS(sendmsg), SCMP_SYS(recvmsg), SCMP_SYS(sendto)});

  // Opening a file only to read it (kWriting). The others answer EACCES,
  // as a file it may not write would. The C library opens with openat;
  // `open` is the sanitizers' (below).
  f.allowIf(SCMP_SYS(openat), {masked(2, kWriting, 0)});
  for (const unsigned flag : kWritingFlags) {
    f.refuse(SCMP_SYS(open), EACCES, {masked(1, flag, flag)});
    f.refuse(SCMP_SYS(openat), EACCES, {masked(2, flag, flag)});
  }
  f.refuse(SCMP_SYS(creat), EACCES);
  // openat2 keeps its flags where the filter cannot look; the C library and
  // every caller open with openat when it is missing.
  f.refuse(SCMP_SYS(openat2), ENOSYS);

  // Memory: its heap and mappings (counted by its address-space limit and
  // the allocation watch), the memory files it is handed mapped; mremap for
  // the C library's realloc of a large block. Nothing is mapped or made
  // executable once the filter is on: the only code the helper runs is what
  // it loaded before (its libraries, Qt's picture plugins:
  // loadReadersAhead), so no file it is handed or writes (the reply file, a
  // stream's ring, the person's file) and no memory of its own ever becomes
  // code. mremap keeps a mapping's protection; pkey_mprotect and
  // remap_file_pages are not allowed at all.
  f.allowIf(SCMP_SYS(mmap), {masked(2, PROT_EXEC, 0)});
  f.allowIf(SCMP_SYS(mprotect), {masked(2, PROT_EXEC, 0)});
  f.allow({SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(brk)});

  // Threads (Qt's and FFmpeg's pools): a process is started only as a
  // thread of this one, in its namespaces. clone3 keeps its flags where the
  // filter cannot look; the C library starts threads with clone without it.
  constexpr unsigned kNewNamespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
                                      CLONE_NEWPID | CLONE_NEWNET;
  f.allowIf(SCMP_SYS(clone), {masked(0, unsigned(CLONE_THREAD) | kNewNamespaces, unsigned(CLONE_THREAD))});
  f.refuse(SCMP_SYS(clone3), ENOSYS);
  f.allow({SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(futex), SCMP_SYS(exit), SCMP_SYS(exit_group),
           SCMP_SYS(gettid), SCMP_SYS(getpid)});

  // Signals: its handlers and masks, the return from a handler and the
  // kernel's restart of a call a signal broke into, and a signal to itself
  // alone (abort), by its own id fixed here.
  f.allow({SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(restart_syscall)});
  f.allowIf(SCMP_SYS(tgkill), {equal(0, own)});

  // Clocks (read through the vDSO; these calls where the clock source has
  // no fast way) and the alarm that ends a request that blocks.
  f.allow({SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time),
           SCMP_SYS(alarm)});
  // Its own limits and use: the processor time of each request is set with
  // setrlimit (prlimit64 on itself: pid 0 or its own id); a hard limit can
  // only be lowered. getrlimit and setrlimit are the same on themselves.
  f.allow({SCMP_SYS(getrusage), SCMP_SYS(getrlimit), SCMP_SYS(setrlimit)});
  f.allowIf(SCMP_SYS(prlimit64), {equal(0, 0)});
  f.allowIf(SCMP_SYS(prlimit64), {equal(0, own)});

  // Naming its threads, and what a further filter installed after this one
  // needs: seccomp (a filter only narrows what the ones before allow) and
  // Landlock (a domain only narrows too).
  for (const int option : kAllowedPrctlOptions) f.allowIf(SCMP_SYS(prctl), {equal(0, option)});
  f.allow({SCMP_SYS(seccomp), kLandlockCreateRuleset, kLandlockAddRule, kLandlockRestrictSelf});

  // Terminal requests answer "not a terminal" (isatty on standard error);
  // every other request is refused.
  for (const unsigned type : {kTerminalType, kKeyboardType, kVirtualTerminalType})
    f.refuse(SCMP_SYS(ioctl), ENOTTY, {masked(1, 0xff00U, type << 8)});
  // Asynchronous requests the filter would never see: io_uring's callers
  // fall back to plain calls.
  f.refuse(SCMP_SYS(io_uring_setup), ENOSYS);
}

// What the sanitizers' runtimes (the sanitizer builds, and no other) do in
// the helper: open files by the older call (their reports' /proc/self/maps),
// test whether memory can be read by writing it into a pipe, give each
// thread a signal stack of its own and ask each thread's attributes (its
// processors, by the thread's id), and sleep on their background thread.
void addSanitizerCalls(Filter& f) {
  f.allowIf(SCMP_SYS(open), {masked(1, kWriting, 0)});
  f.allow({SCMP_SYS(pipe2), SCMP_SYS(sigaltstack), SCMP_SYS(sched_getaffinity), SCMP_SYS(nanosleep)});
}

}  // namespace

bool installAllowedCallsFilter(QString* why) {
  scmp_filter_ctx context = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (!context) {
    *why = QStringLiteral("the system filter could not be made");
    return false;
  }
  Filter filter(context);
  int failed = 0;
  // Threads already running (a sanitizer's) are filtered too.
  if (const int r = seccomp_attr_set(context, SCMP_FLTATR_CTL_TSYNC, 1); r < 0) failed = r;
  if (!failed) {
    addAllowedCalls(filter);
    if (kSanitizedBuild) addSanitizerCalls(filter);
    failed = filter.failure();
  }
  if (!failed) failed = seccomp_load(context);
  seccomp_release(context);
  if (failed < 0) {
    *why = QStringLiteral("the system filter could not be installed: %1")
               .arg(QString::fromLocal8Bit(std::strerror(-failed)));
    return false;
  }
  return true;
}

}  // namespace tessaly::decode_helper
