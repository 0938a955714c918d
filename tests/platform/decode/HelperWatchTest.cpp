// The application owns its helpers' clock and memory: a helper's hard
// processor-time limit is the application's, and a helper that answered
// honestly and then uses the processor, or fills its reply file again, while
// it holds no request is ended by the application's watch, in the pool and
// between a stream's requests alike, while an honest idle helper beside it
// is left alone. A helper that holds more memory than its share while it
// holds no request (memory past its allocation watch) is ended too.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/HelperMemoryBudget.h"
#include "platform/decode/HelperWatch.h"
#include "platform/decode/SoundStreamSession.h"

#include "ImageFixtures.h"
#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace tessaly;
using namespace tessaly::test;
using decode_helper::kMiB;

namespace {

constexpr long long kWatchTestMemory = 128 * kMiB;
constexpr int kWatchTestSeconds = 20;
// A hang guard only: the watch ends such a helper within a few seconds.
constexpr auto kEndGuard = std::chrono::seconds(60);

DecodeHelperPool::Config watchConfig(const QString& fault) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 1;
  config.bounds = {kWatchTestMemory, kWatchTestSeconds};
  config.executable = faultingDecodeHelper();
  config.extraEnvironment = {"TESSALY_DECODE_HELPER_FAULT=" + fault};
  return config;
}

// The soft and hard processor-time limits of a process, as its limits file
// says them ("unlimited" as -1); {0, 0} when it cannot be read.
std::pair<long long, long long> processorLimits(pid_t pid) {
  QFile limits(QString("/proc/%1/limits").arg(pid));
  if (!limits.open(QIODevice::ReadOnly)) return {0, 0};
  for (const QByteArray& line : limits.readAll().split('\n')) {
    if (!line.startsWith("Max cpu time")) continue;
    const QList<QByteArray> words = line.mid(12).simplified().split(' ');
    if (words.size() < 2) return {0, 0};
    const auto value = [](const QByteArray& word) { return word == "unlimited" ? -1LL : word.toLongLong(); };
    return {value(words[0]), value(words[1])};
  }
  return {0, 0};
}

class HelperWatchTest : public ::testing::Test {
 protected:
  QString photo(const QString& name) { return writeFile(dir_.path(), name, jpegOf(quarters(64, 48), false)); }
  QTemporaryDir dir_;
};

