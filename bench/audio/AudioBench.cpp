// Speed of the project's soundtrack.
//
//  1. Rendering a 10-minute export mix (MP3 songs repeated with their fades,
//     plus slide sounds) as a multiple of real time; target at least 200x.
//     Baseline, same run: plainly decoding the same 10 minutes of MP3.
//  2. Time from Play to the first sound of the preview: a show of three songs
//     and slide sounds mixed afresh (as each Play does, the files' probes kept
//     from the Play before), its renderer read
//     live and pulled as a sound device pulls (a fifth of a second at once,
//     then in real time), from 0 s and from 100 s; the median over runs of
//     the time until the first sample that is not silence would be heard,
//     and how much of the song's start was skipped (the mix never waits on a
//     file: it gives up to a second of silence at the start while no file
//     has its first samples, then files not read yet skip ahead).
//     Each file read through its own helper process, as the application
//     reads (its helper started ahead: the show is set up before each Play,
//     SoundStreamRoute::prepare), against the baseline of the same run
//     reading in this process, and beside them the helpers as a Play found
//     them before (each stream's helper started at Play, each file probed
//     at every Play);
//     on the machine as it is, loaded with two busy threads a processor, and
//     with the decode pool busy with large photos (the slide loader at Play).
//  3. Where a stream's first samples go: the helper's start (spawn, sandbox,
//     libraries) until it says it is ready, the file's open (the helper's
//     start included), a seek to 100 s and the first read of 4096 frames,
//     through a helper and in process; medians, as it is and loaded.
//
// Usage: bench_audio [work-folder]   (songs are generated there with ffmpeg)

#include "encode/NSAudioMixerObject.h"
#include "platform/Task.h"
#include "platform/decode/DecodeHelperProcess.h"
#include "platform/decode/InProcessDecoding.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/AudioAssetCache.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/AudioRenderer.h"
#include "platform/media/SoundStreamRoute.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace tessaly;

