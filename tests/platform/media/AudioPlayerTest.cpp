#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/SoundStreamRoute.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace tessaly;

namespace {

AudioComposition constantComposition(const QString& name, double seconds) {
  const QString path = test::freshDir(name) + "/c.wav";
  EXPECT_TRUE(test::writeConstantWav(path, seconds, 0.1f));
  const AudioAsset asset = AudioAsset::load(path);
  AudioComposition c;
  EXPECT_TRUE(c.addTrack().insertTimeRange(asset.timeRange(), asset, MediaTime{}));
  return c;
}

}  // namespace

TEST(AudioPlayer, PlaysFromAnyTimeAtTheRealTimeRateAndPauses) {
  // The null output's clock, driven here: the output may take only what its
  // clock has reached, plus its lead (like a device's buffer).
  std::atomic<double> now{100.0};
  AudioOutput::setNullClockForTesting([&now] { return now.load(); });
  struct RestoreClock {
    ~RestoreClock() { AudioOutput::setNullClockForTesting({}); }
  } restoreClock;
  constexpr double kLead = 2048.0 / 44100.0 + 1e-6;

  AudioPlayer player(constantComposition("player", 10.0), {}, AudioOutput::Device::Null);
  EXPECT_DOUBLE_EQ(player.duration(), 10.0);
  std::atomic<int> firstSounds{0};
  player.setFirstSoundHandler([&] { ++firstSounds; });
  player.seek(5.0);
  EXPECT_DOUBLE_EQ(player.currentTime(), 5.0);
  player.play();
  ASSERT_TRUE(test::waitUntil([&] { return firstSounds.load() == 1; }, 60000));
  EXPECT_TRUE(player.isNullOutput());
  EXPECT_LE(player.currentTime(), 5.0 + kLead);  // the clock has not moved

  // The start may be up to a second of silence that does not move the
  // position, while the file's reading starts: 1.3 s of clock play at least
  // 0.3 s of the file and never more than the clock allows.
  now = 101.3;
  ASSERT_TRUE(test::waitUntil([&] { return player.currentTime() >= 5.3; }, 60000));
  EXPECT_LE(player.currentTime(), 6.3 + kLead);  // real time, not as fast as it can render

  player.pause();
  const double paused = player.currentTime();
  EXPECT_GE(paused, 5.3);
  EXPECT_FALSE(player.isPlaying());
  now = 102.3;  // nothing is taken while paused, whatever the clock says
  EXPECT_DOUBLE_EQ(player.currentTime(), paused);
  EXPECT_EQ(firstSounds.load(), 1);
}

// Where sound can go nowhere, a player on the default device is told why,
// once, and plays on silently at its pace (a Play again does not ask the
// device again); a player made silent on purpose is never told.
TEST(AudioPlayer, WithoutASoundDeviceThePlayerIsToldWhyOnceAndPlaysOnSilently) {
  AudioOutput::setNoDeviceForTesting(true);
  struct RestoreDevice {
    ~RestoreDevice() { AudioOutput::setNoDeviceForTesting(false); }
  } restoreDevice;
  std::mutex mutex;
  QStringList reasons;
  const auto told = [&](const QString& reason) {
    std::lock_guard lock(mutex);
    reasons << reason;
  };
  const auto toldCount = [&] {
    std::lock_guard lock(mutex);
    return reasons.size();
  };

  AudioPlayer player(constantComposition("nodevice", 10.0));
  player.setNoOutputHandler(told);
  player.play();
  ASSERT_TRUE(test::waitUntil([&] { return toldCount() == 1; }, 60000));
  EXPECT_TRUE(player.isNullOutput());
  EXPECT_TRUE(reasons.first().contains("No sound output device")) << reasons.first().toStdString();
  player.pause();
  player.play();
  // It plays on, silently, and is not told again.
  ASSERT_TRUE(test::waitUntil([&] { return player.currentTime() >= 0.3; }, 60000));
  EXPECT_TRUE(player.isPlaying());
  EXPECT_EQ(toldCount(), 1);

  AudioPlayer silent(constantComposition("silent", 10.0), {}, AudioOutput::Device::Null);
  silent.setNoOutputHandler(told);
  silent.play();
  ASSERT_TRUE(test::waitUntil([&] { return silent.currentTime() >= 0.3; }, 60000));
  EXPECT_EQ(toldCount(), 1);
}

TEST(AudioPlayer, EndEitherPausesOrLetsTheHandlerCarryOn) {
  AudioPlayer once(constantComposition("once", 0.2), {}, AudioOutput::Device::Null);
  std::atomic<int> ends{0};
  once.setEndHandler([&] { ++ends; });
  once.play();
  ASSERT_TRUE(test::waitUntil([&] { return ends.load() == 1; }, 60000));
  EXPECT_FALSE(once.isPlaying());
  EXPECT_DOUBLE_EQ(once.currentTime(), 0.2);

  // The preview's way of looping: keep playing, and go back to the start.
  AudioPlayer looping(constantComposition("loop", 0.2), {}, AudioOutput::Device::Null);
  std::atomic<int> wraps{0};
  looping.setActionAtItemEnd(AudioPlayer::ActionAtItemEnd::None);
  looping.setEndHandler([&] {
    ++wraps;
    looping.seek(0.0);
  });
  looping.play();
  ASSERT_TRUE(test::waitUntil([&] { return wraps.load() >= 2; }, 60000));
  EXPECT_TRUE(looping.isPlaying());
  EXPECT_LT(looping.currentTime(), 0.2);
}

