// Sound read through helper processes: the samples are those read in this
// process, a block larger than asked is refused, and a helper that crashes,
// stalls or answers oversize mid-stream stops only that file, with words
// naming it: the renderer (the player's and the soundtrack export's) goes on
// with silence for it, and the soundtrack export ends with those words. A
// Play's songs open in helpers started ahead.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/decode/SoundStreamSession.h"
#include "platform/decode/WarmStreamHelpers.h"
#include "platform/media/AudioExportSession.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRenderer.h"
#include "platform/media/SoundStreamRoute.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include "HelperKill.h"
#include "StreamTestConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

using namespace tessaly;

namespace {

using test::streamTestConfig;

// Reads the stream to its end in reads of `frames`.
std::vector<float> readAll(SoundStream& stream, std::int64_t frames) {
  const int channels = stream.format().channels;
  std::vector<float> all, block(std::size_t(frames) * channels);
  for (std::int64_t n; (n = stream.read(block.data(), frames)) > 0;)
    all.insert(all.end(), block.begin(), block.begin() + n * channels);
  return all;
}

std::vector<float> renderAll(AudioRenderer& renderer, std::int64_t block = 4096) {
  std::vector<float> out, buffer(std::size_t(block) * 2);
  for (std::int64_t n; (n = renderer.render(buffer.data(), block)) > 0;)
    out.insert(out.end(), buffer.begin(), buffer.begin() + n * 2);
  return out;
}

MediaTime sec(double s) { return MediaTime::fromSeconds(s); }

class SoundStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString tone(const QString& name, double seconds = 2.0) {
    const QString path = dir_.path() + "/" + name;
    const QString error = test::encodeTone(path, seconds);
    return error.isEmpty() ? path : QString();
  }
  QTemporaryDir dir_;
};

TEST_F(SoundStreamTest, SoundReadThroughAHelperEqualsTheSoundReadInProcess) {
  const QString song = tone("song.flac");
  ASSERT_FALSE(song.isEmpty());
  for (const AudioReadFormat format : {AudioReadFormat{44100, 2}, AudioReadFormat{8000, 1}}) {
    SCOPED_TRACE(format.sampleRate);
    QString error;
    auto there = openSoundStreamInHelper(streamTestConfig(), song, format, &error);
    ASSERT_TRUE(there) << qPrintable(error);
    auto here = SoundStreamRoute::openSound(song, format, &error);  // no route: in process
    ASSERT_TRUE(here) << qPrintable(error);
    EXPECT_EQ(there->info().sampleRate, 44100);
    EXPECT_EQ(there->info().duration, here->info().duration);

    // Reads larger than one block of the helper's, and small ones.
    const std::vector<float> local = readAll(*here, 1000);
    EXPECT_EQ(readAll(*there, 100000), local);
    ASSERT_TRUE(there->seek(0.5) && here->seek(0.5));
    EXPECT_EQ(readAll(*there, 777), readAll(*here, 777));
    EXPECT_FALSE(there->readingStopped());
    EXPECT_TRUE(there->errorString().isEmpty());
  }
}

using test::StreamFault;

TEST_F(SoundStreamTest, AHelperThatFailsMidStreamStopsThatFileAlone) {
  const QString victim = tone("victim.flac");
  ASSERT_FALSE(victim.isEmpty());
  for (const StreamFault& row : test::kStreamFaults) {
    SCOPED_TRACE(row.fault);
    QString error;
    auto stream = openSoundStreamInHelper(streamTestConfig(QString(row.fault) + ":victim"), victim, {}, &error);
    ASSERT_TRUE(stream) << qPrintable(error);
    std::vector<float> block(1024 * 2);
    EXPECT_EQ(stream->read(block.data(), 1024), 1024);
    EXPECT_EQ(stream->read(block.data(), 1024), 1024);
    EXPECT_EQ(stream->read(block.data(), 1024), 0);
    EXPECT_TRUE(stream->readingStopped());
    EXPECT_TRUE(stream->errorString().contains(victim) && stream->errorString().contains(row.words))
        << qPrintable(stream->errorString());
    // Stopped for good: no helper is asked again.
    EXPECT_FALSE(stream->seek(0.0));
    EXPECT_EQ(stream->read(block.data(), 1024), 0);
  }
}

