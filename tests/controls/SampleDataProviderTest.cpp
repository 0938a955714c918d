/*
 * Exercises the sample providers: an in-memory interleaved buffer, the monoizer that sums a
 * source's channels per frame, and the asset-backed provider that decodes a file at 8000 samples
 * per second and reduces it to two values per 128 samples. The collect helper drives
 * yieldSamplesOnChannel and records the values, range and pointer the block received, so tests can
 * check clipping, copying and null blocks. The last two tests cover two cases. In one, a load
 * fails and then succeeds on the next framesLength call. In the other, a cancel ends a load that
 * is blocked on a stalled decoding helper process.
 */
#include "controls/waveform/WVSampleDataProvider.h"
#include "platform/decode/IsolatedDecoding.h"

#include "../platform/decode/HelperKill.h"
#include "../platform/decode/StreamTestConfig.h"
#include "TestSupport.h"
#include "WaveformTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace tessaly;

namespace {

// A source that claims frames but no samples in them.
class EmptyFrames : public WVSampleDataProvider {
 public:
  // Clips the asked range to the four claimed frames and hands over a null pointer, so consumers
  // must cope with frames that carry no samples.
  void yieldFramesInRange(ControlRange range, const WVSampleBlock& block) override {
    block(nullptr, intersectRanges(range, {0, 4}));
  }
  quint64 framesLength() override { return 4; }
  double framesPerSecond() override { return 10; }
  quint32 samplesPerFrame() override { return 0; }
};

// Each block call replaces the collected values rather than appending, so only the last block's
// samples survive. A null samples pointer leaves them untouched. got and pointer report the last
// call's range and pointer.
std::vector<float> collect(WVSampleDataProvider& provider, quint32 channel, ControlRange range,
                           ControlRange* got = nullptr, const float** pointer = nullptr) {
  std::vector<float> values;
  provider.yieldSamplesOnChannel(channel, range, [&](const float* samples, ControlRange frames) {
    if (got) *got = frames;
    if (pointer) *pointer = samples;
    if (samples) values.assign(samples, samples + frames.length);
  });
  return values;
}

}  // namespace

