/*
 * Builds the DVD menu's soundtrack as an AudioComposition plus per-song volume parameters. The two
 * mix entry points read the menu length and the song paths from the settings manager.
 * mixProjectAudio_Sub() then lays the songs end to end through addBackgroudMusic(), advancing
 * insertTime_, until the composition comes within kStopDistance of the length or a pass places
 * nothing. Silence is added when no song was placed. The preview player is built from the finished
 * composition and mix and kept under playerMutex_, so it can be stopped from another thread.
 */
#include "dvd/DVDMenuAudioMixerObject.h"

#include "encode/EncodeConstants.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"

#include <cmath>

namespace tessaly {

namespace {

// The mix is long enough once it is this close to the menu's length.
constexpr double kStopDistance = 0.8;

}  // namespace

DVDMenuAudioMixerObject::DVDMenuAudioMixerObject(AssetLoader loader, AudioOutput::Device device)
    : loader_(std::move(loader)), device_(device) {}

// Stops any preview, so the player does not outlive its mixer.
DVDMenuAudioMixerObject::~DVDMenuAudioMixerObject() { StopPlayingMixedAudio(); }

namespace {

void readSettings(double* length, QStringList* songs) {
  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  // Without a manager the length stays 0 and there are no songs, so the mix holds one track with
  // no sound.
  if (!manager) return;
  *length = manager->dvdMenuSlideTotalDuration();
  for (const auto& song : manager->dvdMenuBackgroundMusicArray())
    if (song) songs->append(song->strFilePath());
}

}  // namespace

void DVDMenuAudioMixerObject::mixProjectAudio() {
  double length = 0.0;
  QStringList songs;
  readSettings(&length, &songs);
  bMixForPlaying_ = false;
  mixProjectAudio_Sub(length, songs);
}

void DVDMenuAudioMixerObject::mixProjectAudioForPlaying() {
  double length = 0.0;
  QStringList songs;
  readSettings(&length, &songs);
  bMixForPlaying_ = true;
  mixProjectAudio_Sub(length, songs);
}

void DVDMenuAudioMixerObject::mixProjectAudio_Sub(double length, const QStringList& songs) {
  // All state is reset, so a mix can be repeated on the same object.
  insertTime_ = 0.0;
  allAudioParams_.clear();
  composition_ = AudioComposition();
  length_ = length;

  bool placed = false;
  bool reached = false;
  while (!songs.isEmpty() && !reached) {
    const double passStart = insertTime_;
    for (const QString& song : songs) {
      // The call comes first so it always runs; one placed song anywhere is enough.
      placed = addBackgroudMusic(song) || placed;
      // E.g. length 30 with songs of 10.6 s: they start at 0, 10 and 20, the third is clipped to
      // 10 s and ends at 30, so the loop stops.
      if (std::abs(composition_.duration().seconds() - length_) < kStopDistance) {
        reached = true;
        break;
      }
    }
    // A preview makes one pass only.
    if (bMixForPlaying_) break;
    // A pass that placed nothing (no song has readable sound) would be
    // followed by the same pass for ever.
    if (insertTime_ == passStart) break;
  }
  if (!placed) addSilence(length_);
}

bool DVDMenuAudioMixerObject::addBackgroudMusic(const QString& path) {
  const AudioAsset asset = loader_(path);
  // The track is added before the sound check, so a file without sound still leaves an empty
  // track.
  auto& track = composition_.addTrack();
  if (!asset.hasAudio()) return false;
  const MediaTimeRange whole = asset.timeRange();
  double d = whole.duration.seconds();
  // Clipped to the length, e.g. length 30, insertTime_ 25 and a 10 s song gives d = 5.
  if (insertTime_ + d > length_) d = length_ - insertTime_;
  // At or past the length nothing is placed, and the unchanged insertTime_ ends the pass loop.
  if (d <= 0.0) return false;
  const MediaTimeRange range{whole.start, MediaTime::fromSeconds(d)};
  if (!track.insertTimeRange(range, asset, MediaTime::fromSeconds(insertTime_))) return false;
  allAudioParams_.push_back(NSAudioMixerObject::songVolumeParameters(track.trackID(), insertTime_, d));
  // Whole seconds only: the next song starts inside this one's fade-out.
  insertTime_ += double(range.duration.ticks / MediaTime::kTimeScale);
  return true;
}

void DVDMenuAudioMixerObject::addSilence(double length) {
  const QString path = Bundle::main().pathForResource(QString::fromLatin1(encode::kSilenceResourceName),
                                                      QString::fromLatin1(encode::kSilenceResourceType),
                                                      QString::fromLatin1(encode::kSoundsFolder));
  const AudioAsset asset = loader_(path);
  auto& track = composition_.addTrack();
  if (asset.hasAudio()) {
    MediaTimeRange range = asset.timeRange();
    if (insertTime_ + range.duration.seconds() > length) range.duration = MediaTime::fromSeconds(length - insertTime_);
    if (range.duration.ticks > 0 && track.insertTimeRange(range, asset, MediaTime::fromSeconds(insertTime_)))
      insertTime_ += double(range.duration.ticks / MediaTime::kTimeScale);
  }
  // Empty time up to the menu's length, so the soundtrack lasts as long as
  // the menu show.
  const MediaTime end = MediaTime::fromSeconds(length);
  const MediaTime from = track.duration();
  // Empty time runs from the track's end up to the length; nothing is added when the track already
  // reaches it.
  if (end.ticks > from.ticks) track.insertEmptyTimeRange({from, MediaTime{end.ticks - from.ticks}});
}

void DVDMenuAudioMixerObject::PlayMixedAudioFrom(double start) {
  std::lock_guard lock(playerMutex_);
  // The old player is dropped before the new one is made.
  player_.reset();
  auto player = std::make_unique<AudioPlayer>(composition_, audioMix(), device_);
  player->setActionAtItemEnd(AudioPlayer::ActionAtItemEnd::None);
  AudioPlayer* raw = player.get();
  // Runs on the output's thread while the player lives.
  player->setEndHandler([raw] { raw->seek(0.0); });
  player->seek(NSAudioMixerObject::wrappedStartTime(start, player->duration()));
  player->play();
  player_ = std::move(player);
}

void DVDMenuAudioMixerObject::StopPlayingMixedAudio() {
  std::unique_ptr<AudioPlayer> old;
  {
    std::lock_guard lock(playerMutex_);
    // The player is taken out under the lock, paused outside it and destroyed as old leaves scope.
    old = std::move(player_);
  }
  if (old) old->pause();
}

void DVDMenuAudioMixerObject::seekToBegin() {
  std::lock_guard lock(playerMutex_);
  // Does nothing when no preview plays.
  if (player_) player_->seek(0.0);
}

}  // namespace tessaly