// A helper killed from outside mid-read is replaced: the stream reads on
// from the sample it had reached, every sample as read in process, and so
// it does after a later kill once it has read on. (A loop of kills, which
// ends a stream, is the clip streams' test: the same link.) No killed
// helper is left a zombie.
TEST_F(SoundStreamTest, AHelperKilledFromOutsideIsReplacedWhereItWasEachTime) {
  const QString victim = tone("victim.flac");
  ASSERT_FALSE(victim.isEmpty());
  QString error;
  auto here = SoundStreamRoute::openSound(victim, {}, &error);
  ASSERT_TRUE(here) << qPrintable(error);
  const std::vector<float> expected = readAll(*here, 1024);

  test::makeGate(victim);
  auto stream = openSoundStreamInHelper(streamTestConfig("stream-stall:victim"), victim, {}, &error);
  ASSERT_TRUE(stream) << qPrintable(error);
  std::vector<float> got, block(1024 * 2);
  auto readBlock = [&] {
    const std::int64_t n = stream->read(block.data(), 1024);
    got.insert(got.end(), block.begin(), block.begin() + std::max<std::int64_t>(n, 0) * 2);
    return n;
  };
  ASSERT_EQ(readBlock(), 1024);
  ASSERT_EQ(readBlock(), 1024);
  std::int64_t third = -1;
  // The fresh helper asks again for the third block as its first: it passes
  // its own third (the fifth of the stream) waiting on a gate made afresh.
  const pid_t first = test::killHelperMidRequest(victim, SIGTERM, true, [&] { third = readBlock(); });
  EXPECT_EQ(third, 1024);
  EXPECT_FALSE(stream->readingStopped()) << qPrintable(stream->errorString());
  EXPECT_EQ(test::processStat(first).state, 0) << "reaped: no zombie is left";
  ASSERT_EQ(readBlock(), 1024);
  ASSERT_EQ(got.size(), std::size_t(4 * 1024 * 2));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "no jump, no gap";

  std::int64_t fifth = -1;
  const pid_t second = test::killHelperMidRequest(victim, SIGKILL, false, [&] { fifth = readBlock(); });
  EXPECT_EQ(fifth, 1024);
  EXPECT_FALSE(stream->readingStopped()) << qPrintable(stream->errorString());
  EXPECT_EQ(test::processStat(second).state, 0) << "reaped: no zombie is left";
  ASSERT_EQ(readBlock(), 1024);
  ASSERT_EQ(got.size(), std::size_t(6 * 1024 * 2));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "no jump, no gap";
  stream.reset();
  EXPECT_TRUE(test::childHelpers().empty());
}

