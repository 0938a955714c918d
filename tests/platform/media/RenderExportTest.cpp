/*
 * Checks how compositions become sound. AudioRenderer mixes the tracks, with their volume ramps,
 * into interleaved stereo 44.1 kHz floats, and a seek renders exactly what playing through does.
 * Sums are limited and missing files render as silence. A test route installed in SoundStreamRoute
 * records which thread opens each file. AudioExportSession writes the mix to an m4a file, reports
 * progress and can be cancelled, and cancel or failure leave no file. The renderer's output is the
 * reference the exported file is compared against.
 */
#include "platform/media/AudioExportSession.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/AudioRenderer.h"
#include "platform/media/SoundStreamRoute.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

using namespace tessaly;

namespace {

MediaTime secs(double s) { return MediaTime::fromSeconds(s); }

// Pulls blocks until render returns no frames. Each frame is two floats, so n frames append 2n
// values. Callers pass odd block sizes to test that results do not depend on block boundaries.
std::vector<float> renderAll(AudioRenderer& r, std::int64_t block = 1000) {
  std::vector<float> out, buf(std::size_t(block) * 2);
  for (;;) {
    const auto n = r.render(buf.data(), block);
    if (n <= 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n * 2);
  }
  return out;
}

// Nearest frame to `seconds`, doubled for interleaving, plus the channel: 1.5 s, channel 1, is
// frame 66150, index 132301.
float at(const std::vector<float>& pcm, double seconds, int channel = 0) {
  return pcm[std::size_t(std::llround(seconds * 44100)) * 2 + channel];
}

}  // namespace

TEST(AudioRenderer, MixesTracksWithTheirVolumesToTheSample) {
  const QString dir = test::freshDir("render");
  ASSERT_TRUE(test::writeConstantWav(dir + "/low.wav", 4.0, 0.2f));
  ASSERT_TRUE(test::writeConstantWav(dir + "/mono.wav", 3.0, 0.3f, 22050, 1));
  // Each sample holds its frame number: shows which part of the file plays.
  ASSERT_TRUE(test::writeFloatWav(dir + "/index.wav", 3.0, 44100, 2, [](long f, int) { return f / 1e6f; }));
  const AudioAsset low = AudioAsset::load(dir + "/low.wav");
  const AudioAsset mono = AudioAsset::load(dir + "/mono.wav");
  const AudioAsset index = AudioAsset::load(dir + "/index.wav");

  AudioComposition c;
  auto& faded = c.addTrack();
  ASSERT_TRUE(faded.insertTimeRange(low.timeRange(), low, secs(0)));
  auto& mid = c.addTrack();
  // The 22050 Hz mono file goes in at 1 s and plays to 3 s; the mix carries it at 44.1 kHz on both
  // channels.
  ASSERT_TRUE(mid.insertTimeRange({secs(0), secs(2)}, mono, secs(1)));
  auto& cut = c.addTrack();
  // The file's 0.5–1.5 s goes in at 5 s. This track ends at 6 s, past low's 4 s and mid's 3 s,
  // which sets the 6-second length checked below.
  ASSERT_TRUE(cut.insertTimeRange({secs(0.5), secs(1)}, index, secs(5)));
  AudioMix mix;
  mix.inputParameters.emplace_back(faded.trackID());
  // Only the faded track has parameters. At 1.5 s its ramp gives 0.75, and 0.75 × 0.2 = 0.15,
  // which is then added to mid's 0.3.
  mix.inputParameters.back().setVolumeRamp(0.0f, 1.0f, {secs(0), secs(2)});

  AudioRenderer r(c, mix);
  EXPECT_EQ(r.lengthInFrames(), 6 * 44100);
  const std::vector<float> pcm = renderAll(r);
  ASSERT_EQ(pcm.size(), std::size_t(6 * 44100 * 2));
  EXPECT_NEAR(at(pcm, 0.5), 0.05, 1e-4);             // a quarter up the ramp
  EXPECT_NEAR(at(pcm, 1.5), 0.15 + 0.3, 1e-3);       // the mono file at full level...
  EXPECT_NEAR(at(pcm, 1.5, 1), 0.15 + 0.3, 1e-3);    // ...on both channels
  EXPECT_NEAR(at(pcm, 3.5), 0.2, 1e-6);              // the ramp's end value holds
  EXPECT_EQ(at(pcm, 4.5), 0.0f);                     // nothing plays here
  EXPECT_NEAR(at(pcm, 5.25) * 1e6, (0.5 + 0.25) * 44100, 1.0);  // 0.5 s into the file, 0.25 s on

  // A seek renders exactly what playing through renders, whatever the blocks.
  for (double t : {0.7, 1.0, 5.1}) {
    // Block size 333 differs from the first pass's 1000, so block edges fall elsewhere; every 97th
    // sample is compared.
    r.seekToTime(t);
    const std::vector<float> tail = renderAll(r, 333);
    // Index of the frame the seek lands on: 0.7 s is frame 30870, float 61740.
    const std::size_t from = std::size_t(std::llround(t * 44100)) * 2;
    ASSERT_EQ(tail.size(), pcm.size() - from);
    for (std::size_t i = 0; i < tail.size(); i += 97) ASSERT_NEAR(tail[i], pcm[from + i], 1e-5) << "from " << t;
  }
}