namespace {

bool makeSong(const QString& path, int seconds, double frequency) {
  // A chord that changes every few seconds: enough going on for the encoder.
  const QString expr = QString("0.3*sin(2*PI*%1*t)+0.2*sin(2*PI*%2*t*(1+mod(floor(t/3)\\,4)/8))")
                           .arg(frequency)
                           .arg(frequency * 1.5);
  const QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         QString("aevalsrc=%1|%1:s=44100:d=%2").arg(expr).arg(seconds),
                         "-c:a", "libmp3lame", "-b:a", "192k", path};
  return Task::run(Task::findExecutable("ffmpeg"), args).ok();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct FirstSound {
  double heardMs = -1.0;    // from Play until the first sound would be heard
  double skippedMs = -1.0;  // the mix played before it (silent: files not read yet)
};

// Play from `start`: the mix made afresh, its renderer read live and pulled
// as a sound device pulls (kBuffer frames at once, then in real time), until
// the first sample that is not silence. -1 when none comes within 10 s.
FirstSound timeToFirstSound(const ProjectAudioSources& sources, double start, AudioAssetCache& assets) {
  constexpr std::int64_t kBuffer = 44100 / 5, kPull = 1024;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point play = Clock::now();
  // The files' probes kept from one Play to the next, as the application's
  // music director keeps them.
  NSAudioMixerObject mixer([&assets](const QString& path) { return assets.load(path); });
  mixer.mixProjectAudioForPlaying(sources);
  AudioRenderer renderer(mixer.composition(), mixer.audioMix(), AudioRenderer::Reading::Live);
  renderer.seekToTime(start);  // the readings start here, as the player's seek before it plays
  const std::int64_t first = renderer.position();
  const Clock::time_point outputStart = Clock::now();
  std::vector<float> block(std::size_t(kPull) * 2);
  std::int64_t given = 0;  // frames handed to the device
  while (given < 10 * 44100) {
    // The device holds kBuffer frames beyond the one it plays now.
    const double played = std::chrono::duration<double>(Clock::now() - outputStart).count() * 44100;
    if (double(given) >= played + kBuffer) {
      std::this_thread::sleep_until(outputStart +
                                    std::chrono::microseconds(std::int64_t((given - kBuffer) * 1e6 / 44100)));
      continue;
    }
    const std::int64_t at = renderer.position();
    const std::int64_t n = renderer.render(block.data(), kPull);
    if (n <= 0) break;
    for (std::int64_t i = 0; i < n * 2; ++i) {
      if (block[std::size_t(i)] == 0.0f) continue;
      const double heard = std::chrono::duration<double>(outputStart - play).count() + double(given + i / 2) / 44100;
      return {heard * 1000, double(at + i / 2 - first) / 44100 * 1000};
    }
    given += n;
  }
  return {};
}

// Milliseconds since `from`.
double msSince(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

struct Steps {
  double start = 0, open = 0, seek = 0, read = 0;  // ms; start: helpers only
  double warmOpen = 0;  // the open in a helper started ahead (helpers only)
  double mix = 0;       // the show mixed for playing (each file probed)
};

// One stream's first samples, step by step, through the route installed.
Steps streamSteps(const QString& path, const DecodeHelperPool::Config* helper, IsolatedDecoding* isolated,
                  const ProjectAudioSources& show) {
  using Clock = std::chrono::steady_clock;
  Steps steps;
  for (int pass = 0; pass < 2; ++pass) {  // the second with the pool's helper started
    const Clock::time_point t = Clock::now();
    NSAudioMixerObject mixer;
    mixer.mixProjectAudioForPlaying(show);
    steps.mix = msSince(t);
  }
  if (isolated) {
    SoundStreamRoute::prepare();
    isolated->warmSoundHelpers().waitUntilFull();
    const Clock::time_point t = Clock::now();
    auto stream = SoundStreamRoute::openSound(path, {44100, 2});
    steps.warmOpen = msSince(t);
  }
  if (helper) {
    QString error;
    const Clock::time_point t = Clock::now();
    auto process = DecodeHelperProcess::start(helper->executable, helper->bounds, helper->extraEnvironment,
                                              helper->memoryBudget, 0, &error);
    steps.start = msSince(t);
  }
  if (isolated) isolated->warmSoundHelpers().shutdown();  // the opens below start their helpers
  Clock::time_point t = Clock::now();
  auto stream = SoundStreamRoute::openSound(path, {44100, 2});
  steps.open = msSince(t);
  if (!stream) return steps;
  t = Clock::now();
  stream->seek(100.0);
  steps.seek = msSince(t);
  std::vector<float> block(4096 * 2);
  t = Clock::now();
  stream->read(block.data(), 4096);
  steps.read = msSince(t);
  return steps;
}

// Keeps the decode helpers' pool busy with pictures while it lives, as the
// preview's slide loader does as a show starts: four threads (the pool's
// helpers) each decoding a large photo again and again.
class PictureLoad {
 public:
  explicit PictureLoad(const QString& photo) {
    for (int i = 0; i < 4; ++i)
      threads_.emplace_back([this, photo] {
        while (!stop_.load(std::memory_order_relaxed)) PictureDecodeRoute::decodeFile(photo, {2048});
      });
  }
  ~PictureLoad() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Keeps every processor busy twice over while it lives.
class Load {
 public:
  Load() {
    const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  // The photo decoded in process beside the helpers' reads carries a colour
  // profile Qt warns about at every decode.
  qputenv("QT_LOGGING_RULES", "qt.gui.icc=false");
  QCoreApplication app(argc, argv);
  QTemporaryDir temp;
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
  QDir().mkpath(dir);

  const QStringList songs{dir + "/one.mp3", dir + "/two.mp3", dir + "/three.mp3"};
  const int lengths[] = {200, 150, 240};
  for (int i = 0; i < 3; ++i) {
    if (!QFileInfo::exists(songs[i]) && !makeSong(songs[i], lengths[i], 220.0 * (i + 1))) {
      std::fprintf(stderr, "cannot make %s (is ffmpeg installed?)\n", qPrintable(songs[i]));
      return 1;
    }
  }
  const QString voice = dir + "/voice.mp3";
  if (!QFileInfo::exists(voice) && !makeSong(voice, 6, 330.0)) return 1;
  const QString photo = dir + "/photo.jpg";
  if (!QFileInfo::exists(photo) &&
      !Task::run(Task::findExecutable("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                  "testsrc2=s=6000x4000", "-frames:v", "1", "-q:v", "2", photo})
           .ok()) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(photo));
    return 1;
  }

  ProjectAudioSources sources;
  sources.showLength = 600.0;
  sources.songs = songs;
  for (int i = 0; i < 20; ++i) sources.slides.push_back({1, voice, {}, float(i * 30 + 5), float(i * 30 + 5)});

  // ---- 1. Render speed of a 10-minute export mix -------------------------
  NSAudioMixerObject mixer;
  mixer.mixProjectAudio(sources);
  const double mixLength = mixer.composition().duration().seconds();
  std::vector<float> block(4096 * 2);
  QElapsedTimer timer;
  timer.start();
  {
    AudioRenderer renderer(mixer.composition(), mixer.audioMix());
    while (renderer.render(block.data(), 4096) > 0) {
    }
  }
  const double renderSeconds = timer.nsecsElapsed() / 1e9;

  timer.restart();
  double decoded = 0.0;
  for (int pass = 0; decoded < mixLength; ++pass) {
    AudioFileReader reader;
    if (!reader.open(songs[pass % 3])) return 1;
    std::int64_t n;
    while (decoded < mixLength && (n = reader.read(block.data(), 4096)) > 0) decoded += n / 44100.0;
  }
  const double decodeSeconds = timer.nsecsElapsed() / 1e9;

  const double renderSpeed = mixLength / renderSeconds;
  std::printf("render of a %.0f s mix (%zu tracks): %.0fx real time (target >= 200x)\n", mixLength,
              mixer.composition().tracks().size(), renderSpeed);
  std::printf("  baseline, plain MP3 decode of the same length: %.0fx real time\n", decoded / decodeSeconds);
  std::printf("  mix speed / plain decode speed: %.2f\n", renderSpeed / (decoded / decodeSeconds));

  // ---- 2. Time from Play to the first sound ------------------------------
  ProjectAudioSources show;
  show.songs = songs;
  show.showLength = 590.0;
  for (int i = 0; i < 20; ++i) show.slides.push_back({1, voice, {}, float(i * 30 + 5), float(i * 30 + 5)});
  constexpr int kRuns = 7;
  bool missed = false;
  for (const int loaded : {0, 1, 2}) {  // as it is, busy threads, the pool busy with pictures
    std::optional<Load> load;
    if (loaded == 1) load.emplace();
    for (const double start : {0.0, 100.0}) {
      // 0: in process; 1: through helpers as a Play came to them cold (each
      // stream's helper started at Play, each file probed at every Play);
      // 2: through helpers as the application plays now.
      double heard[3], skipped[3];
      for (const int mode : {0, 1, 2}) {
        std::optional<IsolatedDecoding> isolated;
        if (mode > 0) isolated.emplace();
        std::optional<PictureLoad> pictures;
        if (loaded == 2) pictures.emplace(photo);
        // The show is set up before Play, as the application's window is:
        // its sound helpers are started then.
        if (mode != 1) SoundStreamRoute::prepare();
        std::vector<double> h, k;
        AudioAssetCache kept;  // the probes kept from one Play to the next
        for (int run = 0; run < kRuns; ++run) {
          AudioAssetCache fresh;
          if (mode == 2) isolated->warmSoundHelpers().waitUntilFull();
          const FirstSound f = timeToFirstSound(show, start, mode == 1 ? fresh : kept);
          if (f.heardMs < 0) missed = true;
          h.push_back(f.heardMs);
          k.push_back(f.skippedMs);
        }
        heard[mode] = median(h);
        skipped[mode] = median(k);
      }
      std::printf("%s, Play from %.0f s: first sound %.1f ms through helpers (%.1f ms of the song skipped), "
                  "%.1f ms in process (%.1f ms skipped); helpers / in process: %.1f; before helpers were started "
                  "ahead and probes kept: %.1f ms (%.1f ms skipped), %.1f\n",
                  loaded == 1 ? "loaded" : loaded == 2 ? "pictures decoding" : "as it is", start, heard[2],
                  skipped[2], heard[0], skipped[0], heard[2] / std::max(heard[0], 0.1), heard[1], skipped[1],
                  heard[1] / std::max(heard[0], 0.1));
    }
  }

  // ---- 3. Where a stream's first samples go -------------------------------
  for (const bool loaded : {false, true}) {
    std::optional<Load> load;
    if (loaded) load.emplace();
    Steps median2[2];
    for (const bool helpers : {false, true}) {
      const DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
      std::vector<double> start, open, seek, read, warmOpen, mix;
      for (int run = 0; run < kRuns; ++run) {
        std::optional<IsolatedDecoding> isolated;
        if (helpers) isolated.emplace(config);
        const Steps s = streamSteps(songs[run % 3], helpers ? &config : nullptr, isolated ? &*isolated : nullptr, show);
        start.push_back(s.start);
        open.push_back(s.open);
        seek.push_back(s.seek);
        read.push_back(s.read);
        warmOpen.push_back(s.warmOpen);
        mix.push_back(s.mix);
      }
      median2[helpers] = {median(start), median(open), median(seek), median(read), median(warmOpen), median(mix)};
    }
    const Steps& h = median2[1];
    const Steps& p = median2[0];
    std::printf("%s, a stream's first samples: helper start %.1f ms; open %.1f ms through a helper (start "
                "included) against %.1f ms in process (%.1f); seek %.1f against %.1f ms; first read %.1f "
                "against %.1f ms; open in a helper started ahead %.1f ms; the show mixed (each file probed) "
                "%.1f ms through helpers against %.1f ms\n",
                loaded ? "loaded" : "as it is", h.start, h.open, p.open, h.open / std::max(p.open, 0.01), h.seek,
                p.seek, h.read, p.read, h.warmOpen, h.mix, p.mix);
  }

  if (missed) {
    std::fprintf(stderr, "a Play gave no sound within 10 s\n");
    return 1;
  }
  return 0;
}
