/*
 * Computes a track's gain over time from volume ramps kept sorted by start. setVolumeRamp inserts
 * or replaces by start time; volumeAt finds the deciding ramp by binary search for one instant;
 * fillVolumes walks a run of frames forward once. Both readers apply the same rule: the last ramp
 * started decides, and the gain is 1.0 before any.
 */
#include "platform/media/AudioMix.h"

#include <algorithm>

namespace tessaly {

void AudioMixInputParameters::setVolumeRamp(float startVolume, float endVolume, const MediaTimeRange& range) {
  // A negative length is clamped to zero, making the ramp a step.
  VolumeRamp ramp{startVolume, endVolume, {range.start, MediaTime{std::max<std::int64_t>(0, range.duration.ticks)}}};
  // Sorted order lets both readers search; an equal start is replaced, not duplicated.
  auto it = std::lower_bound(ramps_.begin(), ramps_.end(), ramp.range.start,
                             [](const VolumeRamp& r, MediaTime t) { return r.range.start < t; });
  if (it != ramps_.end() && it->range.start == ramp.range.start)
    *it = ramp;
  else
    ramps_.insert(it, ramp);
}

float AudioMixInputParameters::volumeAt(double seconds) const {
  // The last ramp that has started by `seconds` decides.
  auto it = std::upper_bound(ramps_.begin(), ramps_.end(), seconds,
                             [](double t, const VolumeRamp& r) { return t < r.range.start.seconds(); });
  if (it == ramps_.begin()) return 1.0f;
  const VolumeRamp& r = *(it - 1);
  const double start = r.range.start.seconds(), length = r.range.duration.seconds();
  if (length <= 0.0 || seconds >= start + length) return r.endVolume;
  // For a ramp from 0 to 1 that starts at 2 s and lasts 4 s, 3 s gives f = 0.25 and a gain of
  // 0.25.
  const double f = (seconds - start) / length;
  return static_cast<float>(r.startVolume + (r.endVolume - r.startVolume) * f);
}

void AudioMixInputParameters::fillVolumes(std::int64_t first, std::int64_t count, int sampleRate,
                                          float* out) const {
  if (ramps_.empty()) {
    std::fill(out, out + count, 1.0f);
    return;
  }
  // Walk the frames once, moving through the ramps as their starts pass.
  const double rate = sampleRate;
  std::size_t next = 0;  // first ramp not yet started
  const double t0 = first / rate;
  while (next < ramps_.size() && ramps_[next].range.start.seconds() <= t0) ++next;
  for (std::int64_t i = 0; i < count; ++i) {
    const double t = (first + i) / rate;
    while (next < ramps_.size() && ramps_[next].range.start.seconds() <= t) ++next;
    if (next == 0) {
      out[i] = 1.0f;
      continue;
    }
    const VolumeRamp& r = ramps_[next - 1];
    const double start = r.range.start.seconds(), length = r.range.duration.seconds();
    if (length <= 0.0 || t >= start + length)
      out[i] = r.endVolume;
    else
      out[i] = static_cast<float>(r.startVolume + (r.endVolume - r.startVolume) * ((t - start) / length));
  }
}

}  // namespace tessaly
