#pragma once
// Volume settings of a composition's tracks: linear gains (0 silent, 1
// unchanged) that change along straight ramps.
//
// A track's volume is 1.0 before its first ramp, follows each ramp from its
// start value to its end value, and holds the last value reached until the
// next ramp starts (after the last ramp, for good). A ramp of no length is a
// step to its end value. A track without parameters plays at 1.0.

#include "platform/media/MediaTime.h"

#include <cstdint>
#include <vector>

namespace tessaly {

struct VolumeRamp {
  float startVolume = 1.0f;
  float endVolume = 1.0f;
  MediaTimeRange range;
  friend bool operator==(const VolumeRamp&, const VolumeRamp&) = default;
};

class AudioMixInputParameters {
 public:
  explicit AudioMixInputParameters(std::int32_t trackID = 0) : trackID_(trackID) {}

  std::int32_t trackID() const { return trackID_; }
  void setTrackID(std::int32_t id) { trackID_ = id; }

  // Adds a ramp; a negative length counts as none. Ramps are kept in order
  // of their start; one that starts where another starts replaces it.
  void setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange& range);
  // A step to `volume` at `at`.
  void setVolume(float volume, MediaTime at) { setVolumeRamp(volume, volume, {at, MediaTime{}}); }

  const std::vector<VolumeRamp>& ramps() const { return ramps_; }

  // The gain at `seconds` into the composition.
  float volumeAt(double seconds) const;

  // Gains for `count` consecutive sample frames starting at frame `first`
  // at `sampleRate`, written to `out` (what the renderer multiplies by).
  void fillVolumes(std::int64_t first, std::int64_t count, int sampleRate, float* out) const;

 private:
  std::int32_t trackID_;
  std::vector<VolumeRamp> ramps_;
};

struct AudioMix {
  std::vector<AudioMixInputParameters> inputParameters;

  // The parameters of a track, or nullptr when it has none (plays at 1.0).
  const AudioMixInputParameters* parametersForTrack(std::int32_t trackID) const {
    for (const auto& p : inputParameters)
      if (p.trackID() == trackID) return &p;
    return nullptr;
  }
};

}  // namespace tessaly
