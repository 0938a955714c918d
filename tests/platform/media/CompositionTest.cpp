#include "platform/media/AudioAssetCache.h"
#include "platform/media/AudioComposition.h"
#include "platform/media/AudioMix.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaly;

namespace {

MediaTime sec(double s) { return MediaTime::fromSeconds(s); }
MediaTimeRange range(double start, double length) { return {sec(start), sec(length)}; }

AudioAsset song(const QString& path, double seconds) {
  AudioFileInfo info;
  info.hasAudio = true;
  info.duration = seconds;
  return AudioAsset(path, info);
}

AudioSegment piece(double at, double length, const QString& path = {}, double from = 0) {
  return {range(at, length), path, path.isEmpty() ? MediaTime{} : sec(from)};
}

}  // namespace

TEST(MediaTime, RoundsToTheGridAndTilesSampleFrames) {
  EXPECT_EQ(sec(1.0).ticks, 600);
  EXPECT_EQ(sec(0.0008).ticks, 0);      // under half a tick
  EXPECT_EQ(sec(0.0009).ticks, 1);      // over half a tick
  EXPECT_EQ(MediaTime::fromWholeSeconds(12.4).ticks, 12 * 600);
  EXPECT_EQ(MediaTime::fromWholeSeconds(12.6).ticks, 13 * 600);
  EXPECT_EQ(MediaTime::fromSeconds(std::nan("")).ticks, 0);
  // One tick is 73.5 frames at 44.1 kHz: odd ticks round half up, and
  // neighbouring ranges meet without a gap.
  EXPECT_EQ(MediaTime{1}.framesAt(44100), 74);
  EXPECT_EQ(MediaTime{2}.framesAt(44100), 147);
  EXPECT_EQ(sec(10).framesAt(44100), 441000);
}

TEST(AudioCompositionTrack, InsertionsFillGapsSplitAndPushLaterSegments) {
  AudioComposition c;
  auto& t = c.addTrack();
  EXPECT_EQ(t.trackID(), 1);
  EXPECT_EQ(c.addTrack().trackID(), 2);

  const AudioAsset a = song("/a.mp3", 40.0);
  // Inserting past the end leaves silence before it.
  ASSERT_TRUE(t.insertTimeRange(range(0, 40), a, sec(10)));
  EXPECT_EQ(t.segments(), (std::vector<AudioSegment>{piece(0, 10), piece(10, 40, "/a.mp3")}));

  // Inserting inside a segment cuts it in two and moves the tail on.
  ASSERT_TRUE(t.insertTimeRange(range(5, 2), a, sec(20)));
  EXPECT_EQ(t.segments(), (std::vector<AudioSegment>{piece(0, 10), piece(10, 10, "/a.mp3", 0),
                                                     piece(20, 2, "/a.mp3", 5), piece(22, 30, "/a.mp3", 10)}));
  EXPECT_EQ(t.duration(), sec(52));

  // Neighbouring silences join up.
  ASSERT_TRUE(t.insertEmptyTimeRange(range(52, 3)));
  ASSERT_TRUE(t.insertEmptyTimeRange(range(55, 1)));
  EXPECT_EQ(t.segments().back(), piece(52, 4));
  EXPECT_EQ(c.duration(), sec(56));  // trailing silence counts
}

TEST(AudioCompositionTrack, RefusesWhatCannotBeInserted) {
  AudioComposition c;
  auto& t = c.addTrack();
  AudioAsset silentFile("/video-only.mov", AudioFileInfo{});
  QString why;
  EXPECT_FALSE(t.insertTimeRange(range(0, 1), silentFile, sec(0), &why));
  EXPECT_FALSE(why.isEmpty());
  const AudioAsset a = song("/a.mp3", 4.0);
  EXPECT_FALSE(t.insertTimeRange(range(0, 0), a, sec(0)));      // nothing to insert
  EXPECT_FALSE(t.insertTimeRange(range(3, 2), a, sec(0)));      // runs past the file's end
  EXPECT_FALSE(t.insertTimeRange(range(0, 1), a, sec(-1)));     // before the start
  EXPECT_FALSE(t.insertEmptyTimeRange(range(0, 0)));
  EXPECT_TRUE(t.segments().empty());
  EXPECT_TRUE(c.isEmpty());
}

