// The memory budget all decode helpers share: the helper whose allocation
// would take the helpers' total past it ends, its file is read once more when
// it can have the allowance alone (never waited for on the window's thread,
// and not past the pool's closing), a file refused so is refused in words
// saying other files held the memory, and normal photos read side by side stay
// within their shares. A helper taken over that writes nonsense into the
// budget spoils no count but its own, and that one only within what its
// helper could hold.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/HelperMemoryBudget.h"
#include "platform/decode/MemoryBudgetPage.h"
#include "platform/decode/SoundStreamSession.h"

#include "ImageFixtures.h"
#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tessaly;
using namespace tessaly::test;
using decode_helper::kMiB;

namespace {

// Each helper's own bound; the "hold" fault takes half of it (64 MiB) and
// holds it until its gate is passed.
constexpr long long kHelperBound = 128 * kMiB;
constexpr long long kHeld = kHelperBound / 2;

DecodeHelperPool::Config budgetConfig(int helpers, long long share, long long allowance, long long leastShares = 0) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = helpers;
  config.bounds = {kHelperBound, 20};
  config.executable = faultingDecodeHelper();
  config.extraEnvironment = {"TESSALY_DECODE_HELPER_FAULT=hold:held"};
  config.memoryBudget = HelperMemoryBudget::create(share, leastShares, allowance);
  return config;
}

class HelperMemoryBudgetTest : public ::testing::Test {
 protected:
  // A small photo whose helper holds kHeld until its gate is passed.
  QString heldPhoto(const QString& name) {
    const QString path = writeFile(dir_.path(), name, jpegOf(quarters(64, 48), false));
    EXPECT_EQ(::mkfifo(QFile::encodeName(path + ".gate").constData(), 0600), 0);
    return path;
  }
  // Opening a gate waits until its helper has opened it (it then holds
  // kHeld); closing it lets the helper go on.
  static int openGate(const QString& path) {
    return ::open(QFile::encodeName(path + ".gate").constData(), O_WRONLY | O_CLOEXEC);
  }
  QTemporaryDir dir_;
};

// The words of a file the shared budget refused while other files held the
// memory (here: the allowance taken by the test, as a retry would take it).
constexpr const char* kCrowdedOut = "other files being read at the same time held the memory it needed";

// While the allowance is taken, every helper keeps to its share (1 MiB), so
// a file that holds 64 MiB is refused by the budget: a picture read on the
// window's thread (the test's own) is refused at once without waiting for
// the allowance, a sound stream stops as it opens, both in words that blame
// the other files, not the file. The window's call returns while the
// allowance is still taken: a watcher sees any call that waits for it, and
// the first it sees must be the worker's read made after the window's call
// returned, which is read once the allowance is given back.
TEST_F(HelperMemoryBudgetTest, AFileCrowdedOutByOtherFilesIsRefusedInWordsSayingSoAndTheWindowNeverWaits) {
  const DecodeHelperPool::Config config = budgetConfig(2, 1 * kMiB, 128 * kMiB);
  ASSERT_TRUE(config.memoryBudget);
  HelperMemoryBudget& budget = *config.memoryBudget;
  DecodeHelperPool pool(config);
  const QString photo = heldPhoto("held-photo.jpg");
  const QString song = dir_.path() + "/held-song.wav";
  ASSERT_EQ(test::encodeTone(song, 1.0), QString());
  ASSERT_TRUE(budget.takeAllowance(std::chrono::milliseconds(0)));

  std::atomic<bool> windowReturned{false}, windowWaited{false};
  auto watcher = std::async(std::launch::async, [&] {
    if (!budget.waitUntilRetriesWaiting(1, std::chrono::seconds(120))) return false;
    // A window's call seen waiting is ended (as the pool closes) so that it
    // returns and the test fails in words, not by its time limit.
    if (!windowReturned) {
      windowWaited = true;
      pool.shutdown();
    }
    return true;
  });
  const ImageResult picture = pool.decodeFile(photo, {});
  windowReturned = true;
  ASSERT_FALSE(windowWaited) << "the window's thread waited for the allowance";
  EXPECT_FALSE(picture.ok());
  EXPECT_TRUE(picture.error.contains(kCrowdedOut)) << qPrintable(picture.error);
  EXPECT_FALSE(picture.error.contains("needs more than")) << qPrintable(picture.error);
  QString error;
  EXPECT_EQ(openSoundStreamInHelper(config, song, {}, &error), nullptr);
  EXPECT_TRUE(error.contains(kCrowdedOut)) << qPrintable(error);
  EXPECT_TRUE(error.contains("held-song.wav")) << qPrintable(error);

  auto worker = std::async(std::launch::async, [&] { return pool.decodeFile(photo, {}); });
  ASSERT_TRUE(watcher.get()) << "the worker's read waits for the allowance";
  budget.giveBackAllowance();
  const int gate = openGate(photo);
  ASSERT_GE(gate, 0);
  ::close(gate);
  const ImageResult read = worker.get();
  EXPECT_TRUE(read.ok()) << qPrintable(read.error);
}

