#include "platform/media/AudioRecorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tessaly {

namespace {

// Core Audio Format layout: a file header, then chunks of a 4-byte type and
// a big-endian 64-bit size. 'desc' describes the sound; 'data' starts with a
// 4-byte edit count and holds the samples; a size of -1 means "to the end".
constexpr int kDescChunkSize = 32;
constexpr std::uint32_t kLinearPCMFlagLittleEndian = 2;

void putBE32(QByteArray& out, std::uint32_t v) {
  char b[4];
  qToBigEndian(v, b);
  out.append(b, 4);
}
void putBE64(QByteArray& out, std::uint64_t v) {
  char b[8];
  qToBigEndian(v, b);
  out.append(b, 8);
}

QByteArray cafHeader(double sampleRate, int channels) {
  QByteArray h;
  h.append("caff", 4);
  h.append(char(0)).append(char(1));  // version 1
  h.append(char(0)).append(char(0));  // flags
  h.append("desc", 4);
  putBE64(h, kDescChunkSize);
  std::uint64_t rateBits;
  std::memcpy(&rateBits, &sampleRate, sizeof rateBits);
  putBE64(h, rateBits);
  h.append("lpcm", 4);
  putBE32(h, kLinearPCMFlagLittleEndian);
  putBE32(h, std::uint32_t(2 * channels));  // bytes per packet
  putBE32(h, 1);                            // frames per packet
  putBE32(h, std::uint32_t(channels));
  putBE32(h, 16);  // bits per channel
  h.append("data", 4);
  putBE64(h, ~std::uint64_t(0));  // open-ended until stop()
  putBE32(h, 0);                  // edit count
  return h;
}

float decibels(int peak) {
  if (peak <= 0) return AudioRecorder::kSilenceDecibels;
  return std::max(AudioRecorder::kSilenceDecibels, float(20.0 * std::log10(peak / 32767.0)));
}

std::int16_t toInt16(const char* sample, QAudioFormat::SampleFormat format) {
  switch (format) {
    case QAudioFormat::UInt8:
      return std::int16_t((int(std::uint8_t(*sample)) - 128) << 8);
    case QAudioFormat::Int16: {
      std::int16_t v;
      std::memcpy(&v, sample, 2);
      return v;
    }
    case QAudioFormat::Int32: {
      std::int32_t v;
      std::memcpy(&v, sample, 4);
      return std::int16_t(v >> 16);
    }
    case QAudioFormat::Float: {
      float v;
      std::memcpy(&v, sample, 4);
      return std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    }
    default:
      return 0;
  }
}

}  // namespace

struct AudioRecorder::Impl {
  QString path;
  Settings settings;
  Input input;
  int fileRate = 0;
  QFile file;
  bool fileMade = false;
  bool recording = false;
  bool metering = false;
  qint64 dataBytes = 0;
  qint64 dataSizeOffset = 0;
  std::array<int, 2> peaks{0, 0};
  std::array<float, 2> power{kSilenceDecibels, kSilenceDecibels};
  std::unique_ptr<QAudioSource> source;
  QIODevice* sourceIO = nullptr;
  QAudioFormat deviceFormat;
  std::vector<std::int16_t> converted;
  std::function<void(const QString&)> failureHandler;

  bool findDevice(QAudioDevice* device, QString* error) const {
    if (input == Input::DefaultDevice) *device = QMediaDevices::defaultAudioInput();
    if (input == Input::Fed) return true;
    if (device->isNull()) {
      if (error) *error = QStringLiteral("No sound input device is available.");
      return false;
    }
    return true;
  }

  bool openFile(QString* error) {
    if (fileMade) {
      if (!file.isOpen() && error) *error = QStringLiteral("The recording %1 is already complete.").arg(path);
      return file.isOpen();
    }
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      if (error) *error = QStringLiteral("The recording file %1 could not be made: %2").arg(path, file.errorString());
      return false;
    }
    const QByteArray header = cafHeader(fileRate, settings.channels);
    dataSizeOffset = header.size() - 4 - 8;
    if (file.write(header) != header.size()) {
      if (error) *error = QStringLiteral("The recording file %1 could not be written.").arg(path);
      file.close();
      return false;
    }
    fileMade = true;
    return true;
  }

  void finishFile() {
    if (!file.isOpen()) return;
    // The edit count belongs to the chunk.
    if (file.seek(dataSizeOffset)) {
      QByteArray size;
      putBE64(size, std::uint64_t(dataBytes + 4));
      file.write(size);
    }
    file.close();
  }

  void write(const std::int16_t* samples, std::int64_t frames) {
    if (!recording || frames <= 0) return;
    const int channels = settings.channels;
    for (std::int64_t f = 0; f < frames; ++f) {
      for (int c = 0; c < channels && c < 2; ++c) {
        peaks[c] = std::max(peaks[c], std::abs(int(samples[f * channels + c])));
      }
    }
    QByteArray bytes(reinterpret_cast<const char*>(samples), qsizetype(frames * channels * 2));
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
      for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    }
    dataBytes += file.write(bytes);
  }

  void readDevice() {
    if (!sourceIO) return;
    const QByteArray bytes = sourceIO->readAll();
    const int bytesPerSample = deviceFormat.bytesPerSample();
    const int deviceChannels = deviceFormat.channelCount();
    if (bytesPerSample <= 0 || deviceChannels <= 0) return;
    const qsizetype frames = bytes.size() / (bytesPerSample * deviceChannels);
    const int channels = settings.channels;
    converted.resize(size_t(frames * channels));
    for (qsizetype f = 0; f < frames; ++f) {
      const char* frame = bytes.constData() + f * bytesPerSample * deviceChannels;
      for (int c = 0; c < channels; ++c) {
        // A mono device feeds every channel; extra device channels are left out.
        const int from = std::min(c, deviceChannels - 1);
        converted[size_t(f * channels + c)] = toInt16(frame + from * bytesPerSample, deviceFormat.sampleFormat());
      }
    }
    write(converted.data(), frames);
  }
};

