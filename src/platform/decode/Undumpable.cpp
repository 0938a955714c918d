#include "platform/decode/Undumpable.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <sys/prctl.h>

namespace tessaly {

namespace {

// The signals whose default action writes a core dump.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP, SIGQUIT, SIGXCPU, SIGXFSZ};

// What each fatal signal did before the handler below took it; written once,
// before the handler is installed, and only read after.
struct sigaction g_previous[std::size(kFatalSignals)];

// Only calls that are safe in a signal handler: prctl, sigaction and raise
// are plain system calls.
void dumpableAgain(int signal, siginfo_t* info, void* context) {
  const struct sigaction* previous = nullptr;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == signal) previous = &g_previous[i];
  prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  // The handler installed before (the same storage holds both kinds).
  if (previous && previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
    if (previous->sa_flags & SA_SIGINFO)
      previous->sa_sigaction(signal, info, context);
    else
      previous->sa_handler(signal);
    // It returned: it dealt with the signal (a fault it mended, a signal it
    // takes), and the process goes on as it would have without this
    // handler, undumpable again.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return;
  }
  // The default action: the signal is blocked while this handler runs;
  // raised again it waits, and is taken by the default action (a core dump)
  // as the handler returns, for a fault as for a signal that was sent.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

bool becomeUndumpable() {
  struct sigaction handler{};
  handler.sa_sigaction = dumpableAgain;
  handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&handler.sa_mask);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (sigaction(kFatalSignals[i], nullptr, &g_previous[i]) != 0) continue;
    if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kFatalSignals[i], &handler, nullptr);
  }
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0) return true;
  std::fprintf(stderr,
               "tessaly: the application could not keep its memory from its decode helpers (%s): without Landlock a "
               "helper taken over by a file can read it.\n",
               std::strerror(errno));
  return false;
}

}  // namespace

bool makeUndumpableKeepingCrashReports() {
  static const bool done = becomeUndumpable();
  return done;
}

}  // namespace tessaly
