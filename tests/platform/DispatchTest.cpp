#include "platform/Dispatch.h"

#include "platform/AskQueue.h"
#include "platform/ReadingStopScope.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

using namespace tessaly;

TEST(Dispatch, SyncMainRunsInlineOnMainAndBlocksElsewhere) {
  int inlineRuns = 0;
  Dispatch::syncMain([&] { ++inlineRuns; });
  EXPECT_EQ(inlineRuns, 1);  // ran before returning, without an event loop turn

  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    Dispatch::syncMain([&] { ranOnMain = Dispatch::isMainThread(); });
    returned = true;
  });
  ASSERT_TRUE(tessaly::test::waitUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(ranOnMain);
}

TEST(Dispatch, AsyncMainIsNeverInlineAndAfterMainWaits) {
  bool ran = false;
  Dispatch::asyncMain([&] { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_TRUE(tessaly::test::waitUntil([&] { return ran; }));

  QElapsedTimer timer;
  timer.start();
  bool late = false;
  Dispatch::afterMain(100, [&] { late = true; });
  ASSERT_TRUE(tessaly::test::waitUntil([&] { return late; }));
  EXPECT_GE(timer.elapsed(), 90);
}

TEST(Dispatch, GlobalAndDetachedThreadsRunOffMain) {
  std::atomic<int> offMain{0};
  Dispatch::asyncGlobal([&] { offMain += !Dispatch::isMainThread(); });
  Dispatch::detachThread([&] { offMain += !Dispatch::isMainThread(); }, "worker");
  Dispatch::afterGlobal(10, [&] { offMain += !Dispatch::isMainThread(); });
  EXPECT_TRUE(tessaly::test::waitUntil([&] { return offMain == 3; }));
}

TEST(SerialQueue, RunsInOrderOneAtATimeAndDrainsOnDestruction) {
  std::vector<int> order;
  std::atomic<int> concurrent{0}, maxConcurrent{0};
  {
    SerialQueue queue("test.serial");
    for (int i = 0; i < 50; ++i) {
      queue.async([&, i] {
        int now = ++concurrent;
        maxConcurrent = std::max(maxConcurrent.load(), now);
        order.push_back(i);
        --concurrent;
      });
    }
    int value = 0;
    queue.sync([&] {
      value = static_cast<int>(order.size());
      queue.sync([&] { ++value; });  // nested sync runs inline instead of deadlocking
    });
    EXPECT_EQ(value, 51);
    queue.async([&] { order.push_back(99); });
  }
  ASSERT_EQ(order.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(order.back(), 99);
  EXPECT_EQ(maxConcurrent, 1);
}

// The quit's bounded end of a queue: what is queued still runs, an idle
// queue counts as ended at once (even with the deadline passed), and a task
// held past the deadline is answered false, the queue left whole for it.
TEST(SerialQueue, FinishUntilRunsWhatIsQueuedAndGivesUpOnlyOnAHeldTask) {
  using Clock = std::chrono::steady_clock;
  const auto passed = Clock::now() - std::chrono::seconds(1);
  {
    SerialQueue idle("test.idle");
    EXPECT_TRUE(idle.finishUntil(passed));
  }
  {
    std::atomic<int> ran{0};
    SerialQueue queue("test.drain");
    for (int i = 0; i < 5; ++i) queue.async([&] { ++ran; });
    EXPECT_TRUE(queue.finishUntil(Clock::now() + tessaly::test::hangGuard(std::chrono::seconds(30))));
    EXPECT_EQ(ran, 5);
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, release = false;
  auto held = std::make_unique<SerialQueue>("test.held");
  held->async([&] {
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, tessaly::test::hangGuard(std::chrono::seconds(30)), [&] { return started; }));
  }
  EXPECT_FALSE(held->finishUntil(passed));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  held.reset();  // the task let go, the queue ends and is joined
}

// The quit's end of the ask queues: a reading that stops when asked ends,
// one held in a call (a helper the system holds) is left, its queue then
// goes without waiting for it, and an ended queue takes no further asks.
TEST(AskQueue, EndAllUntilEndsTheQueuesAndLeavesOneHeldInACall) {
  using Clock = std::chrono::steady_clock;
  const auto guard = tessaly::test::hangGuard(std::chrono::seconds(30));
  std::mutex mutex;
  std::condition_variable changed;
  bool stoppingStarted = false, stoppingEnded = false, heldStarted = false, release = false;
  std::atomic<bool> askedLate{false};

  AskQueue stopping("test.stops");
  auto held = std::make_unique<AskQueue>("test.held");
  const auto batch = AskQueue::newBatch();
  stopping.post(batch, [&]() -> std::function<void()> {
    const std::stop_token stop = ReadingStopScope::current();
    std::unique_lock lock(mutex);
    stoppingStarted = true;
    changed.notify_all();
    std::stop_callback wake(stop, [&] { changed.notify_all(); });
    changed.wait(lock, [&] { return stop.stop_requested(); });
    stoppingEnded = true;
    changed.notify_all();
    return {};
  });
  held->post(batch, [&]() -> std::function<void()> {
    std::unique_lock lock(mutex);
    heldStarted = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return {};
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, guard, [&] { return stoppingStarted && heldStarted; }));
  }

  EXPECT_FALSE(AskQueue::endAllUntil(Clock::now() + std::chrono::milliseconds(200)));
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, guard, [&] { return stoppingEnded; })) << "the stoppable reading went on";
  }
  stopping.post(batch, [&]() -> std::function<void()> {
    askedLate = true;
    return {};
  });

  // The held queue goes at once, its worker still in the call.
  auto gone = std::async(std::launch::async, [&] { held.reset(); });
  const bool wentAtOnce = gone.wait_for(guard) == std::future_status::ready;
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  gone.wait();
  EXPECT_TRUE(wentAtOnce) << "the queue's end waited for its held worker";
  EXPECT_FALSE(askedLate) << "an ended queue ran a later ask";
}
