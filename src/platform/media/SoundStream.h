#pragma once
// A sound file's samples read one block after another: the player's and the
// soundtrack export's renderer, the movie export's soundtrack reader and the
// waveforms read through this, wherever the decoding runs (SoundStreamRoute:
// in this process, or in a bounded helper process of the stream's own). Same
// contracts as the matching AudioFileReader members.
//
// Threads: one thread at a time, as AudioFileReader.

#include "platform/media/AudioFileReader.h"

#include <QString>

#include <cstdint>

namespace tessaly {

class SoundStream {
 public:
  virtual ~SoundStream() = default;

  virtual const AudioFileInfo& info() const = 0;
  virtual AudioReadFormat format() const = 0;
  virtual bool seek(double seconds) = 0;
  virtual std::int64_t read(float* out, std::int64_t frames) = 0;
  virtual QString errorString() const = 0;
  // True once the reading was stopped from outside the file's decoder (its
  // helper passed a bound, crashed or stopped answering): read() returns 0
  // from then on and errorString() names the file and why. A file whose own
  // data fails part-way ends early without this.
  virtual bool readingStopped() const { return false; }
};

}  // namespace tessaly
