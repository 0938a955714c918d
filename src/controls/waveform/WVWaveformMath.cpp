/*
 * Plain helpers behind the waveform views. wvReduceSamples turns decoded mono sound into pairs of
 * a high and a low value per block, and wvCoalesceSamples shrinks any series into such pairs for
 * drawing. The transform functions map sample indices to x. The three selection functions form a
 * press, drag and release sequence, with the anchor handed from press to drag. The last functions
 * convert between playback time and an overview index.
 */
#include "controls/waveform/WVWaveformMath.h"

#include <algorithm>
#include <cmath>

namespace tessaly {

void wvReduceSamples(const float* samples, std::size_t count, std::vector<float>& out) {
  // Four groups of 32 per block of 128.
  constexpr std::size_t kGroup = kWVReductionBlock / 4;
  std::size_t i = 0;
  // Only whole blocks pass here; with 300 samples, two blocks use 256 and the 44 left over go to
  // the remainder branch.
  for (; i + kWVReductionBlock <= count; i += kWVReductionBlock) {
    float highest = 0, lowest = 0;
    for (std::size_t g = 0; g < 4; ++g) {
      double positive = 0, negative = 0;
      int positives = 0, negatives = 0;
      for (std::size_t k = 0; k < kGroup; ++k) {
        const float v = samples[i + g * kGroup + k];
        // Zero samples count toward neither mean.
        if (v > 0) {
          positive += v;
          ++positives;
        } else if (v < 0) {
          negative += v;
          ++negatives;
        }
      }
      const float positiveMean = positives ? static_cast<float>(positive / positives) : 0.0f;
      const float negativeMean = negatives ? static_cast<float>(negative / negatives) : 0.0f;
      // Group 0 seeds both extremes; positive means 0.2, 0.5, 0.1 and 0 give a highest of 0.5.
      if (g == 0 || positiveMean > highest) highest = positiveMean;
      if (g == 0 || negativeMean < lowest) lowest = negativeMean;
    }
    out.push_back(highest);
    out.push_back(lowest);
  }
  // The remainder's negative samples are ignored, and its mean is appended twice so the output
  // stays in pairs.
  if (i < count) {
    double positive = 0;
    int positives = 0;
    for (; i < count; ++i) {
      if (samples[i] > 0) {
        positive += samples[i];
        ++positives;
      }
    }
    const float mean = positives ? static_cast<float>(positive / positives) : 0.0f;
    out.push_back(mean);
    out.push_back(mean);
  }
}

void wvCoalesceSamples(const float* samples, std::size_t n, float* out, std::size_t m) {
  const std::size_t pairs = m / 2;
  // With m below 2 nothing is written; an odd m leaves its last slot untouched.
  if (pairs == 0) return;
  // With n 10 and m 4 there are 2 pairs and r is 5, so pair 0 covers values 0 to 4 and pair 1
  // covers values 5 to 9.
  const double r = static_cast<double>(n) / static_cast<double>(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    // Capping at n keeps rounding from reading past the end; when r is below 1, some ranges are
    // empty and give (0, 0).
    const std::size_t from = std::min(n, static_cast<std::size_t>(std::llround(r * i)));
    const std::size_t to = std::min(n, static_cast<std::size_t>(std::llround(r * (i + 1))));
    float highest = 0, lowest = 0;
    for (std::size_t k = from; k < to; ++k) {
      highest = std::max(highest, samples[k]);
      lowest = std::min(lowest, samples[k]);
    }
    out[2 * i] = highest;
    out[2 * i + 1] = lowest;
  }
}

namespace {
// Pixels per sample index, placing the first sample at x 0 and the last at the width; width 100
// with length 11 gives 10.
double xScale(double width, quint64 length) {
  // One sample (or none) has no width to span; drawing it at x = 0 is enough.
  return length >= 2 ? width / static_cast<double>(length - 1) : 0.0;
}
}  // namespace

QTransform wvSampleTransform(double width, double height, quint64 length, double yScale) {
  QTransform transform;
  // Translating before scaling keeps value 0 at height / 2, with values scaled by height * yScale.
  transform.translate(0, height / 2);
  transform.scale(xScale(width, length), height * yScale);
  return transform;
}

double wvSampleToX(double width, quint64 length, quint64 sample) {
  return static_cast<double>(sample) * xScale(width, length);
}

quint64 wvXToSample(double width, quint64 length, double x) {
  const double scale = xScale(width, length);
  // A zero scale (length below 2) or a point left of the origin gives 0; other points truncate.
  if (scale <= 0 || x <= 0) return 0;
  return static_cast<quint64>(x / scale);
}

WVSelection wvSelectionForPress(const ControlRange& current, quint64 s, bool shift) {
  // The selection starts empty at s, and s becomes the anchor.
  if (!shift || current.isNotFound()) return {{s, 0}, s};
  const quint64 l = current.location;
  const quint64 e = current.end();
  const quint64 middle = l + current.length / 2;
  // With location 10 and length 20, the end is 30 and the middle is 20: s 15 gives {15, 15}
  // anchored at 30, and s 25 gives {10, 15} anchored at 10.
  if (s >= l && s < e) {
    if (s < middle) return {{s, e - s}, e};
    return {{l, s - l}, l};
  }
  // Outside the range, the far end stays as the anchor; s equal to the end falls through to the
  // last line.
  if (s < l) return {{s, e - s}, e};
  return {{l, s - l}, l};
}

ControlRange wvSelectionForDrag(quint64 anchor, quint64 s) {
  return s < anchor ? ControlRange{s, anchor - s} : ControlRange{anchor, s - anchor};
}

ControlRange wvSelectionForRelease(const ControlRange& current) {
  return current.length == 0 ? ControlRange{} : current;
}

// A deltaY of 3 lowers the scale by 0.03.
double wvVerticalScaleAfterScroll(double scale, double deltaY) { return std::max(0.0, scale + deltaY / -100.0); }

quint64 wvPlayheadPosition(double seconds, double duration, quint64 length) {
  // A non-positive or NaN duration, or a non-finite or non-positive time, gives 0.
  if (!(duration > 0) || !std::isfinite(seconds) || seconds <= 0) return 0;
  const double position = std::round(seconds / duration * static_cast<double>(length));
  // 30 seconds of 120 over a length of 1000 gives 250; anything past the end clamps to the length.
  return position >= static_cast<double>(length) ? length : static_cast<quint64>(position);
}

double wvSeekTime(quint64 sample, quint64 length, double duration) {
  // The inverse mapping: 250 of 1000 over 120 seconds gives 30.
  if (length == 0 || !(duration > 0)) return 0;
  return static_cast<double>(sample) / static_cast<double>(length) * duration;
}

}  // namespace tessaly
