#pragma once
// A run of indexes (rows of a list, samples of a waveform): a start and a
// length, with the "not found" start marking an empty answer. Shared by the
// list view and the waveform views, which both hand such ranges to callers.

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace tessaly {

// The start of a range that names nothing (the largest signed 64-bit value,
// so that it survives a round trip through signed callers).
inline constexpr quint64 kNotFound = static_cast<quint64>(std::numeric_limits<qint64>::max());

struct ControlRange {
  quint64 location = kNotFound;
  quint64 length = 0;

  constexpr quint64 end() const { return location + length; }
  constexpr bool isNotFound() const { return location == kNotFound; }
  constexpr bool contains(quint64 index) const { return index >= location && index - location < length; }
  friend constexpr bool operator==(const ControlRange&, const ControlRange&) = default;
};

// The common part of two ranges. Ranges that do not meet give {0, 0}; ranges
// that only touch give an empty range at the touching index.
constexpr ControlRange intersectRanges(ControlRange a, ControlRange b) {
  if (a.end() < b.location || b.end() < a.location) return {0, 0};
  const quint64 start = std::max(a.location, b.location);
  const quint64 stop = std::min(a.end(), b.end());
  return {start, stop - start};
}

}  // namespace tessaly