// A helper that answers honestly, then raises what it can (its processor
// limit to the hard one, its alarm cancelled) and spins, whether it waits
// in the pool or between a sound stream's requests, is ended by the
// application: its hard limit stays the application's, and an honest helper
// idle beside it is not ended.
TEST_F(HelperWatchTest, AHelperUsingTheProcessorWhileItHoldsNoRequestIsEnded) {
  const QString song = dir_.path() + "/spinning-song.wav";
  ASSERT_TRUE(writeConstantWav(song, 1.0, 0.25f));
  struct Row {
    const char* road;
    // Asks the spinning file; keeps what must live on while it spins.
    std::function<std::shared_ptr<void>(const DecodeHelperPool::Config&, QString* error)> ask;
    // How its reading stands once its helper was ended.
    std::function<void(const std::shared_ptr<void>& held)> after;
  };
  const std::vector<Row> rows = {
      {"a picture in the pool",
       [&](const DecodeHelperPool::Config& config, QString* error) {
         auto pool = std::make_shared<DecodeHelperPool>(config);
         const ImageResult read = pool->decodeFile(photo("spinning.jpg"), {});
         *error = read.error;
         return std::shared_ptr<void>(pool);
       },
       [&](const std::shared_ptr<void>& held) {
         auto* pool = static_cast<DecodeHelperPool*>(held.get());
         ASSERT_TRUE(pool->waitUntilRunningAtMost(0, kEndGuard));
         EXPECT_TRUE(pool->decodeFile(photo("after.jpg"), {}).ok()) << "a fresh helper serves the next request";
         EXPECT_EQ(pool->helpersStarted(), 2);
       }},
      {"a sound stream between its requests",
       [&](const DecodeHelperPool::Config& config, QString* error) {
         return std::shared_ptr<void>(openSoundStreamInHelper(config, song, {}, error));
       },
       [&](const std::shared_ptr<void>& held) {
         auto* stream = static_cast<SoundStream*>(held.get());
         std::vector<float> samples(1024 * 2);
         EXPECT_EQ(stream->read(samples.data(), 1024), 0);
         EXPECT_TRUE(stream->readingStopped());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.road);
    const DecodeHelperPool::Config config = watchConfig("spin-after:spinning");
    DecodeHelperPool honest(config);
    ASSERT_TRUE(honest.decodeFile(photo("honest.jpg"), {}).ok());
    const std::vector<pid_t> honestHelper = honest.helperProcessIds();
    ASSERT_EQ(honestHelper.size(), 1u);
    // The hard limit is the application's: the helper's lifetime, not unlimited.
    const auto [soft, hard] = processorLimits(honestHelper.front());
    EXPECT_EQ(hard, decode_helper::kPoolHelperLifetimeRequests * kWatchTestSeconds);
    EXPECT_GT(soft, 0);
    EXPECT_LE(soft, hard);

    const int before = HelperWatch::helpersEnded(HelperWatch::Reason::Processor);
    QString error;
    const std::shared_ptr<void> held = row.ask(config, &error);
    ASSERT_TRUE(held);
    EXPECT_TRUE(error.isEmpty()) << "answered honestly first: " << qPrintable(error);
    ASSERT_TRUE(HelperWatch::waitUntilEnded(HelperWatch::Reason::Processor, before + 1, kEndGuard));
    row.after(held);
    EXPECT_EQ(HelperWatch::helpersEnded(HelperWatch::Reason::Processor), before + 1);
    EXPECT_EQ(honest.helperProcessIds(), honestHelper) << "the honest idle helper was left alone";
  }
}

// Four helpers that answer honestly and then fill their reply files again
// each time the application gives the pages back, at once: each is ended by
// the application, what their files held is given back, and the budget they
// share counts nothing of them once they are gone; the pools serve on.
TEST_F(HelperWatchTest, FourHelpersRefillingTheirReplyFilesAreEnded) {
  const DecodeHelperPool::Config config = watchConfig("refill:refilling");
  ASSERT_TRUE(config.memoryBudget);
  const int before = HelperWatch::helpersEnded(HelperWatch::Reason::ReplyFile);
  std::vector<std::unique_ptr<DecodeHelperPool>> pools;
  std::vector<std::future<ImageResult>> reads;
  for (int i = 0; i < 4; ++i) {
    pools.push_back(std::make_unique<DecodeHelperPool>(config));
    const QString path = photo(QString("refilling-%1.jpg").arg(i));
    reads.push_back(std::async(std::launch::async, [pool = pools.back().get(), path] {
      DecodeOptions options;
      options.maxSide = 32;
      return pool->decodeFile(path, options);
    }));
  }
  for (auto& read : reads) {
    const ImageResult result = read.get();
    EXPECT_TRUE(result.ok()) << "answered honestly first: " << qPrintable(result.error);
  }
  ASSERT_TRUE(HelperWatch::waitUntilEnded(HelperWatch::Reason::ReplyFile, before + 4, kEndGuard));
  for (const auto& pool : pools) ASSERT_TRUE(pool->waitUntilRunningAtMost(0, kEndGuard));
  EXPECT_EQ(HelperWatch::helpersEnded(HelperWatch::Reason::ReplyFile), before + 4);
  EXPECT_EQ(config.memoryBudget->heldBytes(), 0) << "their reply files' pages were given back";
  const QString next = photo("next.jpg");
  for (const auto& pool : pools) EXPECT_TRUE(pool->decodeFile(next, {}).ok());
}

// Four helpers that take memory past their allocation watch while they
// serve a request (pages mapped and written, three quarters of their bound
// each) and answer honestly, all at once: the application's measure ends
// each as it holds no request, what the four hold together once they have
// answered never stays past what the shared budget allows them (with each
// one's slack) for more than a look or so, and each pool serves on with a
// fresh helper. Before that, an honest helper
// that read a large picture is measured and left alone.
TEST_F(HelperWatchTest, FourHelpersHoldingMemoryPastTheirAllocationWatchAreEnded) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  ASSERT_TRUE(config.memoryBudget);
  config.helpers = 1;
  config.executable = faultingDecodeHelper();
  config.extraEnvironment = {"TESSALY_DECODE_HELPER_FAULT=rawheap:rawheap"};
  const int before = HelperWatch::helpersEnded(HelperWatch::Reason::Memory);
  const int processorBefore = HelperWatch::helpersEnded(HelperWatch::Reason::Processor);
  const int replyFileBefore = HelperWatch::helpersEnded(HelperWatch::Reason::ReplyFile);
  const QString large = writeFile(dir_.path(), "large.jpg", jpegOf(quarters(4000, 3000), false));
  std::vector<std::unique_ptr<DecodeHelperPool>> pools;
  std::vector<pid_t> helpers;
  std::vector<long long> honestSizes;
  for (int i = 0; i < 4; ++i) {
    pools.push_back(std::make_unique<DecodeHelperPool>(config));
    ASSERT_TRUE(pools.back()->decodeFile(large, {}).ok());
    ASSERT_EQ(pools.back()->helperProcessIds().size(), 1u);
    helpers.push_back(pools.back()->helperProcessIds().front());
    honestSizes.push_back(residentMemoryBytes(helpers.back()));
    ASSERT_GT(honestSizes.back(), 0);
  }
  // Two looks more: each honest helper was measured idle at least once.
  ASSERT_TRUE(HelperWatch::waitUntilLooked(HelperWatch::looksDone() + 2, hangGuard(kEndGuard)));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pools[size_t(i)]->helperProcessIds(), std::vector<pid_t>{helpers[size_t(i)]});
  EXPECT_EQ(HelperWatch::helpersEnded(HelperWatch::Reason::Memory), before);

  std::vector<std::future<ImageResult>> reads;
  for (int i = 0; i < 4; ++i)
    reads.push_back(std::async(std::launch::async, [pool = pools[size_t(i)].get(), path = photo(QString("rawheap-%1.jpg").arg(i))] {
      return pool->decodeFile(path, {});
    }));
  for (auto& read : reads) {
    const ImageResult result = read.get();
    EXPECT_TRUE(result.ok()) << "answered honestly first: " << qPrintable(result.error);
  }
  // What the four hold above their honest sizes once they have answered,
  // sampled (there is no event for memory use) until all four are gone; the
  // longest stretch, in the watch's looks, the sum stayed past the budget
  // with each one's slack.
  const long long bound = config.memoryBudget->share() * 4 + config.memoryBudget->allowance() +
                          4 * decode_helper::kRestingSlackBytes;
  std::atomic<bool> sampling{true};
  long long longestAbove = 0, mostHeld = 0;
  std::thread sampler([&] {
    long long aboveSince = -1;
    while (sampling.load()) {
      const long long look = HelperWatch::looksDone();
      long long held = 0;
      for (size_t i = 0; i < helpers.size(); ++i)
        held += std::max(0LL, residentMemoryBytes(helpers[i]) - honestSizes[i]);
      mostHeld = std::max(mostHeld, held);
      if (held <= bound) {
        aboveSince = -1;
      } else {
        if (aboveSince < 0) aboveSince = look;
        longestAbove = std::max(longestAbove, look - aboveSince);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a sampling rate, not a wait
    }
  });
  // A helper is counted by why it was ended before it is ended: once all
  // four are gone the counts are whole, whatever ended them.
  const bool gone = std::all_of(pools.begin(), pools.end(), [](const auto& pool) {
    return pool->waitUntilRunningAtMost(0, hangGuard(kEndGuard));
  });
  sampling = false;
  sampler.join();
  ASSERT_TRUE(gone);
  EXPECT_EQ(HelperWatch::helpersEnded(HelperWatch::Reason::Memory), before + 4)
      << "ended for their processor time: " << HelperWatch::helpersEnded(HelperWatch::Reason::Processor) - processorBefore
      << ", their reply files: " << HelperWatch::helpersEnded(HelperWatch::Reason::ReplyFile) - replyFileBefore;
  EXPECT_LE(longestAbove, 2) << "the four held " << (mostHeld >> 20) << " MiB at most, past " << (bound >> 20)
                             << " MiB for " << longestAbove << " looks";
  EXPECT_EQ(config.memoryBudget->heldBytes(), 0);
  const QString next = photo("next.jpg");
  for (const auto& pool : pools) {
    EXPECT_TRUE(pool->decodeFile(next, {}).ok()) << "a fresh helper serves the next request";
    EXPECT_EQ(pool->helpersStarted(), 2);
  }
}

// A sound stream's helper that takes memory past its allocation watch as
// it opens the file is ended at a look between the stream's requests:
// the stream stops for good and reads nothing more.
TEST_F(HelperWatchTest, AStreamHelperHoldingMemoryPastItsAllocationWatchIsEnded) {
  const QString song = dir_.path() + "/rawheap-song.wav";
  ASSERT_TRUE(writeConstantWav(song, 1.0, 0.25f));
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.executable = faultingDecodeHelper();
  config.extraEnvironment = {"TESSALY_DECODE_HELPER_FAULT=rawheap:rawheap"};
  const int before = HelperWatch::helpersEnded(HelperWatch::Reason::Memory);
  QString error;
  const std::unique_ptr<SoundStream> stream = openSoundStreamInHelper(config, song, {}, &error);
  ASSERT_TRUE(stream) << qPrintable(error);
  ASSERT_TRUE(HelperWatch::waitUntilEnded(HelperWatch::Reason::Memory, before + 1, hangGuard(kEndGuard)));
  std::vector<float> samples(1024 * 2);
  EXPECT_EQ(stream->read(samples.data(), 1024), 0);
  EXPECT_TRUE(stream->readingStopped());
}

}  // namespace
