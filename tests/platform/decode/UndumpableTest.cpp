// The crash road of an undumpable application: a signal whose default
// action writes a core dump makes it dumpable again, so the kernel still
// writes the dump; a handler installed before (a sanitizer's, a program's
// own) is called meanwhile, and when it returns the process goes on,
// undumpable again.
// A program of its own: the road is taken once a process, and each case
// takes it in a child of this one, which is still dumpable.

#include "platform/decode/Undumpable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pipe the children report on: '0' or '1' as the process is dumpable,
// before the signal, in the handler that was there first, and after.
int g_report = -1;

void reportDumpable() {
  const char state = char('0' + prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
  (void)!write(g_report, &state, 1);
}

// An earlier handler that takes the signal and returns. Called a second
// time, the road did not let the process go on (a fault would be taken
// again and again).
void reportingHandler(int, siginfo_t*, void*) {
  static int calls = 0;
  if (++calls > 1) _exit(4);
  reportDumpable();
}

// The page a write faults on, and an earlier handler that mends the fault by
// making it writable and returns: the write is done again and succeeds.
void* g_page = nullptr;

void mendingHandler(int, siginfo_t* info, void*) {
  reportDumpable();
  if (info->si_addr != g_page) _exit(5);
  mprotect(g_page, 4096, PROT_READ | PROT_WRITE);
}

// A real fault rather than a raised signal: a write to a page that may not be
// written, taken again after the handlers return unless the road ends the
// process first or a handler mends it.
void writeToReadOnlyPage() {
  g_page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (g_page != MAP_FAILED) *static_cast<volatile char*>(g_page) = 1;
}

enum class Earlier { Default, Reports, Mends };

struct Outcome {
  std::string states;  // the reports, in order
  int status = 0;
};

// Runs one case in a child: its earlier handler for `signal`, then the road
// taken, then `crash` (else the signal raised); the child exits 0 if it
// lives through it.
Outcome runChild(int signal, Earlier earlier, void (*crash)()) {
  Outcome outcome;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return outcome;
  const pid_t child = fork();
  if (child < 0) return outcome;
  if (child == 0) {
    close(report[0]);
    g_report = report[1];
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    if (earlier == Earlier::Default) {
      action.sa_handler = SIG_DFL;
    } else {
      action.sa_sigaction = earlier == Earlier::Mends ? mendingHandler : reportingHandler;
      action.sa_flags = SA_SIGINFO;
    }
    sigaction(signal, &action, nullptr);
    if (!tessaly::makeUndumpableKeepingCrashReports()) _exit(2);
    reportDumpable();
    if (crash)
      crash();
    else
      raise(signal);
    reportDumpable();
    _exit(0);
  }
  close(report[1]);
  char buffer[8];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) outcome.states.append(buffer, size_t(n));
    else if (errno != EINTR) break;
  close(report[0]);
  if (waitpid(child, &outcome.status, 0) != child) outcome.status = -1;
  return outcome;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

constexpr int kSignalsWithCores[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
                                     SIGSYS,  SIGTRAP, SIGQUIT, SIGXCPU, SIGXFSZ};

// Each signal whose default action writes a core dump, raised with and
// without a handler installed before: with none, the default action ends the
// process (dumpable again, so the kernel writes the core); with one that
// returns, it was called while the process was dumpable, and the process
// goes on, undumpable again.
TEST(Undumpable, EachCoreSignalEndsTheProcessOrGoesBackToTheHandlerBefore) {
  ASSERT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "nothing in this program made it undumpable before";
  for (const int signal : kSignalsWithCores) {
    SCOPED_TRACE(strsignal(signal));
    const Outcome byDefault = runChild(signal, Earlier::Default, nullptr);
    EXPECT_EQ(byDefault.states, "0");
    EXPECT_TRUE(WIFSIGNALED(byDefault.status) && WTERMSIG(byDefault.status) == signal) << describe(byDefault.status);

    const Outcome handled = runChild(signal, Earlier::Reports, nullptr);
    EXPECT_EQ(handled.states, "010");
    EXPECT_TRUE(WIFEXITED(handled.status) && WEXITSTATUS(handled.status) == 0) << describe(handled.status);
  }
}

// Real faults and abort(): the fault with no handler before ends the
// process; a handler before that mends it (the page made writable) lets the
// write go through and the child go on, undumpable again; abort() ends the
// process after calling the handler before, whatever it does.
TEST(Undumpable, FaultsAndAbortTakeTheSameRoad) {
  const struct {
    const char* name;
    int signal;
    Earlier earlier;
    void (*crash)();
    const char* states;
    int endingSignal;  // 0: exits normally
  } rows[] = {
      {"fault, no handler before", SIGSEGV, Earlier::Default, writeToReadOnlyPage, "0", SIGSEGV},
      {"fault mended by the handler before", SIGSEGV, Earlier::Mends, writeToReadOnlyPage, "010", 0},
      {"abort, no handler before", SIGABRT, Earlier::Default, [] { std::abort(); }, "0", SIGABRT},
      {"abort, a handler before that returns", SIGABRT, Earlier::Reports, [] { std::abort(); }, "01", SIGABRT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = runChild(row.signal, row.earlier, row.crash);
    EXPECT_EQ(outcome.states, row.states);
    if (row.endingSignal != 0)
      EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == row.endingSignal)
          << describe(outcome.status);
    else
      EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << describe(outcome.status);
  }
}

}  // namespace
