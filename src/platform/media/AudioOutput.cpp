#include "platform/media/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

namespace {

std::atomic<bool> g_nullForced{false};
std::atomic<bool> g_noDevice{false};
std::mutex g_nullClockMutex;
std::function<double()> g_nullClock;

// The null output's clock in seconds: the steady clock, or a test's.
double nullClockSeconds() {
  {
    std::lock_guard lock(g_nullClockMutex);
    if (g_nullClock) return g_nullClock();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Feeds a source at the real-time rate into nowhere.
class NullPump {
 public:
  explicit NullPump(AudioOutput::Source source) : source_(std::move(source)) {}
  ~NullPump() { stop(); }

  void start(bool suspended) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    suspended_ = suspended;
    thread_ = std::thread([this] { run(); });
  }
  void setSuspended(bool suspended) {
    {
      std::lock_guard lock(mutex_);
      suspended_ = suspended;
    }
    cv_.notify_all();
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    // Like a device buffer: the first frames are taken at once, then the
    // pump keeps this far ahead of the clock.
    constexpr std::int64_t kLead = 2048, kBlock = 1024;
    std::vector<float> scratch(std::size_t(kBlock) * AudioOutput::kChannels);
    double origin = nullClockSeconds();
    std::int64_t delivered = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (suspended_) {
        cv_.wait(lock, [this] { return stopping_ || !suspended_; });
        origin = nullClockSeconds();
        delivered = 0;
        continue;
      }
      const double elapsed = nullClockSeconds() - origin;
      std::int64_t due = std::int64_t(elapsed * AudioOutput::kSampleRate) + kLead - delivered;
      lock.unlock();
      while (due > 0) {
        const std::int64_t n = std::min(due, kBlock);
        source_(scratch.data(), n);
        delivered += n;
        due -= n;
      }
      lock.lock();
      cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping_ || suspended_; });
    }
  }

  AudioOutput::Source source_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool suspended_ = false;
  std::thread thread_;
};

// What QAudioSink pulls from: an endless stream, silence where the source
// has nothing.
class PullDevice : public QIODevice {
 public:
  PullDevice(AudioOutput::Source source, bool int16) : source_(std::move(source)), int16_(int16) {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return (std::numeric_limits<qint64>::max)() / 2; }

 protected:
  qint64 readData(char* data, qint64 maxlen) override {
    const qint64 bytesPerFrame = AudioOutput::kChannels * (int16_ ? 2 : 4);
    const qint64 frames = maxlen / bytesPerFrame;
    if (frames <= 0) return 0;
    const std::size_t samples = std::size_t(frames) * AudioOutput::kChannels;
    float* out = reinterpret_cast<float*>(data);
    if (int16_) {
      scratch_.resize(samples);
      out = scratch_.data();
    }
    const std::int64_t n = std::clamp<std::int64_t>(source_(out, frames), 0, frames);
    std::fill(out + n * AudioOutput::kChannels, out + samples, 0.0f);
    if (int16_) {
      auto* pcm = reinterpret_cast<qint16*>(data);
      for (std::size_t i = 0; i < samples; ++i)
        pcm[i] = qint16(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    }
    return frames * bytesPerFrame;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  AudioOutput::Source source_;
  bool int16_;
  std::vector<float> scratch_;
};

}  // namespace

struct AudioOutput::Impl {
  Source source;
  Device device;
  std::mutex mutex;
  bool started = false;
  bool suspended = false;
  std::atomic<bool> nullOutput{false};
  std::unique_ptr<NullPump> pump;
  NoDeviceHandler noDeviceHandler;  // guarded by mutex
  bool noDeviceTold = false;        // guarded by mutex

  // The Qt side lives on its own thread: QAudioSink needs an event loop.
  QThread* thread = nullptr;
  QObject* host = nullptr;         // lives on `thread`; parent of sink and device
  QAudioSink* sink = nullptr;      // touched only on `thread`
  PullDevice* pullDevice = nullptr;

  void startNull() {
    std::lock_guard lock(mutex);
    nullOutput = true;
    if (!pump) pump = std::make_unique<NullPump>(source);
    pump->start(suspended);
  }

  // On `thread`: the device's failure is told once, then the null output
  // takes over.
  void becomeNull(const QString& reason) {
    NoDeviceHandler told;
    {
      std::lock_guard lock(mutex);
      if (!noDeviceTold) {
        noDeviceTold = true;
        told = noDeviceHandler;
      }
    }
    startNull();
    if (told) told(reason);
  }