TEST(SampleDataProvider, ChannelsAreCopiedOutAndMonoPassesThrough) {
  JHBufferedSampleDataProvider stereo({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 2, 8000);
  EXPECT_EQ(stereo.framesLength(), 3u);
  ControlRange got;
  // Frames 1 and 2 are (0.3, 0.4) and (0.5, 0.6). The range {1, 10} is clipped to the two frames
  // that exist, and channel 1 of each gives 0.4 and 0.6.
  EXPECT_EQ(collect(stereo, 1, {1, 10}, &got), (std::vector<float>{0.4f, 0.6f}));
  EXPECT_EQ(got, (ControlRange{1, 2}));
  // Starts non-null so the check below proves the block really received nullptr.
  const float* pointer = reinterpret_cast<const float*>(1);
  // Channel 2 does not exist in a two-channel source, yet the block is still called, with nullptr
  // and an empty range.
  EXPECT_TRUE(collect(stereo, 2, {0, 3}, &got, &pointer).empty());
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(got, ControlRange{});

  JHBufferedSampleDataProvider mono({0.1f, 0.2f, 0.3f}, 1, 8000);
  const float* first = nullptr;
  // Captures the mono source's raw frame pointer, compared below with what channel 0 yields.
  mono.yieldFramesInRange({0, 3}, [&](const float* samples, ControlRange) { first = samples; });
  collect(mono, 0, {0, 3}, &got, &pointer);
  EXPECT_EQ(pointer, first) << "a mono source hands over its own frames";
}

TEST(SampleDataProvider, MonoizerSumsEachFrame) {
  // Frames (0.25, 0.5) and (-0.5, 0.1) sum to 0.75 and -0.4. Length and rate come from the source
  // unchanged.
  auto stereo = std::make_shared<JHBufferedSampleDataProvider>(std::vector<float>{0.25f, 0.5f, -0.5f, 0.1f}, 2, 100);
  WVSampleDataMonoizer mono(stereo);
  EXPECT_EQ(mono.samplesPerFrame(), 1u);
  EXPECT_EQ(mono.framesLength(), 2u);
  EXPECT_DOUBLE_EQ(mono.framesPerSecond(), 100);
  const std::vector<float> values = collect(mono, 0, {0, 2});
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FLOAT_EQ(values[0], 0.75f);
  EXPECT_FLOAT_EQ(values[1], -0.4f);

  // The null frames of EmptyFrames become zeros, one per frame, with {0, 10} clipped to its four
  // frames.
  WVSampleDataMonoizer empty(std::make_shared<EmptyFrames>());
  EXPECT_EQ(collect(empty, 0, {0, 10}), (std::vector<float>(4, 0.0f)));

  EXPECT_THROW(WVSampleDataMonoizer(nullptr), std::invalid_argument);
  EXPECT_THROW(WVSampleDataProvider::providerWithAsset(AudioAsset(), 0), std::invalid_argument);
}

TEST(SampleDataProvider, SoundFileBecomesAnOverviewOfTwoValuesPer128Samples) {
  const QString dir = test::freshDir("overview");
  const QString path = dir + "/tone.wav";
  ASSERT_TRUE(test::writeSineWav(path, 1.0, 44100, 1, 440, 0.5));
  auto provider = WVSampleDataProvider::providerWithAsset(AudioAsset::load(path), 0);
  // The overview runs at 8000 samples per second whatever the file's own 44100 rate.
  EXPECT_DOUBLE_EQ(provider->framesPerSecond(), 8000);
  EXPECT_EQ(provider->samplesPerFrame(), 1u);
  // About 8000 decoded samples: 62 whole blocks and a remainder.
  EXPECT_NEAR(static_cast<double>(provider->framesLength()), 126, 2);
  const std::vector<float> values = collect(*provider, 0, {0, provider->framesLength()});
  // Means of half a 0.5 sine's lobes are near 0.5 * 2 / pi.
  for (std::size_t i = 0; i + 2 < values.size(); i += 2) {
    // Stopping at i + 2 < size skips the final pair, which comes from the remainder block rather
    // than a whole 128 samples.
    EXPECT_NEAR(values[i], 0.32, 0.05) << i;
    EXPECT_NEAR(values[i + 1], -0.32, 0.05) << i;
  }

  // A range of the file: 0.25 s from 0.5 s is 2000 samples.
  auto part = WVSampleDataProvider::providerWithAsset(AudioAsset::load(path), 0, {0.5, 0.25});
  // 2000 samples are 15 whole blocks of 128 (1920) and a remainder of 80, so 15 * 2 + 2 = 32
  // values.
  EXPECT_EQ(part->framesLength(), 32u);
}

TEST(SampleDataProvider, AFailedLoadIsTriedAgainAtTheNextAsk) {
  const QString path = test::freshDir("retry") + "/late.wav";
  auto provider = std::make_shared<JHAVAssetSampleDataProvider>(AudioAsset(path, AudioFileInfo{}), 0,
                                                                WVSampleDataProvider::TimeRange{});
  // The file does not exist yet, so the first ask loads nothing, reports 0 frames and keeps an
  // error text.
  EXPECT_EQ(provider->framesLength(), 0u);
  EXPECT_FALSE(provider->isLoaded());
  EXPECT_FALSE(provider->errorString().isEmpty());
  ASSERT_TRUE(test::writeSineWav(path, 0.5, 8000, 1, 200, 0.3));
  // Asking again after the file appears retries the load instead of returning the earlier failure.
  EXPECT_GT(provider->framesLength(), 0u);
  EXPECT_TRUE(provider->isLoaded());
}

// A load waiting on a helper that stalls mid-read (its watchdog far beyond
// the test's time) ends at once when cancelled, its helper ended and reaped.
TEST(SampleDataProvider, ACancelEndsALoadWaitingOnAStalledHelperAtOnce) {
  const QString path = test::freshDir("stall") + "/victim.wav";
  // Twenty seconds of sound gives the helper many blocks to read, so it is still reading when it
  // reaches the gate.
  ASSERT_TRUE(test::writeSineWav(path, 20.0, 8000, 1, 200, 0.3));
  test::makeGate(path);
  DecodeHelperPool::Config config = test::streamTestConfig("stream-stall:victim");
  config.bounds.seconds = 3600;
  IsolatedDecoding isolated(config);
  auto provider = std::make_shared<JHAVAssetSampleDataProvider>(AudioAsset(path, AudioFileInfo{}), 0,
                                                                WVSampleDataProvider::TimeRange{});
  std::promise<quint64> length;
  // framesLength blocks until the load ends, so it runs on its own thread and hands its result
  // through the promise.
  std::thread loader([&] { length.set_value(provider->framesLength()); });
  // Opens once the helper waits on the gate, at its third block.
  int writer = -1;
  // Polls for up to 60 s. The descriptor stays open through the checks and is closed before the
  // join.
  ASSERT_TRUE(test::waitUntil([&] {
    writer = ::open(QFile::encodeName(path + ".gate").constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0;
  }, 60000));
  const pid_t stalled = test::helperSeenWaitingOn(path);
  EXPECT_NE(stalled, 0);
  // Cancelled from the test thread while the loader thread is still blocked inside framesLength.
  provider->cancel();
  auto loaded = length.get_future();
  const bool inTime = loaded.wait_for(test::hangGuard(std::chrono::seconds(120))) == std::future_status::ready;
  EXPECT_TRUE(inTime) << "the cancel waited on the stalled helper";
  if (inTime) {
    EXPECT_EQ(loaded.get(), 0u);
    // A state of 0 from processStat is taken as the helper process being gone and reaped.
    EXPECT_EQ(test::processStat(stalled).state, 0) << "ended and reaped";
  }
  EXPECT_FALSE(provider->isLoaded());
  EXPECT_EQ(provider->errorString(), "Cancelled");
  ::close(writer);
  // The thread must be joined before it is destroyed. This also waits out a load that the cancel
  // did not end in time.
  loader.join();
}
