#pragma once
// Plays the project's soundtrack beside the preview. The main window
// controller keeps one for its whole life and asks it to play from a show
// time (the director's start of music, or a move of the position slider) and
// to stop when the preview stops.
//
// Every play request mixes the whole project afresh (so edits between two
// plays are heard; each file is probed once, and again only once it changed)
// into a new NSAudioMixerObject, installs it as the
// project's audio mixer (which drops, and so silences, the previous one) and
// plays it from the requested time. The director holds no mix of its own.
//
// The class also keeps an earlier player that played the background songs
// one by one, each from its own file; no request of the application uses it.
//
// Threads: playFromLocation() may come from the display-link thread or the
// main thread, stop() from the main thread. The earlier path is main-thread
// only (its players move on to the next song through the main queue).

#include "encode/NSAudioMixerObject.h"
#include "model/MusicItem.h"
#include "platform/media/AudioAssetCache.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioPlayer.h"

#include <QList>

#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

class MusicDirector {
 public:
  explicit MusicDirector(AudioOutput::Device device = AudioOutput::Device::Automatic);
  ~MusicDirector();
  MusicDirector(const MusicDirector&) = delete;
  MusicDirector& operator=(const MusicDirector&) = delete;

  // Mixes the open project for preview and plays it from `seconds` (a time
  // past the mix's end wraps round). Always true.
  bool playFromLocation(double seconds);
  bool play() { return playFromLocation(0.0); }
  // Silences the project's audio mixer; the mixer stays installed.
  void stop();
  // Runs, on the output's thread, when the mix a play request started finds
  // that its sound goes nowhere (no sound device, or it cannot be opened or
  // fails), with the reason in words: once per request, while that mix
  // plays on in silence. Requests made afterwards take the new handler.
  // Any thread.
  void setNoOutputHandler(AudioOutput::NoDeviceHandler handler);

  // The open project's background songs, asked afresh at every use.
  QList<MusicItemPtr> musicArray() const;
  double totalDuration() const { return totalDurationFromArray(musicArray()); }
  // The sum of the songs' lengths; 0 for none.
  static double totalDurationFromArray(const QList<MusicItemPtr>& songs);

  bool bIsPlayingSlideshow() const { return bIsPlayingSlideshow_; }
  void setBIsPlayingSlideshow(bool v) { bIsPlayingSlideshow_ = v; }

  // ---- The earlier per-song player ----------------------------------------
  // Plays the song that the show time `seconds` falls in, from that point,
  // treating the list as repeating; false for an empty list or when no song
  // is found.
  bool playFromLocation_old(double seconds);
  // Where `location` falls in a list of songs of these lengths repeated
  // without end: the song's index and the offset into it. False when the
  // list is empty or lasts under 0.1 s.
  static bool findSongLocation(const std::vector<double>& durations, double location, int* index,
                               double* offset);
  bool findSongLocation(double location, int* index, double* offset) const;
  // Plays song `index` (modulo the list's length) from `startLoc` seconds;
  // false for an empty list or a song whose file is missing.
  bool playFromSongIndex(int index, double startLoc);
  // The next song of the list, from its start (the list plays round).
  void next();
  void stop_old();

  AudioPlayer* audioPlayer() const { return audioPlayer_.get(); }
  MusicItemPtr currentPlayMusicItem() const { return currentPlayMusicItem_; }
  int currentSongPlayingIndex() const { return currentSongPlayingIndex_; }

 private:
  AudioOutput::Device device_;
  bool bIsPlayingSlideshow_ = false;
  // The songs' and slide sounds' probes, kept from one Play to the next
  // (shared with the mixers, which may outlive the director).
  std::shared_ptr<AudioAssetCache> assets_ = std::make_shared<AudioAssetCache>();
  // Set from the main thread, read by requests from the display link's.
  std::mutex handlerMutex_;
  AudioOutput::NoDeviceHandler noOutputHandler_;

  std::unique_ptr<AudioPlayer> audioPlayer_;
  MusicItemPtr currentPlayMusicItem_;
  int currentSongPlayingIndex_ = 0;
  double currentSongPlayingTime_ = 0.0;
  double totalSongPlayingTime_ = 0.0;
  bool bCmdPlayRequest_ = false;
  bool bStartPlayingForRequest_ = false;
  // Queued "next song" calls check this before touching the director.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tessaly
