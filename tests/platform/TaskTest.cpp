#include "platform/Task.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>

// The sanitizers' allocators keep their own count of live bytes; glibc's
// is read from mallinfo2.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALY_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSALY_TEST_SANITIZED 1
#endif
#endif
#ifdef TESSALY_TEST_SANITIZED
// The sanitizer runtimes' own (gcc ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace tessaly;

TEST(Task, ArgumentsAreNeverShellSyntax) {
  // A shell would expand these; a Task passes them through as plain strings.
  auto r = Task::run("/bin/echo", {"$HOME", "a;b", "`id`", "*"});
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.standardOutput, QByteArray("$HOME a;b `id` *\n"));
}

TEST(Task, ReportsExitCodesAndStartFailures) {
  auto fail = Task::run("/bin/sh", {"-c", "echo oops >&2; exit 3"});
  EXPECT_TRUE(fail.started);
  EXPECT_EQ(fail.exitCode, 3);
  EXPECT_EQ(fail.standardError, QByteArray("oops\n"));
  EXPECT_FALSE(fail.ok());

  auto missing = Task::run("/nonexistent/tool", {});
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.error.isEmpty());

  auto slow = Task::run("/bin/sleep", {"10"}, 200);
  EXPECT_FALSE(slow.ok());
  EXPECT_EQ(slow.error, "timed out");
}

// A tool told to end ends though it ignores SIGTERM (killed once the grace
// has passed), ended by terminate() from another thread or by an EndAllScope:
// its launching thread, waiting on it without a bound, goes on and has
// reaped it. While a scope is held no tool is launched.
TEST(Task, AToolThatIgnoresSIGTERMStillEnds) {
  const struct {
    const char* name;
    std::function<void(Task&)> end;
  } ends[] = {
      {"terminate()", [](Task& task) { task.terminate(); }},
      {"an EndAllScope", [](Task&) { const Task::EndAllScope scope; }},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    Task task;
    task.setLaunchPath("/bin/sh");
    task.setArguments({"-c", "trap '' TERM; echo pid $$; exec sleep 600"});
    task.setMergedOutput(true);
    ASSERT_TRUE(task.launch());
    QByteArray seen;
    while (!seen.contains('\n') && task.isRunning()) seen += task.waitForOutput(test::hangGuardMs(30000));
    const pid_t pid = seen.trimmed().mid(4).toInt();
    ASSERT_GT(pid, 0) << seen.toStdString();
    std::thread([&] { end.end(task); }).join();
    QElapsedTimer hangGuard;
    hangGuard.start();
    while (task.isRunning() && hangGuard.elapsed() < test::hangGuardMs(60000)) task.waitForOutput(-1);
    EXPECT_FALSE(task.isRunning());
    EXPECT_TRUE(task.crashed());
    const int gone = ::kill(pid, 0) == -1 ? errno : 0;
    EXPECT_EQ(gone, ESRCH) << "still there, or not reaped";
  }
  const Task::EndAllScope scope;
  Task refused;
  refused.setLaunchPath("/bin/true");
  QString why;
  EXPECT_FALSE(refused.launch(&why));
  EXPECT_FALSE(why.isEmpty());
}

TEST(Task, StreamsOutputAndCanBeTerminatedFromAnotherThread) {
  Task task;
  task.setLaunchPath("/bin/sh");
  task.setArguments({"-c", "echo 10%; echo 50% >&2; exec sleep 30"});
  task.setMergedOutput(true);
  ASSERT_TRUE(task.launch());
  QByteArray seen;
  QElapsedTimer timer;
  timer.start();
  while (!seen.contains("50%") && timer.elapsed() < test::hangGuardMs(5000)) seen += task.waitForOutput(100);
  EXPECT_TRUE(seen.contains("10%"));
  EXPECT_TRUE(seen.contains("50%"));
  EXPECT_TRUE(task.isRunning());

  std::thread([&] { task.terminate(); }).join();
  EXPECT_TRUE(task.waitUntilExit(test::hangGuardMs(5000)));
  EXPECT_FALSE(task.isRunning());
  EXPECT_TRUE(task.crashed());
  EXPECT_EQ(task.terminationStatus(), -1);
}

// The bytes the process holds allocated now.
qint64 liveHeapBytes() {
#ifdef TESSALY_TEST_SANITIZED
  return qint64(__sanitizer_get_current_allocated_bytes());
#else
  return qint64(mallinfo2().uordblks + mallinfo2().hblkhd);
#endif
}

TEST(Task, KeptOutputIsTheTailAndCostsBoundedMemory) {
  // A tool that prints far more than is kept, on both channels, read only
  // after its exit: each channel comes back as its last bytes, and while
  // it ran the process never held the rest.
  const QString script = QStringLiteral(
      "head -c 67108864 /dev/zero >&2; printf ' error end' >&2; head -c 67108864 /dev/zero; printf ' output end'");
  constexpr qsizetype kKept = 16384;

  Task task;
  task.setLaunchPath("/bin/sh");
  task.setArguments({"-c", script});
  task.setOutputKept(kKept);
  const qint64 before = liveHeapBytes();
  ASSERT_TRUE(task.launch());
  ASSERT_TRUE(task.waitUntilExit(test::hangGuardMs(120000)));
  EXPECT_LT(liveHeapBytes() - before, qint64(16) << 20);
  EXPECT_EQ(task.terminationStatus(), 0);
  const QByteArray error = task.readAvailableStandardError();
  EXPECT_EQ(error.size(), kKept);
  EXPECT_TRUE(error.endsWith(QByteArray(16, '\0') + " error end"));
  EXPECT_TRUE(task.readAvailableStandardOutput().endsWith(" output end"));
  EXPECT_TRUE(task.readAvailableStandardError().isEmpty());

  const Task::Result run = Task::run("/bin/sh", {"-c", script}, test::hangGuardMs(120000), {}, kKept);
  ASSERT_TRUE(run.ok()) << run.error.toStdString();
  EXPECT_EQ(run.standardError.size(), kKept);
  EXPECT_TRUE(run.standardError.endsWith(" error end"));
  EXPECT_EQ(run.standardOutput.size(), kKept);
  EXPECT_TRUE(run.standardOutput.endsWith(" output end"));
}

TEST(Task, FindsExecutablesOnPath) {
  EXPECT_FALSE(Task::findExecutable("sh").isEmpty());
  EXPECT_TRUE(Task::findExecutable("no-such-tool-here").isEmpty());
}