TEST(AudioRenderer, LimitsTheSumAndKeepsItsLengthWhenAFileIsGone) {
  const QString dir = test::freshDir("clip");
  ASSERT_TRUE(test::writeConstantWav(dir + "/loud.wav", 1.0, 0.8f));
  const AudioAsset loud = AudioAsset::load(dir + "/loud.wav");
  AudioComposition c;
  // Two tracks of 0.8 would sum to 1.6; the checks below expect the sum limited to 1.0.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(c.addTrack().insertTimeRange(loud.timeRange(), loud, secs(0)));
  // A segment whose file vanished after the layout was made is silence.
  AudioFileInfo info;
  info.hasAudio = true;
  info.duration = 2.0;
  // An asset built from facts alone passes insertion's checks (it has audio and 2 s of duration)
  // though no file is there.
  ASSERT_TRUE(c.addTrack().insertTimeRange({secs(0), secs(2)}, AudioAsset(dir + "/gone.mp3", info), secs(0)));
  AudioRenderer r(c);
  const std::vector<float> pcm = renderAll(r);
  // The vanished file still gives its 2 s of silence, so the length stays 2 s.
  ASSERT_EQ(pcm.size(), std::size_t(2 * 44100 * 2));
  EXPECT_EQ(at(pcm, 0.5), 1.0f);
  EXPECT_EQ(at(pcm, 1.5), 0.0f);
}

// Opening a file may take a while (a helper process starts): the renderer
// opens every file on a thread of its own, ahead of its segment and from a
// seek, so the thread that renders never opens one itself.
TEST(AudioRenderer, OpensFilesAheadOffTheRenderingThread) {
  // Passes every call to a real reader, so the route can serve actual files while recording who
  // opens them.
  struct Stream : SoundStream {
    AudioFileReader reader;
    const AudioFileInfo& info() const override { return reader.info(); }
    AudioReadFormat format() const override { return reader.format(); }
    bool seek(double seconds) override { return reader.seek(seconds); }
    std::int64_t read(float* out, std::int64_t frames) override { return reader.read(out, frames); }
    QString errorString() const override { return reader.errorString(); }
  };
  std::mutex mutex;
  std::vector<std::thread::id> openers;
  auto route = std::make_shared<SoundStreamRoute::Streams>();
  // Records the calling thread of each open and hands back null when the file cannot be read.
  route->sound = [&](const QString& path, AudioReadFormat format, QString*,
                     const std::shared_ptr<ReadingInterrupt>&) -> std::unique_ptr<SoundStream> {
    {
      std::lock_guard lock(mutex);
      openers.push_back(std::this_thread::get_id());
    }
    auto stream = std::make_unique<Stream>();
    return stream->reader.open(path, format) ? std::move(stream) : nullptr;
  };

  const QString dir = test::freshDir("ahead");
  ASSERT_TRUE(test::writeConstantWav(dir + "/a.wav", 1.0, 0.25f));
  ASSERT_TRUE(test::writeConstantWav(dir + "/b.wav", 1.0, 0.5f));
  const AudioAsset a = AudioAsset::load(dir + "/a.wav"), b = AudioAsset::load(dir + "/b.wav");
  AudioComposition c;
  auto& track = c.addTrack();
  ASSERT_TRUE(track.insertTimeRange(a.timeRange(), a, secs(0)));
  // b goes in at 3 s, leaving 1–3 s silent and making the track 4 s long.
  ASSERT_TRUE(track.insertTimeRange(b.timeRange(), b, secs(3)));

  // The renderer is destroyed at the closing brace, before the previous route is put back.
  auto previous = SoundStreamRoute::install(route);
  {
    AudioRenderer r(c);
    std::vector<float> pcm = renderAll(r, 512);
    ASSERT_EQ(pcm.size(), std::size_t(4 * 44100 * 2));
    EXPECT_EQ(at(pcm, 0.5), 0.25f);
    EXPECT_EQ(at(pcm, 2.0), 0.0f);
    EXPECT_EQ(at(pcm, 3.0), 0.5f);  // from its first frame
    r.seekToTime(0.5);
    pcm = renderAll(r, 512);
    EXPECT_EQ(pcm.front(), 0.25f);
  }
  SoundStreamRoute::install(std::move(previous));
  std::lock_guard lock(mutex);
  ASSERT_EQ(openers.size(), 4u);  // a, then b ahead; after the seek a, then b again
  // The test thread does all the rendering here, so no open may have happened on it.
  for (const std::thread::id opener : openers) EXPECT_NE(opener, std::this_thread::get_id());
}

