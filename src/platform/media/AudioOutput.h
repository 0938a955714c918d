#pragma once
// The sound card, seen as a consumer of 44,100 Hz stereo float: it asks its
// source for frames whenever it wants more, on a thread of its own.
//
// Sound goes through Qt Multimedia's QAudioSink. Where no sound server runs
// (no output device, or the device fails to open or dies later) the output
// becomes a silent null output that still takes frames at the real-time rate,
// so a player keeps its pace and position without any sound; its no-device
// handler says why, so the person can be told.
//
// start(), suspend(), resume() and the destructor may be called from any
// thread except the output's own (so never from inside the source). The
// destructor stops the output and waits for its thread; after it returns the
// source is never called again.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaly {

class AudioOutput {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;

  // Writes up to `frames` interleaved stereo frames to `out` and returns how
  // many it wrote; the output fills the rest with silence. Runs on the
  // output's thread.
  using Source = std::function<std::int64_t(float* out, std::int64_t frames)>;

  enum class Device {
    Automatic,  // the default sound device, else the null output
    Null,       // always the null output
  };

  explicit AudioOutput(Source source, Device device = Device::Automatic);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Starts taking frames. A second call does nothing.
  void start();
  // Stops taking frames (the device plays out what it holds); resume() goes on.
  void suspend();
  void resume();

  // True once it is known that sound goes nowhere.
  bool isNullOutput() const;

  // Runs once, on the output's thread, when an Automatic output finds that
  // its sound goes nowhere: there is no sound device, the device cannot be
  // opened, or it fails while playing. `reason` says which, in words; the
  // null output goes on from there. Never for an output made Null, or made
  // null by setNullOutputForced. Set before start().
  using NoDeviceHandler = std::function<void(const QString& reason)>;
  void setNoDeviceHandler(NoDeviceHandler handler);

  // Process-wide: makes every Automatic output a null one (tests, benchmarks).
  static void setNullOutputForced(bool forced);
  // Process-wide: every Automatic output started from now on finds no sound
  // device, as on a machine without one (tests of that case).
  static void setNoDeviceForTesting(bool none);
  // Process-wide: the null output's clock in seconds, for tests that drive
  // it; an empty function restores the steady clock. Set while no null
  // output runs.
  static void setNullClockForTesting(std::function<double()> seconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tessaly
