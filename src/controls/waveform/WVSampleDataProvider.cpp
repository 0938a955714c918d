/*
 * Supplies sample frames to the waveform views through one callback interface. The buffered
 * provider hands out a slice of an interleaved vector. The asset provider fills that vector lazily
 * on first use, by decoding a file at 8000 Hz mono and reducing it to an overview. The monoizer
 * sums each frame's channels, and yieldSamplesOnChannel picks one channel out of interleaved
 * frames. Failures show up as a null pointer passed to the block.
 */
#include "controls/waveform/WVSampleDataProvider.h"

#include "controls/waveform/WVWaveformMath.h"
#include "platform/media/SoundStreamRoute.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace tessaly {

namespace {
// The overview is decoded at this rate, mono.
constexpr int kOverviewRate = 8000;
// Decoded samples are reduced in chunks of whole blocks, so that only the
// very last chunk can leave a remainder and the overview keeps time.
constexpr std::int64_t kChunkFrames = kWVReductionBlock * 64;
}  // namespace

// ---------------------------------------------------------------------------
// WVSampleDataProvider

std::shared_ptr<WVSampleDataProvider> WVSampleDataProvider::providerWithAsset(const AudioAsset& asset, int track,
                                                                             TimeRange timeRange) {
  // Both checks throw std::invalid_argument, so an empty path or a negative track is refused
  // before any decoding starts.
  if (asset.path().isEmpty()) throw std::invalid_argument("asset argument must not be nil");
  if (track < 0) throw std::invalid_argument("track argument must not be nil");
  return std::make_shared<JHAVAssetSampleDataProvider>(asset, track, timeRange);
}

std::shared_ptr<WVSampleDataProvider> WVSampleDataProvider::providerWithAsset(const AudioAsset& asset, int track) {
  return providerWithAsset(asset, track, TimeRange{});
}

void WVSampleDataProvider::yieldSamplesOnChannel(quint32 channel, ControlRange range, const WVSampleBlock& block) {
  const quint32 perFrame = samplesPerFrame();
  // Single-channel data is passed straight through, and the channel number is not checked in that
  // case.
  if (perFrame == 1) {
    yieldFramesInRange(range, block);
    return;
  }
  if (channel >= perFrame) {
    block(nullptr, ControlRange{});
    return;
  }
  yieldFramesInRange(range, [&](const float* frames, ControlRange got) {
    if (!frames) {
      block(nullptr, ControlRange{});
      return;
    }
    std::vector<float> samples(got.length);
    // With 2 channels and channel 1, frames 0, 1 and 2 read indices 1, 3 and 5.
    for (quint64 i = 0; i < got.length; ++i) samples[i] = frames[i * perFrame + channel];
    block(samples.data(), got);
  });
}

// ---------------------------------------------------------------------------
// JHBufferedSampleDataProvider

JHBufferedSampleDataProvider::JHBufferedSampleDataProvider(std::vector<float> interleaved, quint32 samplesPerFrame,
                                                           double framesPerSecond)
    : framesPerSecond_(framesPerSecond), samplesPerFrame_(samplesPerFrame), sampleDataBuffer_(std::move(interleaved)) {}

// With 2 samples per frame, a 10-value buffer is 5 frames; an odd leftover value is dropped by
// integer division.
quint64 JHBufferedSampleDataProvider::framesLength() {
  // No channels means no frames, whatever the buffer holds.
  return samplesPerFrame_ ? sampleDataBuffer_.size() / samplesPerFrame_ : 0;
}

void JHBufferedSampleDataProvider::yieldFramesInRange(ControlRange range, const WVSampleBlock& block) {
  const ControlRange frames = intersectRanges(range, ControlRange{0, framesLength()});
  // The offset is capped at the buffer size and the yielded range is clipped to the existing
  // frames, so a range past the end yields length 0.
  const quint64 offset = std::min<quint64>(frames.location * samplesPerFrame_, sampleDataBuffer_.size());
  block(sampleDataBuffer_.empty() ? nullptr : sampleDataBuffer_.data() + offset, frames);
}

// ---------------------------------------------------------------------------
// JHAVAssetSampleDataProvider

JHAVAssetSampleDataProvider::JHAVAssetSampleDataProvider(AudioAsset asset, int track, TimeRange timeRange)
    : asset_(std::move(asset)), track_(track), timeRange_(timeRange) {}

