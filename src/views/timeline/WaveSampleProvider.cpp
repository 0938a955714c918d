/*
 * Decodes a song on a detached thread and carries its results back to the provider on the main
 * thread. createSampleData registers each thread in a process-wide registry (a running count and
 * the stop flags) under its mutex. processSample reads the song as 44,100 Hz stereo in fixed-size
 * reads and folds each read into peak bins. Every report is a queued call on the application
 * object that checks a QPointer before touching the provider. endAllDecodes raises every
 * registered flag and waits until the count reaches zero or the deadline passes.
 */
#include "views/timeline/WaveSampleProvider.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/media/SoundStreamRoute.h"
#include "views/ViewsConstants.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tessaly {

namespace {

// Every decode thread of the process: counted, with its stop flag, so the
// end of a project can stop them all and wait until none runs.
struct Decodes {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  std::vector<std::shared_ptr<ReadingInterrupt>> stops;  // of the running ones
};

Decodes& decodes() {
  static Decodes all;
  return all;
}

}  // namespace

struct WaveSampleProvider::Result {
  QString title;
  AudioFileInfo info;
  double rateRatio = 0;
  long long frames = 0;
  std::vector<float> bins;
};

WaveSampleProvider::WaveSampleProvider(const QString& audioPath, QObject* parent, const QString& title)
    : QObject(parent),
      audioPath_(audioPath),
      title_(title.isEmpty() ? QFileInfo(audioPath).fileName() : title),
      statusMessage_(localized(views::kWaveProcessing)),
      cancelled_(std::make_shared<ReadingInterrupt>()) {}

// The thread holds its own copy of the flag, so it still sees the stop after this object is gone.
WaveSampleProvider::~WaveSampleProvider() { cancelled_->interrupt(); }

void WaveSampleProvider::createSampleData() {
  // A second call returns at once, so one provider starts at most one thread.
  if (started_) return;
  started_ = true;
  const QString path = audioPath_;
  const auto cancelled = cancelled_;
  // The thread never touches this object: its reports are queued to the
  // application object and reach this provider on the main thread only if
  // it still exists then.
  const QPointer<WaveSampleProvider> receiver(this);
  {
    // The decode is counted before its thread starts, so decodesRunning and endAllDecodes see it
    // even if the thread has not run yet.
    std::lock_guard lock(decodes().mutex);
    ++decodes().running;
    decodes().stops.push_back(cancelled);
  }
  Dispatch::detachThread(
      [path, cancelled, receiver] {
        processSample(path, cancelled, receiver);
        // The count drops only after processSample returns, so every report is already queued when
        // decodesRunning reaches 0.
        Decodes& all = decodes();
        {
          std::lock_guard lock(all.mutex);
          --all.running;
          std::erase(all.stops, cancelled);
        }
        all.changed.notify_all();
      },
      QStringLiteral("waveform"));
}

int WaveSampleProvider::decodesRunning() {
  std::lock_guard lock(decodes().mutex);
  return decodes().running;
}

bool WaveSampleProvider::endAllDecodes(std::optional<std::chrono::steady_clock::time_point> deadline) {
  Decodes& all = decodes();
  std::unique_lock lock(all.mutex);
  // Flags are raised under the same mutex the threads unregister under, so no running decode is
  // missed.
  for (const auto& stop : all.stops) stop->interrupt();
  const auto none = [&all] { return all.running == 0; };
  if (!deadline) {
    all.changed.wait(lock, none);
    return true;
  }
  // wait_until returns the predicate's value, so false means a thread was still counted at the
  // deadline.
  return all.changed.wait_until(lock, *deadline, none);
}

