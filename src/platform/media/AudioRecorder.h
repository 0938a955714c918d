#pragma once
// Records sound from the default input device into a Core Audio Format file
// (".caf": 16-bit little-endian linear PCM, interleaved), with peak meters
// per channel.
//
// One recorder makes one recording: the file is made by the first record()
// (an existing file of that name is replaced) and completed by stop(), after
// which record() fails. Until then the file's
// sound chunk is open-ended, which readers take as "to the end of the file",
// so a recording cut short still plays. The device's own rate is written
// into the file; a mono device is recorded as two equal channels when two
// are asked for.
//
// Where there is no input device, prepareToRecord() and record() fail with a
// message saying so; nothing is written. Main thread only (captured sound
// arrives through the main event loop).

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace tessaly {

struct AudioRecordingSettings {
  int sampleRate = 44100;  // asked of the device; the file records what it gives
  int channels = 2;        // 1 or 2
};

class AudioRecorder {
 public:
  using Settings = AudioRecordingSettings;
  // Where sound comes from: the default input device; the caller, through
  // appendCapturedFrames() (tools, tests); or nowhere, as on a machine
  // without any input device (tests of that case).
  enum class Input { DefaultDevice, Fed, NoDevice };

  // Silence, as a peak power in decibels.
  static constexpr float kSilenceDecibels = -160.0f;

  explicit AudioRecorder(QString path, Settings settings = {}, Input input = Input::DefaultDevice);
  ~AudioRecorder();  // stops (completing the file)
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  QString path() const;
  // Checks that an input device exists. False with *error when not.
  bool prepareToRecord(QString* error = nullptr);
  // Starts capturing (the file is made on the first call). False with *error
  // when there is no input device, it cannot be opened, or the file cannot
  // be written. Recording again while recording does nothing and answers true.
  bool record(QString* error = nullptr);
  // Ends capturing and completes the file. Nothing when not recording.
  void stop();
  bool isRecording() const;
  // Called on the main thread when the device fails while recording (it was
  // unplugged, the sound server went away). The recording has then stopped
  // and its file is complete up to that point.
  void setFailureHandler(std::function<void(const QString& message)> handler);
  // Seconds of sound written so far.
  double currentTime() const;

  void setMeteringEnabled(bool enabled);
  bool isMeteringEnabled() const;
  // Takes the loudest sample of each channel since the previous update.
  void updateMeters();
  // Decibels relative to full scale of the last update: 0 at full scale,
  // kSilenceDecibels for silence; channel 0 left, 1 right.
  float peakPowerForChannel(int channel) const;

  // Hands frames to the recorder as the device does: interleaved 16-bit
  // samples of the file's channel count. Ignored while not recording.
  // With Input::Fed, record() opens no device and this is the only sound.
  void appendCapturedFrames(const std::int16_t* samples, std::int64_t frames);
  // The file's sample rate (the device's, once recording started).
  int fileSampleRate() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tessaly