void JHAVAssetSampleDataProvider::loadOnce() {
  // Only a run that reaches the end sets loadedData_; the early error returns leave it false, so a
  // later call tries again.
  if (loadedData_) return;
  sampleDataBuffer_.clear();
  samplesPerFrame_ = 0;
  framesPerSecond_ = 0;
  if (track_ != 0) {
    error_ = QStringLiteral("Only the first sound track can be read");
    return;
  }
  QString openError;
  const std::unique_ptr<SoundStream> reader =
      SoundStreamRoute::openSound(asset_.path(), AudioReadFormat{kOverviewRate, 1}, &openError, cancelled_);
  if (cancelled_->interrupted()) {
    error_ = QStringLiteral("Cancelled");
    return;
  }
  if (!reader) {
    error_ = openError;
    return;
  }
  if (timeRange_.start > 0 && !reader->seek(timeRange_.start)) {
    error_ = cancelled_->interrupted() ? QStringLiteral("Cancelled") : reader->errorString();
    return;
  }
  const AudioReadFormat format = reader->format();
  std::int64_t remaining = std::numeric_limits<std::int64_t>::max();
  if (std::isfinite(timeRange_.duration)) {
    // A finite duration caps the frames read: 2.5 s at a format rate of 8000 Hz is 20000 frames.
    // An infinite duration reads to the end.
    remaining = std::max<std::int64_t>(0, std::llround(timeRange_.duration * format.sampleRate));
  }
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * format.channels);
  std::vector<float> overview;
  while (remaining > 0) {
    // Reads at most one chunk and never more than the remaining count, so the last read may be
    // short.
    const std::int64_t frames = reader->read(chunk.data(), std::min(kChunkFrames, remaining));
    if (cancelled_->interrupted()) {
      error_ = QStringLiteral("Cancelled");
      return;
    }
    if (frames <= 0) break;
    if (samplesPerFrame_ == 0) {
      // The first decoded buffer tells the layout of every later one.
      samplesPerFrame_ = static_cast<quint32>(format.channels);
      framesPerSecond_ = format.sampleRate;
    }
    wvReduceSamples(chunk.data(), static_cast<std::size_t>(frames * format.channels), overview);
    remaining -= frames;
  }
  // A file whose reading was stopped from outside shows no waveform at all.
  if (!reader->readingStopped()) sampleDataBuffer_ = std::move(overview);
  error_ = reader->errorString();
  // Reaching this point marks the load done even when no frames were decoded, so an empty file is
  // not reopened.
  loadedData_ = true;
}

void JHAVAssetSampleDataProvider::yieldFramesInRange(ControlRange range, const WVSampleBlock& block) {
  // Each accessor triggers loadOnce, so whichever is called first pays for the decoding.
  loadOnce();
  JHBufferedSampleDataProvider::yieldFramesInRange(range, block);
}

quint64 JHAVAssetSampleDataProvider::framesLength() {
  loadOnce();
  return JHBufferedSampleDataProvider::framesLength();
}

double JHAVAssetSampleDataProvider::framesPerSecond() {
  loadOnce();
  return framesPerSecond_;
}

quint32 JHAVAssetSampleDataProvider::samplesPerFrame() {
  loadOnce();
  return samplesPerFrame_;
}

// ---------------------------------------------------------------------------
// WVSampleDataMonoizer

WVSampleDataMonoizer::WVSampleDataMonoizer(std::shared_ptr<WVSampleDataProvider> sourceProvider)
    : source_(std::move(sourceProvider)) {
  // A null source is refused here, so later calls can use source_ without checking.
  if (!source_) throw std::invalid_argument("provider argument may not be nil");
}

void WVSampleDataMonoizer::yieldFramesInRange(ControlRange range, const WVSampleBlock& block) {
  const ControlRange wanted = intersectRanges(range, ControlRange{0, source_->framesLength()});
  const quint32 perFrame = source_->samplesPerFrame();
  source_->yieldFramesInRange(wanted, [&](const float* frames, ControlRange got) {
    std::vector<float> mono;
    try {
      // The allocation is guarded: a range too large to hold becomes a null block instead of an
      // exception.
      mono.assign(got.length, 0.0f);
    } catch (const std::bad_alloc&) {
      block(nullptr, ControlRange{});
      return;
    }
    // Null source frames yield silence, that is, zeros over the reported range.
    if (frames) {
      for (quint64 i = 0; i < got.length; ++i) {
        float sum = 0;
        for (quint32 c = 0; c < perFrame; ++c) sum += frames[i * perFrame + c];
        // Channels are summed, not averaged: stereo values of 0.5 and 0.5 give 1.0.
        mono[i] = sum;
      }
    }
    block(mono.data(), got);
  });
}

}  // namespace tessaly
