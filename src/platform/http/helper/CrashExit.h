#pragma once
// How the proxy-script helper ends when it crashes: a crash is told from a
// crash at the helper's memory bound, where the script engine crashes when
// the data limit refuses its heap's pages. The application reads which from
// the exit code (PacProtocol.h): kExitOutOfMemory when the memory was at its
// bound, kExitCrashed for any other crash (a stack overflow in the engine's
// pattern parser, a fault).

namespace tessaly::pac_helper {

// From here, SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT end the helper
// with kExitCrashed, judged on a stack of their own (an overflowed stack
// has no room left). Call first thing, before the filter.
void exitOnCrash();

// From here, a crash is at the memory bound when the system had just refused
// memory (the call that failed before it said ENOMEM) or the helper's data
// was within a MiB of `dataLimit` (a refusal the crashing code did not pass
// on). Its data is read from `statusFile`, the helper's /proc/self/status
// opened before it may open nothing by name, which this keeps.
void judgeCrashesByMemoryBound(long long dataLimit, int statusFile);

}  // namespace tessaly::pac_helper