void WaveSampleProvider::processSample(const QString& path, std::shared_ptr<ReadingInterrupt> cancelled,
                                       QPointer<WaveSampleProvider> receiver) {
  Result result;
  // Status reports carry the title known so far, so that the texts shown
  // with them name the song as its tags do.
  auto report = [receiver, &result](int code, const char* message) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver, code, message, title = result.title] {
          if (!receiver) return;
          if (!title.isEmpty()) receiver->title_ = title;
          receiver->status(code, localized(message));
        },
        Qt::QueuedConnection);
  };
  // The result is moved into the queued call; the thread does not use it again.
  auto finish = [receiver](Result done) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver, done = std::move(done)] {
          if (receiver) receiver->finish(done);
        },
        Qt::QueuedConnection);
  };

  const std::unique_ptr<SoundStream> reader =
      SoundStreamRoute::openSound(path, AudioReadFormat{44100, 2}, nullptr, cancelled);
  // A stopped decode reports nothing: its reading was ended, it did not fail.
  if (cancelled->interrupted()) return;
  if (!reader) {
    report(kFailed, views::kWaveCannotOpen);
    finish(std::move(result));
    return;
  }
  const AudioFileInfo& info = reader->info();
  result.info = info;
  const QString artist = info.tags.value(QStringLiteral("artist"));
  const QString title = info.tags.value(QStringLiteral("title"));
  // Artist "A" with title "B" gives "A - B"; an artist without a title is ignored and the earlier
  // title stays.
  if (!artist.isEmpty() && !title.isEmpty()) {
    result.title = QStringLiteral("%1 - %2").arg(artist, title);
  } else if (!title.isEmpty()) {
    result.title = title;
  }
  // A rate of zero would divide by zero in the ratio below.
  if (info.sampleRate <= 0) {
    report(kFailed, views::kWaveCannotGetProperties);
    finish(std::move(result));
    return;
  }
  // A 48,000 Hz file gives 44100 / 48000 = 0.91875.
  result.rateRatio = 44100.0 / info.sampleRate;

  // kFramesPerRead frames of 2 interleaved channels: 25,000 × 2 = 50,000 floats.
  std::vector<float> buffer(static_cast<std::size_t>(WaveformStripMath::kFramesPerRead) * 2);
  for (;;) {
    const long long got = reader->read(buffer.data(), WaveformStripMath::kFramesPerRead);
    if (cancelled->interrupted()) return;
    if (got <= 0) break;
    WaveformStripMath::appendBins(buffer.data(), got, 2, WaveformStripMath::kBinSize, result.bins);
    result.frames += got;
    // A short read is taken as the end of the stream, so no further read is tried.
    if (got < WaveformStripMath::kFramesPerRead) break;
  }
  if (!reader->errorString().isEmpty()) {
    // A file whose reading was stopped from outside shows no waveform at all.
    if (reader->readingStopped()) {
      result.bins.clear();
      result.frames = 0;
    }
    report(kFailed, views::kWaveCannotRead);
    finish(std::move(result));
    return;
  }
  result.bins = WaveformStripMath::normalized(result.bins);
  // Both calls are queued to the same object in this order, so status_ is already kLoaded when
  // finish runs.
  report(kLoaded, views::kWaveSampleDataLoaded);
  finish(std::move(result));
}

void WaveSampleProvider::status(int code, const QString& message) {
  status_ = code;
  statusMessage_ = message;
  if (delegate_) delegate_->statusUpdated(this);
}

void WaveSampleProvider::finish(const Result& result) {
  if (!result.title.isEmpty()) title_ = result.title;
  extAFRateRatio_ = result.rateRatio;
  // On failure only the title and the rate ratio change; the length and peaks keep their defaults.
  if (status_ == kLoaded) {
    soundInfo_ = result.info;
    normalizedData_ = result.bins;
    // Frames are counted at 44,100 Hz: 3,000,000 frames give 68 s, then minute 1 and sec 8.
    lengthInSec_ = static_cast<int>(result.frames / 44100);
    minute_ = lengthInSec_ / 60;
    sec_ = lengthInSec_ - 60 * minute_;
  }
  if (delegate_) delegate_->sampleProcessed(this);
}

std::vector<float> WaveSampleProvider::dataForResolution(int resolution) const {
  return WaveformStripMath::dataForResolution(normalizedData_, resolution);
}

}  // namespace tessaly