TEST(AudioMixInputParameters, VolumeIsOneBeforeRampsFollowsThemAndHoldsAfter) {
  AudioMixInputParameters p(3);
  EXPECT_FLOAT_EQ(p.volumeAt(5.0), 1.0f);  // no ramps at all
  p.setVolumeRamp(0.9f, 0.0f, range(7, 3));
  p.setVolumeRamp(0.0f, 0.9f, range(2, 3));
  struct Row {
    double t;
    float volume;
  } rows[] = {{0.0, 1.0f}, {1.99, 1.0f}, {2.0, 0.0f}, {3.5, 0.45f}, {5.0, 0.9f},
              {6.0, 0.9f}, {8.5, 0.45f}, {10.0, 0.0f}, {100.0, 0.0f}};
  for (const auto& r : rows) EXPECT_NEAR(p.volumeAt(r.t), r.volume, 1e-5) << "at " << r.t;

  // The block form the renderer uses agrees with the single look-up.
  std::vector<float> block(44100 * 11);
  p.fillVolumes(0, std::int64_t(block.size()), 44100, block.data());
  for (const auto& r : rows) {
    if (r.t >= 11) continue;
    EXPECT_NEAR(block[std::size_t(r.t * 44100)], p.volumeAt(r.t), 1e-4) << "at " << r.t;
  }
  std::vector<float> tail(10);
  p.fillVolumes(44100 * 8, 10, 44100, tail.data());
  EXPECT_NEAR(tail[0], p.volumeAt(8.0), 1e-5);

  // A ramp of no (or negative) length is a step.
  AudioMixInputParameters step(1);
  step.setVolumeRamp(0.0f, 0.9f, {sec(1), MediaTime{-30}});
  EXPECT_FLOAT_EQ(step.volumeAt(0.5), 1.0f);
  EXPECT_FLOAT_EQ(step.volumeAt(1.0), 0.9f);
}

// The preview's mix probes each file once: a file is probed again only once
// it has changed (its new facts are used), and one found without sound is
// asked about again at its next load.
TEST(AudioAssetCache, ProbesAFileOnceUntilItChanges) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int probes = 0;
  auto route = std::make_shared<MediaProbeRoute::Probes>();
  route->clip = [](const QString&, QString*) { return ClipInfo{}; };
  // Sound as long in seconds as the file has bytes; an empty file has none.
  route->sound = [&probes](const QString& path, QString*) {
    ++probes;
    AudioFileInfo info;
    info.duration = double(QFileInfo(path).size());
    info.hasAudio = info.duration > 0;
    return info;
  };
  const auto previous = MediaProbeRoute::install(route);
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  };
  const QString song = dir.path() + "/song.mp3", empty = dir.path() + "/empty.mp3";
  ASSERT_TRUE(write(song, "12345") && write(empty, ""));

  AudioAssetCache cache;
  EXPECT_EQ(cache.load(song).info().duration, 5.0);
  EXPECT_EQ(cache.load(song).info().duration, 5.0);
  EXPECT_EQ(probes, 1);
  ASSERT_TRUE(write(song, "1234567"));
  EXPECT_EQ(cache.load(song).info().duration, 7.0) << "changed: probed again";
  EXPECT_EQ(probes, 2);
  EXPECT_FALSE(cache.load(empty).hasAudio());
  EXPECT_FALSE(cache.load(empty).hasAudio());
  EXPECT_EQ(probes, 4) << "no sound found: asked again";
  MediaProbeRoute::install(previous);
}
