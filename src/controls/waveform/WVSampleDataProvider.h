#pragma once
// Sources of interleaved float frames for the waveform views.
//
// - WVSampleDataProvider: the abstract source.
// - JHBufferedSampleDataProvider: frames held in one buffer in memory.
// - JHAVAssetSampleDataProvider: fills that buffer from a sound file the
//   first time it is asked, as an overview: decoded to 8000 Hz mono, then two
//   values per 128 decoded samples.
// - WVSampleDataMonoizer: mixes another provider's frames to one value each.
//
// A provider's data is handed to a block with a range of frames; a null
// pointer with {kNotFound, 0} means there is none. A provider may be used
// from one thread at a time; a loaded provider may then be read from any.

#include "controls/ControlRange.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/ReadingInterrupt.h"

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace tessaly {

using WVSampleBlock = std::function<void(const float* samples, ControlRange frames)>;

class WVSampleDataProvider {
 public:
  virtual ~WVSampleDataProvider() = default;

  // An overview provider for a range of a sound file's track (track 0: the
  // first sound track, the only one the reader knows; seconds). Throws
  // std::invalid_argument for an asset without a path or a negative track.
  struct TimeRange {
    double start = 0;
    double duration = std::numeric_limits<double>::infinity();
  };
  static std::shared_ptr<WVSampleDataProvider> providerWithAsset(const AudioAsset& asset, int track,
                                                                TimeRange timeRange);
  static std::shared_ptr<WVSampleDataProvider> providerWithAsset(const AudioAsset& asset, int track);

  // Hands the block the frames of `range` that exist (possibly none).
  virtual void yieldFramesInRange(ControlRange range, const WVSampleBlock& block) = 0;
  virtual quint64 framesLength() = 0;
  virtual double framesPerSecond() = 0;
  virtual quint32 samplesPerFrame() = 0;

  // One channel of a range of frames: the frames themselves for a mono
  // source, a copied-out channel otherwise; a channel the frames do not
  // have gives a null pointer and {kNotFound, 0}.
  void yieldSamplesOnChannel(quint32 channel, ControlRange range, const WVSampleBlock& block);
};

class JHBufferedSampleDataProvider : public WVSampleDataProvider {
 public:
  JHBufferedSampleDataProvider() = default;
  JHBufferedSampleDataProvider(std::vector<float> interleaved, quint32 samplesPerFrame, double framesPerSecond);

  void yieldFramesInRange(ControlRange range, const WVSampleBlock& block) override;
  quint64 framesLength() override;
  double framesPerSecond() override { return framesPerSecond_; }
  quint32 samplesPerFrame() override { return samplesPerFrame_; }

 protected:
  double framesPerSecond_ = 0;
  quint32 samplesPerFrame_ = 0;
  std::vector<float> sampleDataBuffer_;
};

class JHAVAssetSampleDataProvider : public JHBufferedSampleDataProvider {
 public:
  JHAVAssetSampleDataProvider(AudioAsset asset, int track, TimeRange timeRange);

  // Each of these loads the file once; a failed load is tried again at the
  // next ask.
  void yieldFramesInRange(ControlRange range, const WVSampleBlock& block) override;
  quint64 framesLength() override;
  double framesPerSecond() override;
  quint32 samplesPerFrame() override;

  bool isLoaded() const { return loadedData_; }
  QString errorString() const { return error_; }
  ~JHAVAssetSampleDataProvider() override { cancel(); }
  // Stops a load running on another thread (or any later one) at once, a
  // read waiting on its helper included; it then counts as failed.
  void cancel() { cancelled_->interrupt(); }

 private:
  void loadOnce();

  AudioAsset asset_;
  int track_;
  TimeRange timeRange_;
  bool loadedData_ = false;
  QString error_;
  const std::shared_ptr<ReadingInterrupt> cancelled_ = std::make_shared<ReadingInterrupt>();
};

class WVSampleDataMonoizer : public WVSampleDataProvider {
 public:
  // Throws std::invalid_argument for a null provider.
  explicit WVSampleDataMonoizer(std::shared_ptr<WVSampleDataProvider> sourceProvider);

  // Each frame becomes the sum (not the mean) of its samples.
  void yieldFramesInRange(ControlRange range, const WVSampleBlock& block) override;
  quint64 framesLength() override { return source_->framesLength(); }
  double framesPerSecond() override { return source_->framesPerSecond(); }
  quint32 samplesPerFrame() override { return 1; }

  const std::shared_ptr<WVSampleDataProvider>& sourceProvider() const { return source_; }

 private:
  std::shared_ptr<WVSampleDataProvider> source_;
};

}  // namespace tessaly
