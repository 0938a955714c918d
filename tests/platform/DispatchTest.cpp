#include "platform/Dispatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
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
