#pragma once
// Plays a composition with its volume settings from any time, through an
// AudioOutput (the sound device, or the silent null output where there is
// none).
//
// The player holds its own copy of the composition. seek(), play(), pause()
// and the accessors may be called from any thread; the handlers run on the
// output's thread and may call seek(), play() and pause(), but must not
// destroy the player. The destructor stops the sound at once.

#include "platform/media/AudioComposition.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioOutput.h"

#include <functional>
#include <memory>

namespace tessaly {

class AudioPlayer {
 public:
  // What happens when playback reaches the end: Pause stops there; None
  // keeps the player playing (silence) so that the end handler can seek and
  // carry on without a gap.
  enum class ActionAtItemEnd { Pause, None };

  explicit AudioPlayer(AudioComposition composition, AudioMix mix = {},
                       AudioOutput::Device device = AudioOutput::Device::Automatic);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Length of the composition, seconds.
  double duration() const;
  // Where playback is (the next sound handed to the device), seconds.
  double currentTime() const;

  // Moves to `seconds` (clamped to 0..duration); playing goes on from there.
  void seek(double seconds);
  void play();
  void pause();
  bool isPlaying() const;

  void setActionAtItemEnd(ActionAtItemEnd action);
  // Runs once each time playback reaches the end of a composition that is
  // not empty.
  void setEndHandler(std::function<void()> handler);
  // Runs once, when the first frames of the composition reach the output.
  void setFirstSoundHandler(std::function<void()> handler);

  // True once it is known that the sound goes nowhere (no sound device).
  bool isNullOutput() const;
  // Runs once, on the output's thread, when the sound device cannot be
  // opened or fails (AudioOutput::setNoDeviceHandler): the player goes on,
  // silent. Set before the first play().
  void setNoOutputHandler(AudioOutput::NoDeviceHandler handler);

 private:
  struct Impl;
  std::shared_ptr<Impl> d;
};

}  // namespace tessaly