TEST(AudioExportSession, WritesAacM4aAndReportsProgress) {
  const QString dir = test::freshDir("export");
  // An empty string means ffmpeg succeeded.
  ASSERT_EQ(test::encodeTone(dir + "/tone.mp3", 3.0), QString());
  const AudioAsset tone = AudioAsset::load(dir + "/tone.mp3");
  AudioComposition c;
  // The file's first 2.5 s goes in at 0.5 s, so the mix is 0.5 s of silence and then tone, 3 s in
  // all.
  ASSERT_TRUE(c.addTrack().insertTimeRange({secs(0), secs(2.5)}, tone, secs(0.5)));

  AudioExportSession session(c);
  const QString out = dir + "/mix.m4a";
  session.setOutputPath(out);
  std::atomic<bool> completed{false};
  session.exportAsynchronously([&] { completed = true; });
  ASSERT_TRUE(test::waitUntil([&] { return completed.load(); }, 30000));
  ASSERT_EQ(session.status(), AudioExportSession::Status::Completed) << session.errorString().toStdString();
  EXPECT_FLOAT_EQ(session.progress(), 1.0f);
  EXPECT_FALSE(QFileInfo::exists(out + ".part"));

  const AudioFileInfo info = AudioFileReader::probe(out);
  ASSERT_TRUE(info.hasAudio);
  EXPECT_EQ(info.codecName, "alac");
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_NEAR(info.duration, 3.0, 0.03);
  // Lossless, yet compressed: well under the 529 kB of the raw samples.
  EXPECT_LT(QFileInfo(out).size(), 3 * 44100 * 4 * 3 / 4);

  AudioFileReader back;
  ASSERT_TRUE(back.open(out));
  std::vector<float> pcm(3 * 44100 * 2);
  const auto n = back.read(pcm.data(), 3 * 44100);
  EXPECT_NEAR(double(n) / 44100, 3.0, 0.03);
  EXPECT_LT(std::abs(at(pcm, 0.25)), 0.01);  // the leading silence
  double sum = 0;
  // Sums the left channel's squares over the second second; a sine of amplitude 0.5 has an RMS of
  // 0.5 / √2 ≈ 0.3536.
  for (long i = 44100; i < 2 * 44100; ++i) sum += double(pcm[std::size_t(2 * i)]) * pcm[std::size_t(2 * i)];
  EXPECT_NEAR(std::sqrt(sum / 44100), 0.3536, 0.02);

  // Sample for sample the mix the renderer gives (lossless to 16 bits)
  // across the export's render blocks, its last one partial: none is
  // dropped, repeated or moved.
  AudioRenderer renderer(c);
  // 4410-frame blocks: 3 s is 30 of them, and the renderer's stream ends at the composition's
  // length.
  const std::vector<float> mixed = renderAll(renderer, 4410);
  const std::size_t frames = std::min(std::size_t(n), mixed.size() / 2);
  EXPECT_GT(frames, std::size_t(2.9 * 44100));
  std::size_t off = 0;
  // The tolerance is two 16-bit steps. off counts every difference, but only the first is
  // reported, so one shift does not flood the log.
  for (std::size_t i = 0; i < frames * 2; ++i)
    if (std::abs(pcm[i] - mixed[i]) > 2.0f / 32768.0f && off++ == 0)
      ADD_FAILURE() << "first differing sample at frame " << i / 2;
  EXPECT_EQ(off, 0u);
}

TEST(AudioExportSession, CancelAndFailureLeaveNoFileBehind) {
  const QString dir = test::freshDir("cancel");
  ASSERT_TRUE(test::writeConstantWav(dir + "/ten.wav", 10.0, 0.1f));
  const AudioAsset ten = AudioAsset::load(dir + "/ten.wav");
  AudioComposition c;
  auto& t = c.addTrack();
  // Each copy is appended at the track's current end: 60 × 10 s makes a 600-second mix, long
  // enough to cancel part-way.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(t.insertTimeRange(ten.timeRange(), ten, t.duration()));

  AudioExportSession session(c);
  const QString out = dir + "/long.m4a";
  session.setOutputPath(out);
  std::atomic<bool> completed{false};
  session.exportAsynchronously([&] { completed = true; });
  // Waiting for progress makes the cancel land on an export already writing.
  ASSERT_TRUE(test::waitUntil([&] { return session.progress() > 0.0f; }, 30000));
  session.cancelExport();
  ASSERT_TRUE(test::waitUntil([&] { return completed.load(); }, 30000));
  EXPECT_EQ(session.status(), AudioExportSession::Status::Cancelled);
  EXPECT_LT(session.progress(), 1.0f);
  // "long*" also matches any leftover ".part" file.
  EXPECT_EQ(QDir(dir).entryList({"long*"}, QDir::Files), QStringList());

  AudioExportSession nowhere(c);
  nowhere.setOutputPath(dir + "/no/such/folder/x.m4a");
  // A folder that does not exist makes the export fail without a completion callback and with an
  // error text.
  EXPECT_EQ(nowhere.exportSynchronously(), AudioExportSession::Status::Failed);
  EXPECT_FALSE(nowhere.errorString().isEmpty());

  // An empty composition has nothing to render: the export fails and no file appears.
  AudioExportSession empty{AudioComposition{}};
  empty.setOutputPath(dir + "/empty.m4a");
  EXPECT_EQ(empty.exportSynchronously(), AudioExportSession::Status::Failed);
  EXPECT_FALSE(QFileInfo::exists(dir + "/empty.m4a"));
}
