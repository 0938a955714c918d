// The application owns its helpers' clock and memory: a helper's hard
// processor-time limit is the application's, and a helper that answered
// honestly and then uses the processor, or fills its reply file again, while
// it holds no request is ended by the application's watch, in the pool and
// between a stream's requests alike, while an honest idle helper beside it
// is left alone.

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

#include <functional>
#include <future>
#include <memory>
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

}  // namespace
