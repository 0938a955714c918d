#pragma once
// Renders a composition with its volume settings to 44,100 Hz stereo float,
// a block at a time, from any position: the sound the player hears and the
// export encodes.
//
// Files are read through SoundStreamRoute. Each is opened on a thread of the
// renderer's own (SoundOpenAhead) about two seconds before its segment comes
// up, and from where playing starts after a seek, so the thread that renders
// does not wait while a file's decoder starts; files are closed when their
// segments end, so memory does not grow with the length of the mix. A file
// that cannot be read is silence, and so is the rest of a file whose reading
// was stopped from outside (readingStoppedError()). The sum of the tracks is
// limited to -1..1.
//
// Reading::Live (the player): each file is opened and read ahead on a thread
// of its own (SoundReadAhead) instead, from the first seek or render on, and
// render() never waits for one: a file whose samples are not there yet (still
// opening, its helper slow or stalled) is silent for those frames while the
// rest of the mix plays on, and is heard again in step with the mix. Only
// at a seek's frame, while none of the files playing there holds its first
// samples, render() gives silence without moving on, up to a second of it,
// so the start of the sound is not skipped while the readings start.
// Reading::Complete (an export) waits for every sample.
//
// One thread at a time (the player's output thread or the export's thread),
// except interrupt().

#include "platform/media/AudioComposition.h"
#include "platform/media/AudioMix.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace tessaly {

class AudioRenderer {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;

  enum class Reading { Complete, Live };

  AudioRenderer(AudioComposition composition, AudioMix mix = {}, Reading reading = Reading::Complete);
  ~AudioRenderer();
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  // The composition's length in sample frames and in seconds.
  std::int64_t lengthInFrames() const;
  double duration() const;

  // The next frame render() writes.
  std::int64_t position() const;
  // Moves to `frame` (clamped to 0..length).
  void seek(std::int64_t frame);
  void seekToTime(double seconds);

  // Writes up to `frames` frames (interleaved L, R) to `out` and advances
  // (Live, the silence before a seek's first sound does not advance).
  // Returns the number written: fewer only then and at the end, 0 once there.
  std::int64_t render(float* out, std::int64_t frames);

  // Why the first file whose reading was stopped from outside its decoder
  // (its helper crashed, stalled or passed a bound) stopped, naming it; empty
  // while none has. An export ends with this; the player plays on.
  QString readingStoppedError() const;

  // Live: whether the next render() of `frames` frames holds the samples of
  // every piece of the file at `path` playing in them (or that file has
  // nothing more to give). For callers that pace themselves on the readings
  // (tests, benchmarks); always true when reading Complete.
  bool holds(const QString& path, std::int64_t frames) const;

  // From any thread: ends every file's reading at once (their helpers are
  // ended, not waited for), so a render() waiting returns, and the renderer
  // gives silence from then on. For a player that closes, and an export
  // that is cancelled.
  void interrupt();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tessaly
