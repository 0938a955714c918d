#include "platform/Task.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>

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

TEST(Task, FindsExecutablesOnPath) {
  EXPECT_FALSE(Task::findExecutable("sh").isEmpty());
  EXPECT_TRUE(Task::findExecutable("no-such-tool-here").isEmpty());
}
