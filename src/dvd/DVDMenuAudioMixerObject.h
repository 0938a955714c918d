#pragma once
// The soundtrack of the DVD menu's motion stream: the menu songs of the
// DVD-menu settings, one after another and repeated until the menu show's
// length is filled, each piece with a fade in from 0 and out to 0 around a
// level of 0.9 (min(d / 2 - 0.1, 3) s for a piece of d seconds). Each piece
// starts at the previous one's start plus its length cut to whole seconds,
// so the next song begins inside the previous one's fade-out. Without menu
// songs (or when none has readable sound) one second of the "silence1s"
// sound stands there, followed by empty time up to the menu's length.
//
// The stream encoder makes a new one for each menu stream, keeps it as the
// settings manager's dvdMenuAudioMixer while the export runs and exports
// composition() with audioMix(). Used by one thread at a time; the preview
// player may be stopped from another.

#include "encode/NSAudioMixerObject.h"
#include "platform/media/AudioComposition.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioPlayer.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

class DVDMenuAudioMixerObject {
 public:
  using AssetLoader = NSAudioMixerObject::AssetLoader;

  explicit DVDMenuAudioMixerObject(AssetLoader loader = &AudioAsset::load,
                                   AudioOutput::Device device = AudioOutput::Device::Automatic);
  ~DVDMenuAudioMixerObject();
  DVDMenuAudioMixerObject(const DVDMenuAudioMixerObject&) = delete;
  DVDMenuAudioMixerObject& operator=(const DVDMenuAudioMixerObject&) = delete;

  // The menu's soundtrack from the DVD-menu settings: for export (songs
  // repeated to the menu's length) and for a preview (each song once).
  void mixProjectAudio();
  void mixProjectAudioForPlaying();
  // The same for a menu of `length` seconds and these song files.
  void mixProjectAudio_Sub(double length, const QStringList& songs);

  // Appends one song at insertTime(), clipped to the menu's length, with its
  // fades. False when the file has no sound or cannot be inserted.
  bool addBackgroudMusic(const QString& path);

  const AudioComposition& composition() const { return composition_; }
  const std::vector<AudioMixInputParameters>& allAudioParams() const { return allAudioParams_; }
  AudioMix audioMix() const { return AudioMix{allAudioParams_}; }
  double insertTime() const { return insertTime_; }
  bool bMixForPlaying() const { return bMixForPlaying_; }

  // ---- Preview playback ----
  void PlayMixedAudio() { PlayMixedAudioFrom(0.0); }
  // Plays from `start` seconds (less the mix's length as often as it
  // exceeds it); at the end the mix goes back to its start and stops there.
  void PlayMixedAudioFrom(double start);
  void StopPlayingMixedAudio();
  void seekToBegin();

 private:
  void addSilence(double length);

  AssetLoader loader_;
  AudioOutput::Device device_;
  double length_ = 0.0;
  double insertTime_ = 0.0;
  bool bMixForPlaying_ = false;
  AudioComposition composition_;
  std::vector<AudioMixInputParameters> allAudioParams_;

  std::mutex playerMutex_;
  std::unique_ptr<AudioPlayer> player_;
};

}  // namespace tessaly
