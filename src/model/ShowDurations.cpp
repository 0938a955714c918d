/*
 * Maps outside durations into [0, kMaxDurationSeconds]. Every frame count passes through
 * truncatedFrameCount, which clamps before casting, so no cast is out of range.
 */
#include "model/ShowDurations.h"

#include <cmath>

namespace tessaly::model {

float clampedDuration(double seconds, float fallback) {
  if (std::isnan(seconds)) return fallback;
  if (seconds <= 0.0) return 0.0f;
  if (seconds > kMaxDurationSeconds) return static_cast<float>(kMaxDurationSeconds);
  return static_cast<float>(seconds);
}

bool isSaneDuration(double seconds) { return seconds >= 0.0 && seconds <= kMaxDurationSeconds; }

quint64 truncatedFrameCount(double frames) {
  // The comparisons are false for NaN, which therefore lands on 0.
  if (!(frames > 0.0)) return 0;
  if (frames >= static_cast<double>(kMaxShowFrames)) return kMaxShowFrames;
  return static_cast<quint64>(frames);
}

quint64 roundedFrameCount(float seconds, float rate) {
  // Adding 0.5 then truncating rounds: 4 s at 30 fps gives 120.5, which becomes 120.
  return truncatedFrameCount(static_cast<double>(seconds * rate) + 0.5);
}

int truncatedFrameCountInt(double frames) {
  const quint64 whole = truncatedFrameCount(frames);
  // Caps the count at INT_MAX before narrowing.
  constexpr quint64 kIntMax = 0x7fffffff;
  return static_cast<int>(whole > kIntMax ? kIntMax : whole);
}

}  // namespace tessaly::model
