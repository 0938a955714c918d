/*
 * Plays one file by wrapping its whole time range in a single-track composition handed to the
 * media layer's player. When no player could be made, every control does nothing and the time
 * reads 0.
 */
#include "controls/waveform/WVPlayer.h"

#include "platform/media/AudioComposition.h"
#include "platform/media/AudioPlayer.h"

namespace tessaly {

WVFilePlayer::WVFilePlayer(QObject* parent) : WVPlayer(parent) {}

WVFilePlayer::~WVFilePlayer() = default;

bool WVFilePlayer::setCurrentItem(const QString& path) {
  // The old player is released first, so a failed open leaves nothing playing.
  player_.reset();
  item_ = path.isEmpty() ? AudioAsset() : AudioAsset::load(path);
  bool playable = false;
  if (item_.hasAudio()) {
    AudioComposition composition;
    if (composition.addTrack().insertTimeRange(item_.timeRange(), item_, MediaTime{})) {
      player_ = std::make_unique<AudioPlayer>(std::move(composition));
      playable = true;
    }
  }
  emit currentItemChanged();
  return playable;
}

// The rate is derived from isPlaying as 1 or 0, so a rate of 0.5 set earlier still reads as 1.
double WVFilePlayer::rate() const { return player_ && player_->isPlaying() ? 1.0 : 0.0; }

void WVFilePlayer::setRate(double rate) {
  if (!player_) return;
  if (rate != 0) {
    player_->play();
  } else {
    player_->pause();
  }
  emit rateChanged();
}

double WVFilePlayer::currentTime() const { return player_ ? player_->currentTime() : 0.0; }

void WVFilePlayer::seekToTime(double seconds) {
  if (player_) player_->seek(seconds);
}

}  // namespace tessaly
