#pragma once
// Time on the audio composition's grid: whole ticks of 1/600 s.
//
// 600 divides evenly by the common frame rates (24, 25, 30, 60) and is the
// grid the show's timing uses, so every place on a track is exact. Seconds
// are converted to ticks by rounding to the nearest tick; frame positions at
// a sample rate by rounding half up, so that ranges which meet on the grid
// also meet at the sample level (no gap, no overlap).

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessaly {

struct MediaTime {
  static constexpr std::int64_t kTimeScale = 600;

  std::int64_t ticks = 0;

  constexpr MediaTime() = default;
  constexpr explicit MediaTime(std::int64_t t) : ticks(t) {}

  // `seconds` rounded to the nearest 1/600 s; a value that is not finite gives 0.
  static MediaTime fromSeconds(double seconds) {
    if (!std::isfinite(seconds)) return MediaTime{};
    const double t = std::round(seconds * kTimeScale);
    constexpr double kMax = 9.0e15;  // far beyond any show, well inside int64
    return MediaTime{static_cast<std::int64_t>(t > kMax ? kMax : (t < -kMax ? -kMax : t))};
  }
  // `seconds` rounded to the nearest whole second, then put on the grid.
  static MediaTime fromWholeSeconds(double seconds) { return fromSeconds(std::round(seconds)); }

  double seconds() const { return static_cast<double>(ticks) / kTimeScale; }

  // The first sample frame at or after this time at `sampleRate` (half a
  // frame rounds up).
  std::int64_t framesAt(int sampleRate) const {
    // ticks * rate / 600, rounded half up, exact in integers for any sane time.
    const std::int64_t num = ticks * sampleRate;
    const std::int64_t q = num / kTimeScale, r = num % kTimeScale;
    if (r >= 0) return q + (2 * r >= kTimeScale ? 1 : 0);
    return q - (2 * -r > kTimeScale ? 1 : 0);
  }

  friend constexpr bool operator==(MediaTime a, MediaTime b) { return a.ticks == b.ticks; }
  friend constexpr auto operator<=>(MediaTime a, MediaTime b) { return a.ticks <=> b.ticks; }
  friend constexpr MediaTime operator+(MediaTime a, MediaTime b) { return MediaTime{a.ticks + b.ticks}; }
  friend constexpr MediaTime operator-(MediaTime a, MediaTime b) { return MediaTime{a.ticks - b.ticks}; }
};

struct MediaTimeRange {
  MediaTime start;
  MediaTime duration;

  constexpr MediaTime end() const { return start + duration; }
  constexpr bool isEmpty() const { return duration.ticks <= 0; }
  friend constexpr bool operator==(const MediaTimeRange&, const MediaTimeRange&) = default;
};

}  // namespace tessaly
