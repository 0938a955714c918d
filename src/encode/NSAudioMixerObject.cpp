#include "encode/NSAudioMixerObject.h"

#include "encode/EncodeConstants.h"
#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {
constexpr double kStopDistance = 0.8;  // songs stop once the mix is this close to the show's length
constexpr double kMaxFade = 3.0;
}  // namespace

ProjectAudioSources ProjectAudioSources::fromProject(const SlideshowProject& project) {
  ProjectAudioSources s;
  s.showLength = project.slideshowTotalDuration();
  s.songLoop = project.bBackgroundMusicLoopFlag();
  s.encoding = project.EncodingSlideshow();
  for (const MusicItemPtr& song : project.musicArray())
    if (song) s.songs << song->strFilePath();
  for (const MusicItemPtr& item : project.audioLayerArray())
    if (item) s.audioLayers.push_back({item->strFilePath(), item->fStartPosition()});
  const auto& slides = project.slideshowArray();
  for (qsizetype i = 0; i < slides.size(); ++i) {
    const SlideItemPtr& slide = slides[i];
    if (!slide) continue;
    s.slides.push_back({slide->itemType(), slide->strSoundFileName(), slide->soundMovieFilePath(),
                        project.getSlideStartTime(quint64(i)), project.getSlideAudioStartTime(quint64(i))});
  }
  return s;
}

NSAudioMixerObject::NSAudioMixerObject(AssetLoader loader, AudioOutput::Device device)
    : loader_(std::move(loader)), device_(device) {}

NSAudioMixerObject::~NSAudioMixerObject() { StopPlayingMixedAudio(); }

namespace {
ProjectAudioSources openProjectSources() {
  const auto project = SlideshowProject::currentProject();
  return project ? ProjectAudioSources::fromProject(*project) : ProjectAudioSources{};
}
}  // namespace

void NSAudioMixerObject::mixProjectAudio() {
  bMixForPlaying_ = false;
  mixProjectAudio_Sub();
}

void NSAudioMixerObject::mixProjectAudioForPlaying() {
  bMixForPlaying_ = true;
  mixProjectAudio_Sub();
}

void NSAudioMixerObject::mixProjectAudio_Sub() { mixProjectAudio_Sub(openProjectSources()); }

void NSAudioMixerObject::mixProjectAudio(const ProjectAudioSources& sources) {
  bMixForPlaying_ = false;
  mixProjectAudio_Sub(sources);
}

void NSAudioMixerObject::mixProjectAudioForPlaying(const ProjectAudioSources& sources) {
  bMixForPlaying_ = true;
  mixProjectAudio_Sub(sources);
}

void NSAudioMixerObject::mixProjectAudio_Sub(const ProjectAudioSources& sources) {
  sources_ = sources;
  const double L = sources_.showLength;
  insertTime_ = 0.0;
  allAudioParams_.clear();
  composition_ = AudioComposition{};

  bool songPlaced = false;
  if (!sources_.songs.isEmpty()) {
    for (;;) {
      const double passStart = insertTime_;
      bool reached = false;
      for (const QString& song : sources_.songs) {
        songPlaced = addBackgroudMusic(song) || songPlaced;
        if (std::abs(composition_.duration().seconds() - L) < kStopDistance) {
          reached = true;
          break;
        }
      }
      if (reached || !sources_.songLoop || bMixForPlaying_) break;
      // A pass that placed nothing (no song has readable sound) would be
      // followed by the same pass for ever, each adding empty tracks.
      if (insertTime_ == passStart) break;
    }
  }
  // A show without songs, or whose songs all failed, gets the silence, so
  // the soundtrack still lasts as long as the show.
  if (!songPlaced) addSilence();

  for (const auto& layer : sources_.audioLayers) addAudioLayerMusic(layer.path, layer.startPosition);

  for (const auto& slide : sources_.slides) {
    switch (slide.itemType) {
      case SlideItem::kItemTypePhoto:
        if (!slide.soundFile.isEmpty()) AddSlideItemMusic(slide.soundFile, slide.startTime);
        break;
      case SlideItem::kItemTypeQuartzComposer:
        if (!slide.videoFile.isEmpty()) AddSlideItemMusic(slide.videoFile, slide.startTime);
        break;
      case SlideItem::kItemTypeVideo:
        // In preview the clip slide plays its own sound.
        if (sources_.encoding && !slide.videoFile.isEmpty()) AddSlideItemMusic(slide.videoFile, slide.audioStartTime);
        break;
      default:
        break;
    }
  }
}

void NSAudioMixerObject::addSilence() {
  // One second of silence, clipped to the show, then empty time up to it.
  const double L = sources_.showLength;
  auto& track = composition_.addTrack();
  const QString path = Bundle::main().pathForResource(encode::kSilenceResourceName, encode::kSilenceResourceType,
                                                      encode::kSoundsFolder);
  const AudioAsset silence = loader_(path);
  if (silence.hasAudio()) {
    const double S = silence.timeRange().duration.seconds();
    const double piece = L < S + insertTime_ ? L - insertTime_ : S;
    const MediaTimeRange range{silence.timeRange().start, MediaTime::fromSeconds(piece)};
    if (track.insertTimeRange(range, silence, MediaTime::fromSeconds(insertTime_)))
      insertTime_ += range.duration.seconds();
  }
  // Without the resource the whole show is empty time.
  if (std::abs(insertTime_ - L) > 1.0 || (!silence.hasAudio() && L > insertTime_))
    track.insertEmptyTimeRange({MediaTime::fromSeconds(insertTime_), MediaTime::fromSeconds(L - insertTime_)});
}

