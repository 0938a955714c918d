#pragma once
// The project's whole soundtrack as one audio composition with the volume
// settings of its tracks, and its preview playback.
//
// Tracks, in order: the background songs (or, when there are none or none of
// them has readable sound, one second of silence padded to the show's
// length), the audio layers, the slide sounds
// and Quartz Composer sounds, and, for export only, the sound of video-clip
// slides (in preview a clip slide plays its own sound). Every piece gets its
// own track. Only background songs get volume settings: a fade in from 0 and
// out to 0 around a peak of 0.9, each min(d / 2 - 0.1, 3) s long for a piece
// of d seconds (no fade below 0.2 s). Every other track plays at full level.
//
// Users make a new mixer for every play and every export, install it as the
// project's audio mixer, then ask it to mix. The preview music player and the
// director reach it through the project; the movie and DVD encoders export
// composition() with audioMix() to the temporary M4A file.
//
// Threads: a mix is built on the thread of the user that asks for it (the
// display-link thread, the main thread or an encoder thread), one user per
// mixer. PlayMixedAudioFrom(), StopPlayingMixedAudio() and seekToBegin() may
// come from different threads; they are serialised.

#include "model/MainObjectServices.h"
#include "platform/media/AudioComposition.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioPlayer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

class MusicItem;
class SlideshowProject;

// What the mixer takes from the project, gathered in one place.
struct ProjectAudioSources {
  struct Layer {
    QString path;           // the item's file
    float startPosition = 0.0f;  // seconds into the show
  };
  struct Slide {
    int itemType = 1;       // 1 photo, 2 Quartz Composer, 3 video clip
    QString soundFile;      // full path of the slide's recorded sound, or empty
    QString videoFile;      // full path of the clip (or Quartz movie), or empty
    float startTime = 0.0f;       // where the slide starts, seconds
    float audioStartTime = 0.0f;  // where a clip's own sound starts, seconds
  };

  double showLength = 0.0;     // the show's total duration, seconds
  bool songLoop = true;        // songs repeat to fill the show (export)
  bool encoding = false;       // an export is running
  QStringList songs;           // background songs' files, in play order
  std::vector<Layer> audioLayers;
  std::vector<Slide> slides;

  // Reads them from `project`: its show length, song loop and export flag,
  // its songs' and audio layers' files, and per slide its kind, recorded
  // sound, movie and the two start times. Call where the project's lists
  // may be read (they do not change while a show plays or exports).
  static ProjectAudioSources fromProject(const SlideshowProject& project);
};

class NSAudioMixerObject : public ProjectAudioMixer {
 public:
  // Opens a file as a source (reads its header). Tests pass their own to lay
  // out a mix without any files.
  using AssetLoader = std::function<AudioAsset(const QString& path)>;

  static constexpr float kSongPeakVolume = 0.9f;

  explicit NSAudioMixerObject(AssetLoader loader = &AudioAsset::load,
                              AudioOutput::Device device = AudioOutput::Device::Automatic);
  ~NSAudioMixerObject() override;
  NSAudioMixerObject(const NSAudioMixerObject&) = delete;
  NSAudioMixerObject& operator=(const NSAudioMixerObject&) = delete;

  // ---- Mixing -------------------------------------------------------------
  // The open project's soundtrack for export (movie and DVD encoders) and
  // for preview (the preview music player). Nothing to mix without an open
  // project: the composition is then empty.
  void mixProjectAudio();
  void mixProjectAudioForPlaying();
  void mixProjectAudio_Sub();

  // The same from sources gathered elsewhere.
  // For export: songs repeat (when the project's song loop is on) until they
  // reach the show's length.
  void mixProjectAudio(const ProjectAudioSources& sources);
  // For preview: each song of the list at most once (the player repeats the
  // whole mix).
  void mixProjectAudioForPlaying(const ProjectAudioSources& sources);
  // Builds the composition and the parameters afresh with the current
  // bMixForPlaying().
  void mixProjectAudio_Sub(const ProjectAudioSources& sources);

  // Appends one background song at insertTime(), clipped to the show, with
  // its fades. False when the file has no sound (an empty track stays) or
  // the insertion fails.
  bool addBackgroudMusic(const QString& path);
  // Adds an audio-layer item at its start rounded to whole seconds; no
  // clipping, full level.
  bool addAudioLayerMusic(const QString& path, float startPosition);
  bool addAudioLayerMusic(const MusicItem& item);
  // Adds the whole sound of a file at `seconds`; no clipping, full level.
  // An empty path adds nothing.
  bool AddSlideItemMusic(const QString& path, float seconds);

  // The fades of one background-song piece of `duration` s that starts at
  // `start` s on track `trackID` (shared with the DVD menu's soundtrack).
  static AudioMixInputParameters songVolumeParameters(std::int32_t trackID, double start, double duration);

  const AudioComposition& composition() const { return composition_; }
  // One entry per background-song track.
  const std::vector<AudioMixInputParameters>& allAudioParams() const { return allAudioParams_; }
  // The audio mix an export or a player is given: allAudioParams().
  AudioMix audioMix() const { return AudioMix{allAudioParams_}; }
  bool bMixForPlaying() const { return bMixForPlaying_; }
  void setBMixForPlaying(bool v) { bMixForPlaying_ = v; }
  // Where the next background piece goes, seconds.
  double insertTime() const { return insertTime_; }

  // ---- Preview playback ---------------------------------------------------
  void PlayMixedAudio() { PlayMixedAudioFrom(0.0); }
  // Plays the mix from `start` seconds; a start past the end wraps round
  // (130 s into a 100 s mix plays from 30 s). At the end the mix starts over
  // until stopped. An older player is dropped first.
  void PlayMixedAudioFrom(double start);
  // Stops and drops the player at once; nothing when none.
  void StopPlayingMixedAudio() override;
  // Moves the playing mix back to its start (a looping show wrapped round).
  void seekToBegin() override;
  // Whether a player exists, and where it is (seconds; 0 without one).
  bool isPlaying() const;
  double playerCurrentTime() const;
  // Runs once when the current player hands its first sound to the output
  // (for measuring start-up); set before PlayMixedAudioFrom().
  void setFirstSoundHandler(std::function<void()> handler);
  // Runs once per player whose sound device cannot be opened or fails, on
  // the output's thread (AudioPlayer::setNoOutputHandler); set before
  // PlayMixedAudioFrom().
  void setNoOutputHandler(AudioOutput::NoDeviceHandler handler);

  // The start a play request of `start` seconds gets in a mix of `length`
  // seconds: `start` less the length as often as it exceeds it; 0 for a mix
  // of no length.
  static double wrappedStartTime(double start, double length);

 private:
  void addSilence();
  void itemDidFinishPlaying(AudioPlayer* player);

  AssetLoader loader_;
  AudioOutput::Device device_;
  ProjectAudioSources sources_;  // of the mix being built
  double insertTime_ = 0.0;
  bool bMixForPlaying_ = false;
  AudioComposition composition_;
  std::vector<AudioMixInputParameters> allAudioParams_;

  mutable std::mutex playerMutex_;
  std::unique_ptr<AudioPlayer> player_;
  std::function<void()> firstSoundHandler_;
  AudioOutput::NoDeviceHandler noOutputHandler_;
};

}  // namespace tessaly