AudioRecorder::AudioRecorder(QString path, Settings settings, Input input) : d(std::make_unique<Impl>()) {
  d->path = std::move(path);
  d->settings = settings;
  d->settings.channels = std::clamp(settings.channels, 1, 2);
  d->input = input;
  d->fileRate = settings.sampleRate;
}

AudioRecorder::~AudioRecorder() { stop(); }

QString AudioRecorder::path() const { return d->path; }

bool AudioRecorder::prepareToRecord(QString* error) {
  QAudioDevice device;
  return d->findDevice(&device, error);
}

bool AudioRecorder::record(QString* error) {
  if (d->recording) return true;
  QAudioDevice device;
  if (!d->findDevice(&device, error)) return false;
  if (d->input == Input::Fed) {
    if (!d->openFile(error)) return false;
    d->recording = true;
    return true;
  }
  QAudioFormat format;
  format.setSampleRate(d->settings.sampleRate);
  format.setChannelCount(d->settings.channels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) format = device.preferredFormat();
  auto source = std::make_unique<QAudioSource>(device, format);
  QIODevice* io = source->start();
  if (!io || source->error() != QAudio::NoError) {
    if (error) *error = QStringLiteral("The sound input \"%1\" could not be opened.").arg(device.description());
    return false;
  }
  if (!d->fileMade) d->fileRate = format.sampleRate();
  if (!d->openFile(error)) {
    source->stop();
    return false;
  }
  d->deviceFormat = format;
  d->source = std::move(source);
  d->sourceIO = io;
  QObject::connect(io, &QIODevice::readyRead, io, [impl = d.get()] { impl->readDevice(); });
  QAudioSource* watched = d->source.get();
  QObject::connect(watched, &QAudioSource::stateChanged, watched, [this, watched](QAudio::State state) {
    if (state != QAudio::StoppedState || watched->error() == QAudio::NoError || !d->recording) return;
    stop();
    if (d->failureHandler) {
      d->failureHandler(QStringLiteral("The sound input stopped working; the recording ends here."));
    }
  });
  d->recording = true;
  return true;
}

void AudioRecorder::appendCapturedFrames(const std::int16_t* samples, std::int64_t frames) {
  d->write(samples, frames);
}

void AudioRecorder::stop() {
  if (d->source) {
    d->readDevice();  // what the device still holds
    if (d->sourceIO) QObject::disconnect(d->sourceIO, nullptr, nullptr, nullptr);
    QAudioSource* source = d->source.release();
    QObject::disconnect(source, nullptr, nullptr, nullptr);
    source->stop();
    // stop() may run inside one of the source's own signals.
    source->deleteLater();
    d->sourceIO = nullptr;
  }
  if (!d->recording) return;
  d->recording = false;
  d->finishFile();
}

bool AudioRecorder::isRecording() const { return d->recording; }

void AudioRecorder::setFailureHandler(std::function<void(const QString&)> handler) {
  d->failureHandler = std::move(handler);
}

double AudioRecorder::currentTime() const {
  const int frameBytes = 2 * d->settings.channels;
  return d->fileRate > 0 ? double(d->dataBytes / frameBytes) / d->fileRate : 0.0;
}

void AudioRecorder::setMeteringEnabled(bool enabled) { d->metering = enabled; }

bool AudioRecorder::isMeteringEnabled() const { return d->metering; }

void AudioRecorder::updateMeters() {
  if (!d->metering) return;
  for (int c = 0; c < 2; ++c) {
    // A mono file shows its one channel on both meters.
    const int peak = d->settings.channels == 1 ? d->peaks[0] : d->peaks[c];
    d->power[c] = decibels(peak);
  }
  d->peaks = {0, 0};
}

float AudioRecorder::peakPowerForChannel(int channel) const {
  if (channel < 0 || channel > 1) return kSilenceDecibels;
  return d->power[size_t(channel)];
}

int AudioRecorder::fileSampleRate() const { return d->fileRate; }

}  // namespace tessaly