  // On `thread`: opens the default device, or falls back to the null output.
  void openSink() {
    const QAudioDevice dev = g_noDevice ? QAudioDevice() : QMediaDevices::defaultAudioOutput();
    if (dev.isNull()) {
      becomeNull(QStringLiteral("No sound output device was found (no sound server runs, or there is no sound card)."));
      return;
    }
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Float);
    const bool int16 = !dev.isFormatSupported(format);
    if (int16) format.setSampleFormat(QAudioFormat::Int16);
    sink = new QAudioSink(dev, format, host);
    // About a fifth of a second in hand: enough for a file to open while
    // the device plays on, short enough that a seek is heard at once.
    sink->setBufferSize(qsizetype(kSampleRate / 5) * format.bytesPerFrame());
    pullDevice = new PullDevice(source, int16);
    pullDevice->setParent(host);
    pullDevice->open(QIODevice::ReadOnly);
    const QString name = dev.description();
    QObject::connect(sink, &QAudioSink::stateChanged, host, [this, name](QAudio::State state) {
      if (state == QAudio::StoppedState && sink &&
          (sink->error() == QAudio::OpenError || sink->error() == QAudio::FatalError))
        dropSinkForNull(sink->error() == QAudio::OpenError
                            ? QStringLiteral("The sound output device \"%1\" could not be opened.").arg(name)
                            : QStringLiteral("The sound output device \"%1\" stopped working.").arg(name));
    });
    sink->start(pullDevice);
    // The sink may have told its failure already (and been dropped).
    if (!sink) return;
    if (sink->error() == QAudio::OpenError || sink->error() == QAudio::FatalError) {
      dropSinkForNull(QStringLiteral("The sound output device \"%1\" could not be opened.").arg(name));
      return;
    }
    std::lock_guard lock(mutex);
    if (suspended) sink->suspend();
  }

  // On `thread`: the device failed; the null output takes over.
  void dropSinkForNull(const QString& reason) {
    if (sink) {
      sink->disconnect(host);
      sink->stop();
      sink->deleteLater();
      sink = nullptr;
    }
    becomeNull(reason);
  }
};

AudioOutput::AudioOutput(Source source, Device device) : d(std::make_unique<Impl>()) {
  d->source = std::move(source);
  d->device = device;
}

AudioOutput::~AudioOutput() {
  if (d->thread) {
    QMetaObject::invokeMethod(
        d->host,
        [this] {
          if (d->sink) d->sink->stop();
          delete d->host;  // takes the sink and the device with it
          d->host = nullptr;
          d->sink = nullptr;
        },
        Qt::BlockingQueuedConnection);
    d->thread->quit();
    d->thread->wait();
    delete d->thread;
  }
  std::unique_ptr<NullPump> pump;
  {
    std::lock_guard lock(d->mutex);
    pump = std::move(d->pump);
  }
  pump.reset();  // joins its thread
}

void AudioOutput::start() {
  {
    std::lock_guard lock(d->mutex);
    if (d->started) return;
    d->started = true;
  }
  if (d->device == Device::Null || g_nullForced || !QCoreApplication::instance()) {
    d->startNull();
    return;
  }
  d->thread = new QThread;
  d->thread->setObjectName(QStringLiteral("AudioOutput"));
  d->host = new QObject;
  d->host->moveToThread(d->thread);
  d->thread->start();
  QMetaObject::invokeMethod(d->host, [this] { d->openSink(); }, Qt::QueuedConnection);
}

void AudioOutput::suspend() {
  std::lock_guard lock(d->mutex);
  d->suspended = true;
  if (d->pump) d->pump->setSuspended(true);
  if (d->host)
    QMetaObject::invokeMethod(d->host, [this] { if (d->sink) d->sink->suspend(); }, Qt::QueuedConnection);
}

void AudioOutput::resume() {
  std::lock_guard lock(d->mutex);
  d->suspended = false;
  if (d->pump) d->pump->setSuspended(false);
  if (d->host)
    QMetaObject::invokeMethod(d->host, [this] { if (d->sink) d->sink->resume(); }, Qt::QueuedConnection);
}

bool AudioOutput::isNullOutput() const { return d->nullOutput; }

void AudioOutput::setNoDeviceHandler(NoDeviceHandler handler) {
  std::lock_guard lock(d->mutex);
  d->noDeviceHandler = std::move(handler);
}

void AudioOutput::setNullOutputForced(bool forced) { g_nullForced = forced; }

void AudioOutput::setNoDeviceForTesting(bool none) { g_noDevice = none; }

void AudioOutput::setNullClockForTesting(std::function<double()> seconds) {
  std::lock_guard lock(g_nullClockMutex);
  g_nullClock = std::move(seconds);
}

}  // namespace tessaly
