#include "encode/MusicDirector.h"

#include "model/SlideshowProject.h"
#include "platform/Dispatch.h"
#include "platform/media/SoundStreamRoute.h"

#include <QFileInfo>

#include <cmath>

namespace tessaly {

namespace {

// The open project. From the main thread it may be opened or created on
// first use; other threads take what is open.
std::shared_ptr<SlideshowProject> openProject() {
  return Dispatch::isMainThread() ? SlideshowProject::mainProject() : SlideshowProject::currentProject();
}

}  // namespace

MusicDirector::MusicDirector(AudioOutput::Device device) : device_(device) {
  // The window's show is set up: the helpers that read its songs are started
  // now rather than when Play is pressed (a second or more on a loaded machine).
  SoundStreamRoute::prepare();
}

MusicDirector::~MusicDirector() {
  alive_.reset();
  audioPlayer_.reset();
}

bool MusicDirector::playFromLocation(double seconds) {
  const auto project = openProject();
  if (!project) return true;
  // Dropping the old mixer silences it before the new one is built.
  if (project->audioMixer()) project->setAudioMixer(nullptr);
  // Each file is probed once, not at every Play: a probe waits for a helper
  // of the pool, which the slide loader keeps busy as the show starts.
  auto mixer = std::make_shared<NSAudioMixerObject>(
      [assets = assets_](const QString& path) { return assets->load(path); }, device_);
  {
    std::lock_guard lock(handlerMutex_);
    if (noOutputHandler_) mixer->setNoOutputHandler(noOutputHandler_);
  }
  project->setAudioMixer(mixer);
  // Keeps helpers started ahead for the songs of the next Play (a start that
  // failed earlier is tried again).
  SoundStreamRoute::prepare();
  mixer->mixProjectAudioForPlaying();
  mixer->PlayMixedAudioFrom(seconds);
  return true;
}

void MusicDirector::stop() {
  const auto project = SlideshowProject::currentProject();
  if (!project) return;
  if (auto mixer = project->audioMixer()) mixer->StopPlayingMixedAudio();
}

void MusicDirector::setNoOutputHandler(AudioOutput::NoDeviceHandler handler) {
  std::lock_guard lock(handlerMutex_);
  noOutputHandler_ = std::move(handler);
}

QList<MusicItemPtr> MusicDirector::musicArray() const {
  const auto project = openProject();
  return project ? project->musicArray() : QList<MusicItemPtr>{};
}

double MusicDirector::totalDurationFromArray(const QList<MusicItemPtr>& songs) {
  double total = 0.0;
  for (const MusicItemPtr& song : songs)
    if (song) total += song->duration();
  return total;
}

// ---- The earlier per-song player ------------------------------------------

bool MusicDirector::findSongLocation(const std::vector<double>& durations, double location, int* index,
                                     double* offset) {
  *index = 0;
  *offset = 0.3;
  if (durations.empty() || !std::isfinite(location)) return false;
  auto length = [](double d) { return std::isfinite(d) && d > 0.0 ? d : 0.0; };
  double total = 0.0;
  for (double d : durations) total += length(d);
  double sum = 0.0, previousPass = -2.0;
  for (;;) {
    // Whole passes that end before the location change nothing but the sum.
    if (total >= 0.1 && location - sum > 2 * total) sum += std::floor((location - sum) / total - 1.0) * total;
    for (std::size_t i = 0; i < durations.size(); ++i) {
      const double end = sum + length(durations[i]);
      if (end > location) {
        *index = int(i);
        *offset = location - sum;
        return true;
      }
      sum = end;
    }
    // A list that adds (almost) nothing per pass would never get there.
    if (std::abs(sum - previousPass) < 0.1) return false;
    previousPass = sum;
  }
}

bool MusicDirector::findSongLocation(double location, int* index, double* offset) const {
  std::vector<double> durations;
  for (const MusicItemPtr& song : musicArray()) durations.push_back(song ? song->duration() : 0.0);
  return findSongLocation(durations, location, index, offset);
}

bool MusicDirector::playFromLocation_old(double seconds) {
  if (musicArray().isEmpty()) return false;
  currentPlayMusicItem_.reset();
  int index = 0;
  double offset = 0.0;
  if (!findSongLocation(seconds, &index, &offset)) return false;
  return playFromSongIndex(index, offset);
}

bool MusicDirector::playFromSongIndex(int index, double startLoc) {
  const QList<MusicItemPtr> songs = musicArray();
  if (songs.isEmpty()) return false;
  audioPlayer_.reset();
  index = ((index % int(songs.size())) + int(songs.size())) % int(songs.size());
  const MusicItemPtr item = songs[index];
  if (!item) return false;
  currentSongPlayingIndex_ = index;
  currentPlayMusicItem_ = item;
  const QString path = item->strFilePath();
  if (path.isEmpty() || !QFileInfo::exists(path)) return false;

  const AudioAsset song = AudioAsset::load(path);
  AudioComposition composition;
  composition.addTrack().insertTimeRange(song.timeRange(), song, MediaTime{});
  auto player = std::make_unique<AudioPlayer>(std::move(composition), AudioMix{}, device_);
  // The end arrives on the output's thread; the next song is started from
  // the main queue, where this player may be dropped safely.
  std::weak_ptr<int> alive = alive_;
  player->setEndHandler([this, alive] {
    Dispatch::asyncMain([this, alive] {
      if (alive.lock()) next();
    });
  });
  player->seek(startLoc);
  player->play();
  audioPlayer_ = std::move(player);
  return true;
}

void MusicDirector::next() {
  const qsizetype count = musicArray().size();
  if (count == 0) return;
  currentSongPlayingIndex_ = int((currentSongPlayingIndex_ + 1) % count);
  playFromSongIndex(currentSongPlayingIndex_, 0.0);
}

void MusicDirector::stop_old() {
  currentSongPlayingIndex_ = 0;
  currentSongPlayingTime_ = 0.0;
  totalSongPlayingTime_ = 0.0;
  bCmdPlayRequest_ = false;
  bStartPlayingForRequest_ = false;
  audioPlayer_.reset();
}

}  // namespace tessaly