// Through the route the application installs: two songs one after the other
// render as they do in process (the second opened ahead in its own helper);
// a helper that crashes mid-song leaves that song silent while the rest of
// the mix plays on, and ends the soundtrack export with the song's name.
TEST_F(SoundStreamTest, TheRendererReadsThroughHelpersAndGoesOnWhenOneStops) {
  const QString first = tone("first.flac"), second = tone("second.flac", 3.0), victim = tone("victim.flac", 3.0);
  ASSERT_FALSE(first.isEmpty() || second.isEmpty() || victim.isEmpty());
  auto compose = [&](const QString& secondSong) {
    AudioComposition composition;
    auto& track = composition.addTrack();
    const AudioAsset a = AudioAsset::load(first), b = AudioAsset::load(secondSong);
    EXPECT_TRUE(track.insertTimeRange(a.timeRange(), a, sec(0)));
    EXPECT_TRUE(track.insertTimeRange({sec(0.5), sec(2.0)}, b, sec(2.0)));
    return composition;
  };
  std::vector<float> inProcess;
  {
    AudioRenderer renderer(compose(second));
    inProcess = renderAll(renderer);
  }
  ASSERT_EQ(inProcess.size(), std::size_t(4 * 44100 * 2));

  IsolatedDecoding isolated(streamTestConfig("stream-crash:victim"));
  {
    AudioRenderer renderer(compose(second));
    EXPECT_EQ(renderAll(renderer), inProcess);
    EXPECT_TRUE(renderer.readingStoppedError().isEmpty());
  }
  {
    AudioRenderer renderer(compose(victim));
    const std::vector<float> pcm = renderAll(renderer, 1024);
    ASSERT_EQ(pcm.size(), inProcess.size()) << "the mix plays to its end";
    // The first song as before; the victim silent once its helper crashed.
    EXPECT_TRUE(std::equal(inProcess.begin(), inProcess.begin() + 2 * 44100 * 2, pcm.begin()));
    EXPECT_TRUE(std::all_of(pcm.end() - 44100 * 2, pcm.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(renderer.readingStoppedError().contains(victim)) << qPrintable(renderer.readingStoppedError());
  }
  AudioExportSession session(compose(victim));
  session.setOutputPath(dir_.path() + "/soundtrack.m4a");
  EXPECT_EQ(session.exportSynchronously(), AudioExportSession::Status::Failed);
  EXPECT_TRUE(session.errorString().contains(victim)) << qPrintable(session.errorString());
}

// Once sound is about to play, the route keeps helpers started ahead: a
// Play's song opens in one of them (none starts for it) and plays from its
// first sample, every sample as read in process, while the reserve starts
// another in its place. Helpers killed from outside while they wait are
// never handed out, and those kept end with the route.
TEST_F(SoundStreamTest, APlaysSongOpensInAHelperStartedAhead) {
  const QString song = tone("song.flac");
  ASSERT_FALSE(song.isEmpty());
  AudioComposition composition;
  const AudioAsset asset = AudioAsset::load(song);
  ASSERT_TRUE(composition.addTrack().insertTimeRange(asset.timeRange(), asset, sec(0)));
  std::vector<float> inProcess;
  {
    AudioRenderer renderer(composition);
    inProcess = renderAll(renderer);
  }

  std::optional<IsolatedDecoding> isolated(std::in_place, streamTestConfig());
  WarmStreamHelpers& warm = isolated->warmSoundHelpers();
  EXPECT_TRUE(test::childHelpers().empty()) << "nothing starts before sound is about to play";
  SoundStreamRoute::prepare();
  ASSERT_TRUE(warm.waitUntilFull());
  const std::vector<pid_t> ahead = test::childHelpers();
  ASSERT_EQ(ahead.size(), std::size_t(IsolatedDecoding::kWarmSoundHelpers));
  const auto startedAhead = [&](pid_t pid) { return std::find(ahead.begin(), ahead.end(), pid) != ahead.end(); };
  {
    AudioRenderer renderer(composition, {}, AudioRenderer::Reading::Live);
    renderer.seek(0);  // the Play
    constexpr std::int64_t kBlock = 4096;
    ASSERT_TRUE(test::waitUntil([&] { return renderer.holds(song, kBlock); }, 60000));
    // Open until more than a second of it is played (what it reads ahead).
    ASSERT_TRUE(warm.waitUntilFull()) << "the one taken is replaced";
    const std::vector<pid_t> now = test::childHelpers();
    EXPECT_EQ(now.size(), ahead.size() + 1);
    EXPECT_EQ(std::count_if(now.begin(), now.end(), startedAhead), std::ptrdiff_t(ahead.size()))
        << "the song reads in a helper started ahead";
    std::vector<float> pcm, buffer(std::size_t(kBlock) * 2);
    while (renderer.position() < renderer.lengthInFrames()) {
      ASSERT_TRUE(test::waitUntil([&] { return renderer.holds(song, kBlock); }, 60000));
      const std::int64_t n = renderer.render(buffer.data(), kBlock);
      pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n * 2);
    }
    EXPECT_EQ(pcm, inProcess) << "from its first sample";
  }
  // The song's helper ended with its reading; the reserve's are left.
  const std::vector<pid_t> kept = test::childHelpers();
  ASSERT_EQ(kept.size(), ahead.size());
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(), startedAhead), std::ptrdiff_t(ahead.size()) - 1);

  for (const pid_t pid : kept) ::kill(pid, SIGKILL);
  for (const pid_t pid : kept) EXPECT_TRUE(test::waitUntil([&] { return test::processStat(pid).state == 0; }, 60000));
  EXPECT_EQ(warm.take(), nullptr) << "a helper ended while it waited is not handed out";
  ASSERT_TRUE(warm.waitUntilFull());
  QString error;
  auto stream = SoundStreamRoute::openSound(song, {}, &error);
  ASSERT_TRUE(stream) << qPrintable(error);
  EXPECT_EQ(readAll(*stream, 100000), inProcess);
  stream.reset();

  isolated.reset();
  EXPECT_TRUE(test::childHelpers().empty()) << "the helpers kept end with the route";
}

