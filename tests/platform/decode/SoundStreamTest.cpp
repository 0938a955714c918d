// Sound read through helper processes: the samples are those read in this
// process, a block larger than asked is refused, and a helper that crashes,
// stalls or answers oversize mid-stream stops only that file, with words
// naming it: the renderer (the player's and the soundtrack export's) goes on
// with silence for it, and the soundtrack export ends with those words.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/decode/SoundStreamSession.h"
#include "platform/media/AudioExportSession.h"
#include "platform/media/AudioRenderer.h"
#include "platform/media/SoundStreamRoute.h"

#include "MediaFixtures.h"

#include <QTemporaryDir>

#include "StreamTestConfig.h"

#include <gtest/gtest.h>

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

}  // namespace