TEST(AudioPlayer, AnEmptyCompositionPlaysNothingAndNeverEnds) {
  // The output's clock, driven here; it counts how often the output looks.
  std::atomic<double> now{100.0};
  std::atomic<int> looks{0};
  AudioOutput::setNullClockForTesting([&] {
    ++looks;
    return now.load();
  });
  struct RestoreClock {
    ~RestoreClock() { AudioOutput::setNullClockForTesting({}); }
  } restoreClock;

  AudioPlayer player(AudioComposition{}, {}, AudioOutput::Device::Null);
  std::atomic<int> events{0};
  player.setEndHandler([&] { ++events; });
  player.setFirstSoundHandler([&] { ++events; });
  player.play();
  // Ten seconds pass, and the output has asked for them (it looked at its
  // clock again after that).
  now = 110.0;
  const int before = looks.load();
  ASSERT_TRUE(test::waitUntil([&] { return looks.load() >= before + 2; }, 60000));
  EXPECT_EQ(events.load(), 0);
  EXPECT_DOUBLE_EQ(player.currentTime(), 0.0);
}

TEST(AudioPlayer, TheDefaultDeviceFallsBackToSilenceWithoutASoundServer) {
  // Under test there is usually no sound server: the player must still run
  // (and where one does run, it plays a quiet, steady level for a moment).
  AudioPlayer player(constantComposition("device", 2.0));
  std::atomic<int> firstSounds{0};
  player.setFirstSoundHandler([&] { ++firstSounds; });
  player.play();
  ASSERT_TRUE(test::waitUntil([&] { return firstSounds.load() == 1; }, 60000));
  ASSERT_TRUE(test::waitUntil([&] { return player.currentTime() > 0.3; }, 60000));
}

// A file whose reader stops answering (a stalled helper, until its watchdog
// ends it) holds neither the player's callers nor its output: the clock goes
// on (that file silent), and a seek lets go of the stalled reader by
// interrupting it, as a helper stream's helper is ended.
TEST(AudioPlayer, AReadThatStallsHoldsNeitherTheCallersNorTheOutput) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
  } gate;
  struct StalledStream : SoundStream {
    explicit StalledStream(Gate& gate) : gate(gate) {}
    const AudioFileInfo& info() const override { return fileInfo; }
    AudioReadFormat format() const override { return {}; }
    bool seek(double) override { return true; }
    std::int64_t read(float*, std::int64_t) override {
      std::unique_lock lock(gate.mutex);
      gate.entered = true;
      gate.changed.notify_all();
      gate.changed.wait(lock, [this] { return gate.open; });
      return 0;
    }
    QString errorString() const override { return {}; }
    Gate& gate;
    AudioFileInfo fileInfo;
  };
  auto route = std::make_shared<SoundStreamRoute::Streams>();
  auto openGate = [&gate] {
    {
      std::lock_guard lock(gate.mutex);
      gate.open = true;
    }
    gate.changed.notify_all();
  };
  std::atomic<int> interrupted{0};
  route->sound = [&](const QString&, AudioReadFormat, QString*,
                     const std::shared_ptr<ReadingInterrupt>& interrupt) -> std::unique_ptr<SoundStream> {
    if (interrupt)
      interrupt->add([&] {
        ++interrupted;
        openGate();
      });
    return std::make_unique<StalledStream>(gate);
  };
  const AudioComposition composition = constantComposition("stall", 2.0);
  struct RestoreRoute {
    std::shared_ptr<const SoundStreamRoute::Streams> previous;
    ~RestoreRoute() { SoundStreamRoute::install(std::move(previous)); }
  } restoreRoute{SoundStreamRoute::install(route)};

  AudioPlayer player(composition, {}, AudioOutput::Device::Null);
  player.play();
  {
    std::unique_lock lock(gate.mutex);
    ASSERT_TRUE(gate.changed.wait_for(lock, test::hangGuard(std::chrono::seconds(60)), [&] { return gate.entered; }));
  }
  // The file's reading thread is inside the read now; the clock goes on.
  EXPECT_TRUE(player.isPlaying());
  ASSERT_TRUE(test::waitUntil([&] { return player.currentTime() > 0.3; }, 60000));
  {
    std::lock_guard lock(gate.mutex);
    EXPECT_FALSE(gate.open) << "still stalled";
  }
  player.seek(1.5);
  EXPECT_DOUBLE_EQ(player.currentTime(), 1.5);
  // Played on from the seek, the stalled reader interrupted and let go of.
  ASSERT_TRUE(test::waitUntil([&] { return player.currentTime() > 1.6; }, 60000));
  EXPECT_GE(interrupted.load(), 1);
}