// Two songs played together, the second through a helper that stalls at its
// third block of samples (0.19 s in) on the gate the test holds, with a
// watchdog far beyond the test's own time: only this side can end it.
struct StalledMix {
  explicit StalledMix(const QString& song, const QString& victim) {
    auto& first = composition.addTrack();
    auto& second = composition.addTrack();
    const AudioAsset a = AudioAsset::load(song), b = AudioAsset::load(victim);
    EXPECT_TRUE(first.insertTimeRange(a.timeRange(), a, sec(0)));
    EXPECT_TRUE(second.insertTimeRange(b.timeRange(), b, sec(0)));
  }
  static DecodeHelperPool::Config config() {
    DecodeHelperPool::Config config = streamTestConfig("stream-stall:victim");
    config.bounds.seconds = 3600;
    return config;
  }
  AudioComposition composition;
};

// The player's renderer reads each file ahead on a thread of its own and
// never waits for one: while one song's helper stalls, the other song's
// samples come through the mix block after block, the stalled one silent.
// Once its helper answers again it is heard in step with the mix (the frames
// it missed skipped, none played late); a song that stays stalled is let go
// of at its end, its helper ended and reaped. The test paces its blocks on
// the song's samples being read (a condition), as a sound device's clock
// would, and the stalled song's on nothing.
TEST_F(SoundStreamTest, ALiveMixPlaysTheOtherSongsWhileOneStallsAndKeepsItInStep) {
  const QString song = tone("song.flac"), victim = dir_.path() + "/victim.flac";
  ASSERT_TRUE(test::encodeTone(victim, 2.0, 44100, 2, 660.0).isEmpty());
  ASSERT_FALSE(song.isEmpty());
  const StalledMix mix(song, victim);
  // In process, every sample waited for: the song alone, and both.
  std::vector<float> alone, both;
  {
    AudioComposition composition;
    const AudioAsset a = AudioAsset::load(song);
    ASSERT_TRUE(composition.addTrack().insertTimeRange(a.timeRange(), a, sec(0)));
    AudioRenderer soloRenderer(composition), bothRenderer(mix.composition);
    alone = renderAll(soloRenderer);
    both = renderAll(bothRenderer);
  }
  ASSERT_EQ(alone.size(), std::size_t(2 * 44100 * 2));
  ASSERT_EQ(both.size(), alone.size());

  IsolatedDecoding isolated(StalledMix::config());
  constexpr std::int64_t kBlock = 1024, kSecond = 44100;
  constexpr std::size_t kStall = 2 * 4096 * 2;  // its third block of samples
  for (const bool answersAgain : {true, false}) {
    SCOPED_TRACE(answersAgain ? "the stalled helper answers again" : "the helper stays stalled");
    test::makeGate(victim);
    AudioRenderer renderer(mix.composition, {}, AudioRenderer::Reading::Live);
    std::vector<float> pcm, buffer(std::size_t(kBlock) * 2);
    // One block, once every file in `waitFor` holds its samples.
    const auto renderBlock = [&](const QStringList& waitFor) {
      ASSERT_TRUE(test::waitUntil(
          [&] { return std::all_of(waitFor.begin(), waitFor.end(), [&](const QString& f) { return renderer.holds(f, kBlock); }); },
          60000));
      const std::int64_t n = renderer.render(buffer.data(), kBlock);
      pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n * 2);
    };
    renderer.seek(0);  // the readings start
    // Returns once the victim's helper waits on the gate, mid-request.
    const int writer = ::open(QFile::encodeName(victim + ".gate").constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const pid_t stalled = test::helperSeenWaitingOn(victim);
    EXPECT_NE(stalled, 0);
    while (renderer.position() < kSecond) renderBlock({song});
    EXPECT_EQ(test::helperWaitingOn(victim), stalled) << "still stalled";
    // Past its stall, the victim is silent and the song plays.
    EXPECT_TRUE(std::equal(alone.begin() + kStall, alone.begin() + std::ptrdiff_t(pcm.size()), pcm.begin() + kStall));
    if (answersAgain) {
      ::close(writer);
      // Back in step: from where it holds its samples again, both as read in process.
      renderBlock({song, victim});
      const std::size_t back = pcm.size() - kBlock * 2;
      while (renderer.position() < renderer.lengthInFrames()) renderBlock({song, victim});
      ASSERT_EQ(pcm.size(), both.size());
      EXPECT_TRUE(std::equal(pcm.begin() + std::ptrdiff_t(back), pcm.end(), both.begin() + std::ptrdiff_t(back)));
    } else {
      while (renderer.position() < renderer.lengthInFrames()) renderBlock({song});
      ASSERT_EQ(pcm.size(), alone.size()) << "the mix plays to its end";
      EXPECT_TRUE(std::equal(pcm.begin() + kStall, pcm.end(), alone.begin() + kStall));
      // Let go of at its end: ended and reaped.
      EXPECT_TRUE(test::waitUntil([&] { return test::processStat(stalled).state == 0; }, 60000));
      ::close(writer);
    }
    EXPECT_TRUE(renderer.readingStoppedError().isEmpty()) << "stalled, not stopped";
  }
}

