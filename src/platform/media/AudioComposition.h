#pragma once
// An editable soundtrack: tracks of segments on the 1/600 s grid. Every track
// runs from time 0; each of its segments either plays a range of a sound file
// or is empty (silence). All tracks sound together; the composition lasts as
// long as its longest track, trailing empty ranges included.
//
// Plain values: a player or an export takes its own copy, so the composition
// can be rebuilt while an older copy still plays. Not thread-safe; build it on
// one thread.

#include "platform/media/AudioAsset.h"
#include "platform/media/MediaTime.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

namespace tessaly {

struct AudioSegment {
  MediaTimeRange target;   // where it plays in the composition
  QString sourcePath;      // the file; empty for an empty range
  MediaTime sourceStart;   // where in the file's sound it starts

  bool isEmpty() const { return sourcePath.isEmpty(); }
  friend bool operator==(const AudioSegment&, const AudioSegment&) = default;
};

class AudioCompositionTrack {
 public:
  explicit AudioCompositionTrack(std::int32_t trackID) : id_(trackID) {}

  std::int32_t trackID() const { return id_; }
  // In time order, back to back from 0.
  const std::vector<AudioSegment>& segments() const { return segments_; }
  // The end of the last segment.
  MediaTime duration() const { return segments_.empty() ? MediaTime{} : segments_.back().target.end(); }

  // Inserts `sourceRange` of `asset` at `at`. Whatever lay at or after `at`
  // moves later by the range's length; a gap between the track's end and `at`
  // becomes an empty range. Fails, changing nothing, when the asset has no
  // sound, the range is empty or not inside the asset's sound, or `at` < 0;
  // `error`, when given, says why.
  bool insertTimeRange(const MediaTimeRange& sourceRange, const AudioAsset& asset, MediaTime at,
                       QString* error = nullptr);
  // Inserts silence over `range` the same way. Fails on an empty range or a
  // negative start.
  bool insertEmptyTimeRange(const MediaTimeRange& range);

 private:
  void insertSegment(AudioSegment seg);

  std::int32_t id_;
  std::vector<AudioSegment> segments_;
};

class AudioComposition {
 public:
  // Adds an empty track; track IDs count up from 1. The reference stays
  // valid while the composition lives (tracks are never removed).
  AudioCompositionTrack& addTrack();

  const std::deque<AudioCompositionTrack>& tracks() const { return tracks_; }
  AudioCompositionTrack* trackWithID(std::int32_t id);
  const AudioCompositionTrack* trackWithID(std::int32_t id) const;

  MediaTime duration() const;
  bool isEmpty() const { return duration().ticks <= 0; }

 private:
  std::deque<AudioCompositionTrack> tracks_;
};

}  // namespace tessaly
