#pragma once
// A sound file as a source for an audio composition: its path and what its
// header says (whether it has sound, how long it lasts).

#include "platform/media/AudioFileReader.h"
#include "platform/media/MediaProbeRoute.h"
#include "platform/media/MediaTime.h"

#include <QString>

namespace tessaly {

class AudioAsset {
 public:
  AudioAsset() = default;
  // An asset whose properties the caller already knows (a cached measurement,
  // or a test that lays out a mix without any files).
  AudioAsset(QString path, AudioFileInfo info) : path_(std::move(path)), info_(std::move(info)) {}

  // Reads the file's header (MediaProbeRoute::probeSound); an unreadable file or
  // one without sound gives an asset whose hasAudio() is false.
  static AudioAsset load(const QString& path) { return AudioAsset(path, MediaProbeRoute::probeSound(path)); }

  const QString& path() const { return path_; }
  const AudioFileInfo& info() const { return info_; }
  bool hasAudio() const { return info_.hasAudio; }

  // The range of its sound on the composition grid: from 0, lasting its
  // duration rounded to the nearest 1/600 s (empty without sound).
  MediaTimeRange timeRange() const {
    return {MediaTime{}, hasAudio() ? MediaTime::fromSeconds(info_.duration) : MediaTime{}};
  }

 private:
  QString path_;
  AudioFileInfo info_;
};

}  // namespace tessaly