// A call waiting for the allowance (taken by the test, so it never comes
// free) stops waiting as the pool closes: it returns with the closing words,
// not those of a wait given up, and shutdown() returns once it has.
TEST_F(HelperMemoryBudgetTest, APoolClosingEndsAWaitForTheAllowanceAtOnce) {
  const DecodeHelperPool::Config config = budgetConfig(2, 1 * kMiB, 128 * kMiB);
  ASSERT_TRUE(config.memoryBudget);
  HelperMemoryBudget& budget = *config.memoryBudget;
  DecodeHelperPool pool(config);
  const QString photo = heldPhoto("held-photo.jpg");
  ASSERT_TRUE(budget.takeAllowance(std::chrono::milliseconds(0)));

  auto read = std::async(std::launch::async, [&] { return pool.decodeFile(photo, {}); });
  ASSERT_TRUE(budget.waitUntilRetriesWaiting(1, std::chrono::seconds(120))) << "the read was refused and waits";
  pool.shutdown();
  ASSERT_EQ(read.wait_for(test::hangGuard(std::chrono::seconds(120))), std::future_status::ready);
  const ImageResult result = read.get();
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.error.contains("the application is closing")) << qPrintable(result.error);
  budget.giveBackAllowance();
}

// Either helper alone fits (1 running: 16 + 64 MiB), the two together do
// not (2 running: 2 x 16 + 64 = 96 MiB against 2 x 64): the second is
// refused, waits until the first is done, and is then read with the
// allowance alone.
TEST_F(HelperMemoryBudgetTest, TheSecondOfTwoHelpersPastTheBudgetIsRefusedThenReadOnceTheFirstIsDone) {
  const DecodeHelperPool::Config config = budgetConfig(2, 16 * kMiB, 64 * kMiB);
  ASSERT_TRUE(config.memoryBudget);
  HelperMemoryBudget& budget = *config.memoryBudget;
  DecodeHelperPool pool(config);
  const QString first = heldPhoto("held-first.jpg"), second = heldPhoto("held-second.jpg");

  auto firstRead = std::async(std::launch::async, [&] { return pool.decodeFile(first, {}); });
  const int firstGate = openGate(first);
  ASSERT_GE(firstGate, 0);
  EXPECT_GE(budget.heldBytes(), kHeld);

  auto secondRead = std::async(std::launch::async, [&] { return pool.decodeFile(second, {}); });
  ASSERT_TRUE(budget.waitUntilRetriesWaiting(1, std::chrono::seconds(120))) << "the second helper was refused";
  EXPECT_EQ(pool.helpersStarted(), 2);
  EXPECT_EQ(secondRead.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "it waits for the first";

  ::close(firstGate);
  const ImageResult firstResult = firstRead.get();
  EXPECT_TRUE(firstResult.ok()) << qPrintable(firstResult.error);
  const int secondGate = openGate(second);  // the retry has taken its share
  ASSERT_GE(secondGate, 0);
  ::close(secondGate);
  const ImageResult secondResult = secondRead.get();
  EXPECT_TRUE(secondResult.ok()) << qPrintable(secondResult.error);
  EXPECT_LE(budget.peakBytes(), 96 * kMiB) << "the helpers together never passed the budget";
  EXPECT_GT(budget.peakBytes(), kHeld);
}

// Two helpers of different bounds on one budget (2 running: 2 x 40 + 16 =
// 96 MiB): the first holds 32 MiB, within its share, and the second's 64 MiB
// would take the total past the budget, though it fits the budget alone. It
// is refused for the others' memory, never as too large, whatever the others
// held when it was refused; read again at once (the allowance is free: the
// first keeps to its share) it is refused again in those words, and once the
// first is done it is read.
TEST_F(HelperMemoryBudgetTest, AFileCrowdedOutWhileTheOthersKeepToTheirSharesIsNeverRefusedAsTooLarge) {
  DecodeHelperPool::Config config = budgetConfig(1, 40 * kMiB, 16 * kMiB);
  ASSERT_TRUE(config.memoryBudget);
  HelperMemoryBudget& budget = *config.memoryBudget;
  DecodeHelperPool::Config smaller = config;
  smaller.bounds.memoryBytes = kHelperBound / 2;  // its hold: 32 MiB
  DecodeHelperPool first(smaller), second(config);
  const QString firstPhoto = heldPhoto("held-first.jpg"), secondPhoto = heldPhoto("held-second.jpg");

  auto firstRead = std::async(std::launch::async, [&] { return first.decodeFile(firstPhoto, {}); });
  const int firstGate = openGate(firstPhoto);
  ASSERT_GE(firstGate, 0);
  ASSERT_GE(budget.heldBytes(), kHeld / 2);
  ASSERT_LE(budget.heldBytes(), budget.share());

  const ImageResult crowded = std::async(std::launch::async, [&] { return second.decodeFile(secondPhoto, {}); }).get();
  EXPECT_FALSE(crowded.ok());
  EXPECT_TRUE(crowded.error.contains(kCrowdedOut)) << qPrintable(crowded.error);
  EXPECT_FALSE(crowded.error.contains("needs more than")) << qPrintable(crowded.error);
  EXPECT_EQ(second.helpersStarted(), 2) << "read again once";

  ::close(firstGate);
  EXPECT_TRUE(firstRead.get().ok());
  auto alone = std::async(std::launch::async, [&] { return second.decodeFile(secondPhoto, {}); });
  const int secondGate = openGate(secondPhoto);
  ASSERT_GE(secondGate, 0);
  ::close(secondGate);
  const ImageResult read = alone.get();
  EXPECT_TRUE(read.ok()) << qPrintable(read.error);
}

// What a file needs past its share and the whole allowance (1 running:
// 16 + 32 MiB against 64) is refused at once, in the memory words, with no
// wait: no other helper held any of the allowance. The least shares let a
// helper alone hold more (48 + 32 MiB), however few run.
TEST_F(HelperMemoryBudgetTest, AFileTooLargeForTheAllowanceAloneIsRefusedAtOnce) {
  for (const long long least : {0LL, 48 * kMiB}) {
    const DecodeHelperPool::Config config = budgetConfig(1, 16 * kMiB, 32 * kMiB, least);
    ASSERT_TRUE(config.memoryBudget);
    DecodeHelperPool pool(config);
    const QString held = heldPhoto(QString("held-%1.jpg").arg(least));
    std::optional<ImageResult> read;
    std::thread reader([&] { read = pool.decodeFile(held, {}); });
    if (least > 0) {
      const int gate = openGate(held);  // it took its 64 MiB
      ASSERT_GE(gate, 0);
      ::close(gate);
    }
    reader.join();
    EXPECT_EQ(read->ok(), least > 0) << qPrintable(read->error);
    if (least == 0) {
      EXPECT_TRUE(read->error.contains(QString("more than the %1 MiB").arg(kHelperBound / kMiB)))
          << qPrintable(read->error);
      EXPECT_FALSE(read->error.contains(kCrowdedOut)) << qPrintable(read->error);
    }
    EXPECT_EQ(pool.helpersStarted(), 1);
    EXPECT_LE(config.memoryBudget->peakBytes(), std::max(16 * kMiB, least) + 32 * kMiB);
    pool.shutdown();
    EXPECT_EQ(config.memoryBudget->heldBytes(), 0) << "what an ended helper held was taken back";
  }
}

// Four 24-megapixel photos read at once at the sizes the application asks
// for (a slide's 2048, a thumbnail's 256) under the application's own
// budget: all are read, each within its share.
TEST_F(HelperMemoryBudgetTest, NormalPhotosFourAtOnceAreAllRead) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  ASSERT_TRUE(config.memoryBudget);
  HelperMemoryBudget& budget = *config.memoryBudget;
  DecodeHelperPool pool(config);
  const QString photo = writeFile(dir_.path(), "photo.jpg", flatJpeg(6000, 4000, QColor(90, 120, 60)));
  std::vector<std::future<bool>> reads;
  for (int i = 0; i < 4; ++i)
    reads.push_back(std::async(std::launch::async, [&] {
      for (const int side : {2048, 256}) {
        DecodeOptions options;
        options.maxSide = side;
        const ImageResult read = pool.decodeFile(photo, options);
        if (!read.ok() || std::max(read.image.width(), read.image.height()) != side) return false;
      }
      return true;
    }));
  for (auto& read : reads) EXPECT_TRUE(read.get());
  EXPECT_LE(budget.peakBytes(), 4 * budget.share()) << "no photo needed the allowance";
}

