// The counted threads of a run: the run's end (its report, then every
// observer) comes once the last thread has ended and let go of what it
// held, and each observer hears it once; a thread that waits for the
// threads it started waits for their end, not for a clock.

#include "encode/ExportThreads.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {
namespace {

using std::chrono::milliseconds;

// Holds the threads until released.
class Gate {
 public:
  void wait() { future_.wait(); }
  void open() { promise_.set_value(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
};

TEST(ExportThreads, TheEndComesAfterTheLastThreadHasLetGoOfItsHold) {
  ExportThreads threads;
  Gate gate;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watched = held;
  std::mutex mutex;
  std::vector<std::string> order;
  const auto note = [&](const char* what) {
    std::lock_guard lock(mutex);
    order.emplace_back(what);
  };
  for (int i = 0; i < 3; ++i) threads.start([&gate, hold = held] { gate.wait(); }, QStringLiteral("held"));
  held.reset();
  EXPECT_EQ(threads.running(), 3);
  std::atomic<bool> releasedFirst{false};
  threads.whenEnded([&] {
    releasedFirst = watched.expired();
    note("report");
  });
  threads.notifyWhenEnded([&] { note("first observer"); });
  threads.notifyWhenEnded([&] { note("second observer"); });
  EXPECT_FALSE(threads.waitUntilEnded(milliseconds(0)));
  gate.open();
  ASSERT_TRUE(threads.waitUntilEnded(test::hangGuard(milliseconds(60000))));
  EXPECT_TRUE(releasedFirst);
  EXPECT_EQ(order, (std::vector<std::string>{"report", "first observer", "second observer"}));
  EXPECT_EQ(threads.running(), 0);

  // With nothing running an observer hears the end at once, on its caller.
  bool now = false;
  threads.notifyWhenEnded([&] { now = true; });
  EXPECT_TRUE(now);
}

// A stream thread waits for the two threads it started, as the DVD stream
// step waits for its render and tool threads; the run counts all three.
TEST(ExportThreads, AThreadWaitsForTheThreadsItStarted) {
  ExportThreads run;
  Gate gate;
  std::atomic<int> subEnded{0};
  std::atomic<bool> sawBoth{false};
  run.start(
      [&] {
        ExportThreads sub;
        for (int i = 0; i < 2; ++i)
          sub.start(
              [&] {
                gate.wait();
                ++subEnded;
              },
              QStringLiteral("sub"));
        sub.waitUntilEnded();
        sawBoth = subEnded == 2;
      },
      QStringLiteral("stream"));
  EXPECT_FALSE(run.waitUntilEnded(milliseconds(0)));
  gate.open();
  ASSERT_TRUE(run.waitUntilEnded(test::hangGuard(milliseconds(60000))));
  EXPECT_TRUE(sawBoth);
}

}  // namespace
}  // namespace tessaly
