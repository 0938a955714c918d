// The crash road of an undumpable application: a fatal signal makes it
// dumpable again, so the kernel still writes its core dump, after the handler
// installed before (a sanitizer's) and before the default action ends it.
// A program of its own: the road is taken once a process, and each case
// takes it in a child of this one, which is still dumpable.

#include "platform/decode/Undumpable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pipe the children report on: '0' or '1' as the process is dumpable,
// once before the crash and once in the handler that was there first.
int g_report = -1;

void reportDumpable() {
  const char state = char('0' + prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
  (void)!write(g_report, &state, 1);
}

// Called a second time, the road did not end the process (a fault would be
// taken again and again).
void earlierHandler(int, siginfo_t*, void*) {
  static int calls = 0;
  if (++calls > 1) _exit(4);
  reportDumpable();
}

// A real fault rather than a raised signal: a write to a page that may not be
// written, taken again after the handlers return unless the road ends the
// process first.
void writeToReadOnlyPage() {
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
}

TEST(Undumpable, AFatalSignalMakesTheProcessDumpableAgainAndEndsIt) {
  ASSERT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "nothing in this program made it undumpable before";
  const struct {
    const char* name;
    int signal;
    void (*crash)();
  } rows[] = {
      {"segmentation fault", SIGSEGV, writeToReadOnlyPage},
      {"abort", SIGABRT, [] { std::abort(); }},
      {"raised SIGSEGV", SIGSEGV, nullptr},
      {"raised SIGBUS", SIGBUS, nullptr},
      {"raised SIGILL", SIGILL, nullptr},
      {"raised SIGFPE", SIGFPE, nullptr},
      {"raised SIGSYS", SIGSYS, nullptr},
      {"raised SIGTRAP", SIGTRAP, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      g_report = report[1];
      struct sigaction earlier{};
      earlier.sa_sigaction = earlierHandler;
      earlier.sa_flags = SA_SIGINFO;
      sigemptyset(&earlier.sa_mask);
      sigaction(row.signal, &earlier, nullptr);
      if (!tessaly::makeUndumpableKeepingCrashReports()) _exit(2);
      reportDumpable();
      if (row.crash)
        row.crash();
      else
        raise(row.signal);
      _exit(3);  // lived through it
    }
    close(report[1]);
    std::string states;
    char buffer[8];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;)
      if (n > 0) states.append(buffer, size_t(n));
      else if (errno != EINTR) break;
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Undumpable until the crash, dumpable in the earlier handler it calls,
    // which is called once; then ended by the signal itself.
    EXPECT_EQ(states, "01");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal)
        << (WIFSIGNALED(status) ? "ended by signal " : "exited with ")
        << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }
}

}  // namespace