// A helper taken over (the spoil faults) writes nonsense into its slot, and
// tries the page and the others' slots, then holds its read at its gate;
// `beside` reads next to it on the same budget. Once both pools are closed
// nothing it wrote is left counted.
class SpoiledBudgetTest : public HelperMemoryBudgetTest {
 protected:
  void spoilWhile(DecodeHelperPool::Config config, const char* spoil, const QString& besideFault,
                  const std::function<void(DecodeHelperPool& beside)>& beside) {
    ASSERT_TRUE(config.memoryBudget);
    DecodeHelperPool::Config besideConfig = config;
    besideConfig.extraEnvironment = {"TESSALY_DECODE_HELPER_FAULT=" + besideFault};
    config.extraEnvironment = {QString("TESSALY_DECODE_HELPER_FAULT=%1:spoiled").arg(spoil)};
    {
      DecodeHelperPool spoiling(config), besidePool(besideConfig);
      const QString spoiled = heldPhoto("spoiled.jpg");
      auto spoilingRead = std::async(std::launch::async, [&] { return spoiling.decodeFile(spoiled, {}); });
      const int gate = openGate(spoiled);  // it has spoiled what it could
      ASSERT_GE(gate, 0);
      beside(besidePool);
      ::close(gate);
      const ImageResult read = spoilingRead.get();
      EXPECT_TRUE(read.ok()) << qPrintable(read.error);
    }
    EXPECT_EQ(config.memoryBudget->heldBytes(), 0) << "nothing the spoiler wrote outlives it";
  }
};

