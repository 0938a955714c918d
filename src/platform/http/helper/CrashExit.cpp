#include "platform/http/helper/CrashExit.h"

#include "platform/http/PacProtocol.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessaly::pac_helper {

namespace {

constexpr long long kBoundMarginBytes = 1024 * 1024;

std::atomic<long long> dataLimit{0};
std::atomic<int> statusFile{-1};

// The helper's data (VmData) in bytes, or -1. Raw calls and plain loops
// only: a crashed helper's library state, and the sanitizers' wrappers of
// the library's calls, are not to be relied on here.
long long dataNow() {
  const int fd = statusFile.load(std::memory_order_relaxed);
  if (fd < 0) return -1;
  char text[4096];
  const long read = syscall(SYS_pread64, fd, text, sizeof text, 0L);
  if (read <= 0) return -1;
  static constexpr char kField[] = "\nVmData:";
  for (long i = 0; i + long(sizeof kField) - 1 < read; ++i) {
    long k = 0;
    while (kField[k] && text[i + k] == kField[k]) ++k;
    if (kField[k]) continue;
    long at = i + k;
    while (at < read && (text[at] == ' ' || text[at] == '\t')) ++at;
    long long kib = 0;
    bool any = false;
    for (; at < read && text[at] >= '0' && text[at] <= '9'; ++at, any = true) kib = kib * 10 + (text[at] - '0');
    return any ? kib * 1024 : -1;
  }
  return -1;
}

void onCrash(int) {
  const bool refused = errno == ENOMEM;
  const long long limit = dataLimit.load(std::memory_order_relaxed);
  bool atBound = false;
  if (limit > 0) {
    const long long data = refused ? -1 : dataNow();
    atBound = refused || (data >= 0 && data + kBoundMarginBytes >= limit);
  }
  syscall(SYS_exit_group, atBound ? pac_protocol::kExitOutOfMemory : pac_protocol::kExitCrashed);
}

}  // namespace

void exitOnCrash() {
  static char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_handler = onCrash;
  action.sa_flags = SA_ONSTACK;
  sigfillset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
}

void judgeCrashesByMemoryBound(long long limit, int status) {
  statusFile.store(status);
  errno = 0;
  dataLimit.store(limit);
}

}  // namespace tessaly::pac_helper
