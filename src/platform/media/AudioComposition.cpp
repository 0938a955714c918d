/*
 * Builds soundtrack tracks by inserting a file range or a silence at a time. Each insert splits
 * the segment under the insertion point, moves what follows later by the inserted length, and
 * joins neighbouring silences, so segments stay back to back from 0. The composition gives out
 * tracks by IDs that are their positions counted from 1.
 */
#include "platform/media/AudioComposition.h"

#include <algorithm>

namespace tessaly {

bool AudioCompositionTrack::insertTimeRange(const MediaTimeRange& sourceRange, const AudioAsset& asset,
                                            MediaTime at, QString* error) {
  auto fail = [error](const char* why) {
    if (error) *error = QString::fromUtf8(why);
    return false;
  };
  if (!asset.hasAudio()) return fail("The file has no sound.");
  if (sourceRange.isEmpty()) return fail("The range is empty.");
  if (at.ticks < 0) return fail("The insertion time lies before the start.");
  const MediaTimeRange whole = asset.timeRange();
  // Both ends are checked against the asset's duration as rounded to the 1/600 s grid.
  if (sourceRange.start < whole.start || sourceRange.end() > whole.end())
    return fail("The range lies outside the file's sound.");
  // The segment plays from `at` for exactly the source range's length.
  insertSegment({{at, sourceRange.duration}, asset.path(), sourceRange.start});
  return true;
}

bool AudioCompositionTrack::insertEmptyTimeRange(const MediaTimeRange& range) {
  if (range.isEmpty() || range.start.ticks < 0) return false;
  insertSegment({range, QString(), MediaTime{}});
  return true;
}

void AudioCompositionTrack::insertSegment(AudioSegment seg) {
  const MediaTime at = seg.target.start;
  const MediaTime end = duration();
  // At or past the end nothing moves; for example, with a track ending at 600 ticks and `at` 900,
  // a 300-tick silence from 600 fills the gap.
  if (at >= end) {
    if (at > end) segments_.push_back({{end, at - end}, QString(), MediaTime{}});
    segments_.push_back(std::move(seg));
  } else {
    // Split the segment that holds `at`, then push everything from `at` on.
    auto it = std::find_if(segments_.begin(), segments_.end(),
                           [at](const AudioSegment& s) { return s.target.end() > at; });
    // Example: a segment over 0..600 reading its file from 100, split at 200, becomes 0..200 from
    // 100 and 200..600 from 300; a silence's tail keeps source start 0.
    if (it->target.start < at) {
      AudioSegment tail = *it;
      const MediaTime cut = at - it->target.start;
      it->target.duration = cut;
      tail.target = {at, tail.target.duration - cut};
      if (!tail.isEmpty()) tail.sourceStart = tail.sourceStart + cut;
      it = segments_.insert(it + 1, std::move(tail));
    }
    // Everything from the split point on moves later, and the new segment then goes in before it.
    for (auto later = it; later != segments_.end(); ++later)
      later->target.start = later->target.start + seg.target.duration;
    segments_.insert(it, std::move(seg));
  }
  // Neighbouring silences are one silence.
  std::vector<AudioSegment> merged;
  merged.reserve(segments_.size());
  // This also rejoins a silence split around a silence inserted into it.
  for (auto& s : segments_) {
    if (!merged.empty() && merged.back().isEmpty() && s.isEmpty())
      merged.back().target.duration = merged.back().target.duration + s.target.duration;
    else
      merged.push_back(std::move(s));
  }
  segments_ = std::move(merged);
}

AudioCompositionTrack& AudioComposition::addTrack() {
  // The ID is the track's position plus 1; emplace_back on a deque keeps earlier references valid.
  tracks_.emplace_back(static_cast<std::int32_t>(tracks_.size() + 1));
  return tracks_.back();
}

AudioCompositionTrack* AudioComposition::trackWithID(std::int32_t id) {
  // Because IDs match positions, lookup is an index; IDs below 1 or past the last track give null.
  return id >= 1 && std::size_t(id) <= tracks_.size() ? &tracks_[std::size_t(id - 1)] : nullptr;
}

const AudioCompositionTrack* AudioComposition::trackWithID(std::int32_t id) const {
  return id >= 1 && std::size_t(id) <= tracks_.size() ? &tracks_[std::size_t(id - 1)] : nullptr;
}

MediaTime AudioComposition::duration() const {
  MediaTime longest;
  // With no tracks this stays zero, so isEmpty() holds.
  for (const auto& t : tracks_) longest = std::max(longest, t.duration());
  return longest;
}

}  // namespace tessaly