// Its slot says it holds everything: it counts as a helper at its own bound
// (what it could hold indeed), and a normal photo beside it, within what the
// budget leaves (2 x 64 + 64 MiB), is read.
TEST_F(SpoiledBudgetTest, ASlotClaimingEverythingCountsAsItsHelpersBoundAndAPhotoBesideItIsRead) {
  const DecodeHelperPool::Config config = budgetConfig(1, 64 * kMiB, 64 * kMiB);
  HelperMemoryBudget& budget = *config.memoryBudget;
  const QString photo = writeFile(dir_.path(), "photo.jpg", jpegOf(quarters(640, 480), false));
  spoilWhile(config, "spoil-deny", {}, [&](DecodeHelperPool& beside) {
    EXPECT_GT(budget.heldBytes(), kHelperBound);
    EXPECT_LE(budget.heldBytes(), kHelperBound + decode_helper::kOverheadBytes + decode_helper::kMemoryBudgetStep);
    const ImageResult read = beside.decodeFile(photo, {});
    EXPECT_TRUE(read.ok()) << qPrintable(read.error);
  });
}

// Its slot says it holds less than nothing: it counts as nothing, and a file
// beside it that needs more than the budget leaves it alone (66 MiB against
// 2 x 16 + 32) is still refused as too large.
TEST_F(SpoiledBudgetTest, ASlotClaimingLessThanNothingCountsAsNothingAndAFileBesideItStaysBounded) {
  const DecodeHelperPool::Config config = budgetConfig(1, 16 * kMiB, 32 * kMiB);
  const QString held = heldPhoto("held.jpg");
  spoilWhile(config, "spoil-grant", "hold:held", [&](DecodeHelperPool& beside) {
    EXPECT_EQ(config.memoryBudget->heldBytes(), 0);
    const ImageResult read = beside.decodeFile(held, {});
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.error.contains(QString("more than the %1 MiB").arg(kHelperBound / kMiB))) << qPrintable(read.error);
  });
}

}  // namespace