AudioMixInputParameters NSAudioMixerObject::songVolumeParameters(std::int32_t trackID, double start,
                                                                 double duration) {
  // Pieces under 0.2 s would get a negative fade: they play at the peak
  // level throughout (each ramp becomes a step).
  const double fade = std::max(0.0, std::min(duration * 0.5 - 0.1, kMaxFade));
  AudioMixInputParameters params(trackID);
  params.setVolumeRamp(0.0f, kSongPeakVolume, {MediaTime::fromSeconds(start), MediaTime::fromSeconds(fade)});
  params.setVolumeRamp(kSongPeakVolume, 0.0f,
                       {MediaTime::fromSeconds(start + duration - fade), MediaTime::fromSeconds(fade)});
  return params;
}

bool NSAudioMixerObject::addBackgroudMusic(const QString& path) {
  const double L = sources_.showLength;
  const AudioAsset asset = loader_(path);
  auto& track = composition_.addTrack();  // before the file is looked at, as a placeholder
  if (!asset.hasAudio()) return false;
  const MediaTimeRange whole = asset.timeRange();
  const double S = whole.duration.seconds();
  const double piece = L < S + insertTime_ ? L - insertTime_ : S;
  const MediaTimeRange range{whole.start, MediaTime::fromSeconds(piece)};
  if (!track.insertTimeRange(range, asset, MediaTime::fromSeconds(insertTime_))) return false;

  const double d = range.duration.seconds();
  allAudioParams_.push_back(songVolumeParameters(track.trackID(), insertTime_, d));
  insertTime_ += d;

  if (!sources_.songLoop && L > insertTime_) {
    // The rest of the show plus half a second of empty time: the mix then
    // counts as long enough, so the list ends at the first song that falls
    // short of the show.
    const auto ticks = static_cast<std::int64_t>(std::trunc((L - insertTime_ + 0.5) * MediaTime::kTimeScale));
    track.insertEmptyTimeRange({MediaTime::fromSeconds(insertTime_), MediaTime{ticks}});
  }
  return true;
}

bool NSAudioMixerObject::addAudioLayerMusic(const QString& path, float startPosition) {
  const AudioAsset asset = loader_(path);
  auto& track = composition_.addTrack();
  return track.insertTimeRange(asset.timeRange(), asset, MediaTime::fromWholeSeconds(startPosition));
}

bool NSAudioMixerObject::addAudioLayerMusic(const MusicItem& item) {
  return addAudioLayerMusic(item.strFilePath(), item.fStartPosition());
}

bool NSAudioMixerObject::AddSlideItemMusic(const QString& path, float seconds) {
  if (path.isEmpty()) return false;
  const AudioAsset asset = loader_(path);
  auto& track = composition_.addTrack();
  if (!asset.hasAudio()) return false;
  return track.insertTimeRange(asset.timeRange(), asset, MediaTime::fromSeconds(seconds));
}

double NSAudioMixerObject::wrappedStartTime(double start, double length) {
  if (!std::isfinite(start) || start < 0.0) return 0.0;
  if (!(length > 0.0)) return 0.0;
  if (start <= length) return start;
  // Subtracting the length while the start exceeds it, in one step.
  const double r = std::fmod(start, length);
  return r == 0.0 ? length : r;
}

void NSAudioMixerObject::PlayMixedAudioFrom(double start) {
  std::lock_guard lock(playerMutex_);
  player_.reset();
  auto player = std::make_unique<AudioPlayer>(composition_, audioMix(), device_);
  // At the end the player keeps playing and the mix starts over, so a
  // preview hears the songs and slide sounds again until it stops.
  player->setActionAtItemEnd(AudioPlayer::ActionAtItemEnd::None);
  AudioPlayer* raw = player.get();
  player->setEndHandler([this, raw] { itemDidFinishPlaying(raw); });
  if (firstSoundHandler_) player->setFirstSoundHandler(firstSoundHandler_);
  if (noOutputHandler_) player->setNoOutputHandler(noOutputHandler_);
  // The composition is ready at once: start where asked.
  player->seek(wrappedStartTime(start, player->duration()));
  player->play();
  player_ = std::move(player);
}

void NSAudioMixerObject::itemDidFinishPlaying(AudioPlayer* player) {
  // Runs on the output's thread while `player` is alive (dropping a player
  // waits for its output), so it must not take playerMutex_.
  player->seek(0.0);
}

void NSAudioMixerObject::StopPlayingMixedAudio() {
  std::unique_ptr<AudioPlayer> old;
  {
    std::lock_guard lock(playerMutex_);
    old = std::move(player_);
  }
  if (old) old->pause();
}

void NSAudioMixerObject::seekToBegin() {
  std::lock_guard lock(playerMutex_);
  if (player_) player_->seek(0.0);
}

bool NSAudioMixerObject::isPlaying() const {
  std::lock_guard lock(playerMutex_);
  return player_ && player_->isPlaying();
}

double NSAudioMixerObject::playerCurrentTime() const {
  std::lock_guard lock(playerMutex_);
  return player_ ? player_->currentTime() : 0.0;
}

void NSAudioMixerObject::setFirstSoundHandler(std::function<void()> handler) {
  std::lock_guard lock(playerMutex_);
  firstSoundHandler_ = std::move(handler);
}

void NSAudioMixerObject::setNoOutputHandler(AudioOutput::NoDeviceHandler handler) {
  std::lock_guard lock(playerMutex_);
  noOutputHandler_ = std::move(handler);
}

}  // namespace tessaly
