// The picture edits' queue at a deadline, as the quit gives it: edits that
// end in time are all written and a failed one is answered; an edit held
// past the deadline (as a stalled disk would hold it) is given up, the edits
// queued behind it never run, the queue goes without waiting for it, and
// the edit, let go later, ends on what it holds.

#include "TestGate.h"
#include "TestSupport.h"

#include "app/PictureEditQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace tessaly {
namespace {

using std::chrono::steady_clock;

constexpr char kContents[] = "/nowhere/Contents";

TEST(PictureEditQueue, AFinishWithinItsDeadlineWritesEveryEditAsked) {
  int told = 0;
  PictureEditQueue queue([&told](const PictureEditQueue::Finished&) { ++told; });
  const auto slide = std::make_shared<SlideItem>();
  const auto other = std::make_shared<SlideItem>();
  std::atomic<int> ran{0};
  queue.add(slide, kContents, "Turn failed", [&ran](SlideItem&, QString* error) {
    ++ran;
    *error = "the disk said no";
    return false;
  });
  queue.add(other, kContents, "Colour failed", [&ran](SlideItem&, QString*) { return ++ran > 0; });
  const auto failures = queue.finish(steady_clock::now() + test::hangGuard(std::chrono::minutes(1)));
  EXPECT_FALSE(queue.givenUp());
  EXPECT_EQ(ran, 2);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].slide, slide);
  EXPECT_EQ(failures[0].failureTitle, "Turn failed");
  EXPECT_EQ(failures[0].error, "the disk said no");
  EXPECT_TRUE(queue.isIdle());
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_EQ(told, 0) << "an edit finish() answered is not told of again";
}

TEST(PictureEditQueue, AnEditHeldPastTheDeadlineIsGivenUpAndTheQueueGoesWithoutIt) {
  test::Gate disk(true);
  int told = 0;
  auto queue = std::make_unique<PictureEditQueue>([&told](const PictureEditQueue::Finished&) { ++told; });
  const auto slide = std::make_shared<SlideItem>();
  // What only the held edit holds: it goes once the edit's thread is done with it.
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> heldByTheEdit = held;
  std::atomic<int> laterRan{0};
  queue->add(slide, kContents, "Turn failed", [&disk, held](SlideItem&, QString*) {
    disk.pass();
    return true;
  });
  held.reset();
  queue->add(slide, kContents, "Turn failed", [&laterRan](SlideItem&, QString*) { return ++laterRan > 0; });
  ASSERT_TRUE(disk.waitUntilWaiting());

  EXPECT_TRUE(queue->finish(steady_clock::now()).empty());
  EXPECT_TRUE(queue->givenUp());
  // Returns with the edit still held.
  queue.reset();
  EXPECT_TRUE(disk.waiting());

  disk.open();
  EXPECT_TRUE(test::waitUntil([&] { return heldByTheEdit.expired(); })) << "the edit let go did not end";
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_EQ(laterRan, 0) << "an edit queued behind the one given up ran";
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace tessaly