// A player whose song's helper stalls plays on (its clock passes the stall)
// and closes without waiting for that helper: the close ends it, though
// nothing else would for an hour.
TEST_F(SoundStreamTest, APlayerWithAStalledHelperPlaysOnAndClosesWithoutWaitingForIt) {
  const QString song = tone("song.flac", 10.0), victim = tone("victim.flac", 10.0);
  ASSERT_FALSE(song.isEmpty() || victim.isEmpty());
  test::makeGate(victim);
  const StalledMix mix(song, victim);
  IsolatedDecoding isolated(StalledMix::config());
  auto player = std::make_unique<AudioPlayer>(mix.composition, AudioMix{}, AudioOutput::Device::Null);
  player->play();
  const int writer = ::open(QFile::encodeName(victim + ".gate").constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const pid_t stalled = test::helperSeenWaitingOn(victim);
  ASSERT_NE(stalled, 0);
  ASSERT_TRUE(test::waitUntil([&] { return player->currentTime() > 0.5; }, 60000)) << "the clock passes the stall";
  EXPECT_NE(test::processStat(stalled).state, 0) << "still waiting on its gate";

  std::promise<void> closed;
  std::thread closer([&] {
    player.reset();
    closed.set_value();
  });
  const bool returned = closed.get_future().wait_for(test::hangGuard(std::chrono::seconds(60))) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the close waited on the stalled helper";
  if (returned) {
    EXPECT_EQ(test::processStat(stalled).state, 0) << "ended by the close and reaped";
  }
  ::close(writer);
  closer.join();
}

// A soundtrack export cancelled while a song's helper stalls ends at once,
// as cancelled (not failed: the ended reading is no failure of the song's),
// and leaves no file.
TEST_F(SoundStreamTest, ASoundtrackExportCancelledWhileASongStallsEndsAtOnce) {
  const QString song = tone("song.flac"), victim = tone("victim.flac");
  ASSERT_FALSE(song.isEmpty() || victim.isEmpty());
  test::makeGate(victim);
  const StalledMix mix(song, victim);
  IsolatedDecoding isolated(StalledMix::config());
  const QString output = dir_.path() + "/soundtrack.m4a";
  AudioExportSession session(mix.composition);
  session.setOutputPath(output);
  std::promise<void> ended;
  session.exportAsynchronously([&] { ended.set_value(); });
  // Returns once the stalled song's helper waits on the gate.
  const int writer = ::open(QFile::encodeName(victim + ".gate").constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const pid_t stalled = test::helperSeenWaitingOn(victim);
  EXPECT_NE(stalled, 0);
  session.cancelExport();
  const bool inTime = ended.get_future().wait_for(test::hangGuard(std::chrono::seconds(120))) == std::future_status::ready;
  EXPECT_TRUE(inTime) << "the cancel waited on the stalled song";
  if (inTime) {
    EXPECT_EQ(session.status(), AudioExportSession::Status::Cancelled) << qPrintable(session.errorString());
    EXPECT_EQ(test::processStat(stalled).state, 0) << "ended and reaped";
  }
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_FALSE(QFileInfo::exists(output + ".part"));
  ::close(writer);
}

}  // namespace
