// Speed of the project's soundtrack.
//
//  1. Rendering a 10-minute export mix (MP3 songs repeated with their fades,
//     plus slide sounds) as a multiple of real time; target at least 200x.
//     Baseline, same run: plainly decoding the same 10 minutes of MP3.
//  2. Time to first sound when the preview plays from 100 s (a fresh mix of
//     the project, then the player's first buffer); target at most 200 ms.
//     Baseline, same run: opening one song, seeking to 100 s and decoding one
//     block.
//
// Usage: bench_audio [work-folder]   (songs are generated there with ffmpeg)

#include "encode/NSAudioMixerObject.h"
#include "platform/Task.h"
#include "platform/decode/InProcessDecoding.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/AudioRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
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

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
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

  // ---- 2. Time to first sound from 100 s ----------------------------------
  std::vector<double> firstSound, baseline;
  bool nullOutput = true;
  for (int run = 0; run < 7; ++run) {
    std::mutex m;
    std::condition_variable cv;
    bool heard = false;
    timer.restart();
    auto preview = std::make_unique<NSAudioMixerObject>();
    preview->setFirstSoundHandler([&] {
      std::lock_guard lock(m);
      heard = true;
      cv.notify_all();
    });
    preview->mixProjectAudioForPlaying(sources);
    preview->PlayMixedAudioFrom(100.0);
    {
      std::unique_lock lock(m);
      if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return heard; })) {
        std::fprintf(stderr, "no sound within 5 s\n");
        return 1;
      }
    }
    firstSound.push_back(timer.nsecsElapsed() / 1e6);
    preview->StopPlayingMixedAudio();
    preview.reset();

    timer.restart();
    AudioFileReader reader;
    reader.open(songs[0]);
    reader.seek(100.0);
    reader.read(block.data(), 4096);
    baseline.push_back(timer.nsecsElapsed() / 1e6);
  }
  {
    AudioOutput probe([](float*, std::int64_t) { return std::int64_t(0); });
    probe.start();
    QThread::msleep(200);
    nullOutput = probe.isNullOutput();
  }
  const double first = median(firstSound), base = median(baseline);
  std::printf("time to first sound playing from 100 s: %.1f ms (target <= 200 ms), %s output\n", first,
              nullOutput ? "null" : "sound-device");
  std::printf("  baseline, open + seek + one block of one song: %.1f ms\n", base);
  std::printf("  first sound / baseline: %.1f\n", first / std::max(base, 0.001));
  return 0;
}
