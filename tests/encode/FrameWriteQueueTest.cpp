// The queue between the export's read-backs and its pipe writer: order,
// back-pressure, failure and shutdown.

#include "encode/FrameWriteQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace tessaly;

namespace {

constexpr std::size_t kBytes = 64;

}  // namespace

TEST(FrameWriteQueue, WritesEveryFrameInOrderAndDrains) {
  std::mutex m;
  std::vector<int> written;
  FrameWriteQueue queue(kBytes, 2, [&](const std::uint8_t* f) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a slow reader
    std::lock_guard lock(m);
    written.push_back(f[0] | (f[kBytes - 1] << 8));
    return true;
  });
  for (int i = 0; i < 40; ++i) {
    std::uint8_t* f = queue.acquire({});
    ASSERT_NE(f, nullptr);
    f[0] = std::uint8_t(i);
    f[kBytes - 1] = std::uint8_t(i);  // the whole buffer is the caller's
    queue.submit(f);
  }
  EXPECT_TRUE(queue.drain());
  std::vector<int> expected;
  for (int i = 0; i < 40; ++i) expected.push_back(i | (i << 8));
  std::lock_guard lock(m);
  EXPECT_EQ(written, expected);
}

TEST(FrameWriteQueue, FailedWriteStopsTheQueue) {
  std::atomic<int> calls{0};
  FrameWriteQueue queue(kBytes, 2, [&](const std::uint8_t*) { return ++calls < 3; });
  bool refused = false;
  for (int i = 0; i < 50 && !refused; ++i) {
    std::uint8_t* f = queue.acquire({});
    if (!f) refused = true;
    else queue.submit(f);
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(queue.drain());
  EXPECT_TRUE(queue.failed());
  EXPECT_EQ(queue.acquire({}), nullptr);
  EXPECT_EQ(calls.load(), 3);  // nothing is written after the failure
}

// A producer waiting on a write ends when the write gives up on the same
// stop (as a pipe write asks the export's cancel), woken by that write's
// end; a writer still stuck at shutdown does not hang it.
TEST(FrameWriteQueue, WaitForAFreeBufferEndsWithTheWriteItWaitsOn) {
  std::mutex m;
  std::condition_variable changed;
  bool stop = false;
  bool release = false;
  const auto stopped = [&] {
    std::lock_guard lock(m);
    return stop;
  };
  // A writer stuck on a reader that does not read, until the stop.
  const auto stuckWrite = [&](const std::uint8_t*) {
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return stop || release; });
    return !stop;
  };
  {
    FrameWriteQueue queue(kBytes, 1, stuckWrite);
    std::uint8_t* f = queue.acquire(stopped);
    ASSERT_NE(f, nullptr);
    queue.submit(f);
    std::thread cancel([&] {
      std::lock_guard lock(m);
      stop = true;
      changed.notify_all();
    });
    EXPECT_EQ(queue.acquire(stopped), nullptr);
    cancel.join();
  }
  {
    stop = false;
    FrameWriteQueue queue(kBytes, 1, stuckWrite);
    std::uint8_t* f = queue.acquire({});
    ASSERT_NE(f, nullptr);
    queue.submit(f);
    std::lock_guard lock(m);
    release = true;  // what the converter's closing flag does for its writes
    changed.notify_all();
  }
}

// Frames lent to the pipe: a written buffer comes back only once the reader
// has taken every byte of it, and draining waits for that too.
TEST(FrameWriteQueue, LentBuffersComeBackOnceTheReaderHasTakenThem) {
  std::atomic<std::size_t> unread{0};
  std::atomic<int> written{0};
  FrameWriteQueue queue(
      kBytes, 2,
      [&](const std::uint8_t*) {
        unread += kBytes;  // the pipe now refers to the whole frame
        ++written;
        return true;
      },
      [&] { return unread.load(); });
  for (int i = 0; i < 2; ++i) {
    std::uint8_t* f = queue.acquire({});
    ASSERT_NE(f, nullptr);
    queue.submit(f);
  }
  while (written < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int asked = 0;
  const auto giveUpSoon = [&] { return ++asked >= 3; };
  // Both frames unread: no buffer is free, and the queue is not drained.
  EXPECT_EQ(queue.acquire(giveUpSoon), nullptr);
  asked = 0;
  EXPECT_FALSE(queue.drain(giveUpSoon));
  // The reader takes the first frame and half of the second: only the
  // first buffer comes back.
  unread = kBytes / 2;
  std::uint8_t* first = queue.acquire({});
  ASSERT_NE(first, nullptr);
  asked = 0;
  EXPECT_EQ(queue.acquire(giveUpSoon), nullptr);
  // Everything taken: the other buffer is free and draining ends.
  unread = 0;
  EXPECT_TRUE(queue.drain({}));
  EXPECT_NE(queue.acquire({}), nullptr);
}
