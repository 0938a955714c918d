#include "views/dialogs/VideoPlaybackViewController.h"

#include "platform/Bundle.h"
#include "views/ViewsConstants.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <cmath>

namespace tessaly {

namespace {

constexpr int kTimeObserverMs = 100;  // the time slider follows every 0.1 s
constexpr double kRateStep = 2.0;

}  // namespace

PlayerView::PlayerView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setMinimumSize(320, 180);
}

void VideoPlaybackViewController::chooseMediaBackend() {
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

VideoPlaybackViewController::VideoPlaybackViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(views::kNibVideoPlaybackViewController);
  playerView_ = new PlayerView(this);
  auto* stack = new QVBoxLayout(playerView_);
  stack->setContentsMargins(0, 0, 0, 0);
  loadingSpinner_ = new QProgressBar(playerView_);
  loadingSpinner_->setRange(0, 0);  // busy
  loadingSpinner_->setTextVisible(false);
  loadingSpinner_->setMaximumWidth(160);
  loadingSpinner_->hide();
  unplayableLabel_ = new QLabel(localized(views::kTextMovieUnplayable), playerView_);
  noVideoLabel_ = new QLabel(localized(views::kTextMovieNoVideo), playerView_);
  for (QLabel* label : {unplayableLabel_, noVideoLabel_}) {
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white;");
    label->hide();
  }
  stack->addWidget(loadingSpinner_, 0, Qt::AlignCenter);
  stack->addWidget(unplayableLabel_);
  stack->addWidget(noVideoLabel_);

  rewindButton_ = new QPushButton(tr("<<"), this);
  playPauseButton_ = new QPushButton(localized(views::kTextPlay), this);
  fastForwardButton_ = new QPushButton(tr(">>"), this);
  timeSlider_ = new QSlider(Qt::Horizontal, this);
  volumeSlider_ = new QSlider(Qt::Horizontal, this);
  volumeSlider_->setRange(0, 100);
  volumeSlider_->setValue(100);
  volumeSlider_->setMaximumWidth(100);
  connect(playPauseButton_, &QPushButton::clicked, this, [this] { playPauseToggle(); });
  connect(fastForwardButton_, &QPushButton::clicked, this, [this] { fastForward(); });
  connect(rewindButton_, &QPushButton::clicked, this, [this] { rewind(); });
  connect(timeSlider_, &QSlider::sliderMoved, this, [this](int ms) { setCurrentTime(ms / 1000.0); });
  connect(volumeSlider_, &QSlider::valueChanged, this, [this](int v) { setVolume(static_cast<float>(v) / 100.0f); });
  setButtonsEnabled(false);

  auto* controls = new QHBoxLayout;
  controls->addWidget(rewindButton_);
  controls->addWidget(playPauseButton_);
  controls->addWidget(fastForwardButton_);
  controls->addWidget(timeSlider_, 1);
  controls->addWidget(volumeSlider_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(playerView_, 1);
  layout->addLayout(controls);

  timeObserverToken_ = new QTimer(this);
  timeObserverToken_->setInterval(kTimeObserverMs);
  connect(timeObserverToken_, &QTimer::timeout, this, [this] { timeObserver(); });
  rewindTimer_ = new QTimer(this);
  rewindTimer_->setInterval(kTimeObserverMs);
  connect(rewindTimer_, &QTimer::timeout, this, [this] { rewindStep(); });
}

VideoPlaybackViewController::~VideoPlaybackViewController() { stopPlaying(); }

void VideoPlaybackViewController::setButtonsEnabled(bool enabled) {
  for (QPushButton* button : {playPauseButton_, fastForwardButton_, rewindButton_}) button->setEnabled(enabled);
}

void VideoPlaybackViewController::loadVideoFromURL(const QUrl& url) {
  stopPlaying();
  ready_ = false;
  judged_ = false;
  unplayableLabel_->hide();
  noVideoLabel_->hide();
  loadingSpinner_->show();
  setButtonsEnabled(false);

  player_ = new QMediaPlayer(this);
  // Without an output device the movie plays silently rather than failing.
  if (!QMediaDevices::audioOutputs().isEmpty()) {
    audioOutput_ = new QAudioOutput(player_);
    audioOutput_->setVolume(volume_);
    player_->setAudioOutput(audioOutput_);
  }
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    switch (status) {
      case QMediaPlayer::LoadedMedia:
      case QMediaPlayer::BufferedMedia:
        if (!judged_) setUpPlayback();
        break;
      case QMediaPlayer::InvalidMedia:
        stopLoadingAnimationAndHandleError();
        break;
      case QMediaPlayer::EndOfMedia:
        // The player stops at the end, as a rate of 0.
        rewindTimer_->stop();
        rate_ = 0.0;
        playPauseButton_->setText(localized(views::kTextPlay));
        emit rateChanged(rate_);
        break;
      default:
        break;
    }
  });
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
    if (error != QMediaPlayer::NoError) stopLoadingAnimationAndHandleError();
  });
  player_->setSource(url);
}

void VideoPlaybackViewController::setUpPlayback() {
  judged_ = true;
  ready_ = true;
  if (player_->hasVideo()) {
    playerLayer_ = new QVideoWidget(playerView_);
    playerLayer_->hide();  // shown with its first picture
    playerView_->layout()->addWidget(playerLayer_);
    player_->setVideoOutput(playerLayer_);
    connect(playerLayer_->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      if (!frame.isValid() || !playerLayer_ || playerLayer_->isVisible()) return;
      loadingSpinner_->hide();
      playerLayer_->show();
    });
  } else {
    loadingSpinner_->hide();
    noVideoLabel_->show();
  }
  setButtonsEnabled(true);
  timeObserverToken_->start();
  emit loadingFinished(true);
}

void VideoPlaybackViewController::stopLoadingAnimationAndHandleError() {
  loadingSpinner_->hide();
  setButtonsEnabled(false);
  rewindTimer_->stop();
  if (!judged_) {
    judged_ = true;
    unplayableLabel_->show();
    emit loadingFinished(false);
  }
  ready_ = false;
}

void VideoPlaybackViewController::setRate(double rate) {
  if (!player_) return;
  rate_ = rate;
  if (rate > 0) {
    rewindTimer_->stop();
    player_->setPlaybackRate(rate);
    player_->play();
  } else {
    player_->pause();
    if (rate < 0)
      rewindTimer_->start();
    else
      rewindTimer_->stop();
  }
  playPauseButton_->setText(localized(rate == 1.0 ? views::kTextPause : views::kTextPlay));
  emit rateChanged(rate_);
}

void VideoPlaybackViewController::rewindStep() {
  if (!player_) return;
  const qint64 back = static_cast<qint64>(std::llround(-rate_ * kTimeObserverMs));
  const qint64 position = player_->position() - back;
  if (position <= 0) {
    player_->setPosition(0);
    setRate(0.0);  // rewinding stops at the start
  } else {
    player_->setPosition(position);
  }
}

void VideoPlaybackViewController::playPauseToggle() {
  if (!player_) return;
  if (rate_ == 1.0) {
    setRate(0.0);
    return;
  }
  const bool atEnd = player_->mediaStatus() == QMediaPlayer::EndOfMedia ||
                     (player_->duration() > 0 && player_->position() >= player_->duration());
  if (atEnd) player_->setPosition(0);
  setRate(1.0);
}

double VideoPlaybackViewController::fastForwardRate(double rate) {
  return rate < kRateStep ? kRateStep : rate + kRateStep;
}

double VideoPlaybackViewController::rewindRate(double rate) {
  return rate > -kRateStep ? -kRateStep : rate - kRateStep;
}

void VideoPlaybackViewController::fastForward() { setRate(fastForwardRate(rate_)); }
void VideoPlaybackViewController::rewind() { setRate(rewindRate(rate_)); }

double VideoPlaybackViewController::duration() const {
  return ready_ && player_ ? static_cast<double>(player_->duration()) / 1000.0 : 0.0;
}

double VideoPlaybackViewController::currentTime() const {
  return player_ ? static_cast<double>(player_->position()) / 1000.0 : 0.0;
}

void VideoPlaybackViewController::setCurrentTime(double seconds) {
  if (player_) player_->setPosition(std::llround(seconds) * 1000);
}

float VideoPlaybackViewController::volume() const { return volume_; }

void VideoPlaybackViewController::setVolume(float volume) {
  volume_ = volume;
  if (audioOutput_) audioOutput_->setVolume(volume);
}

void VideoPlaybackViewController::timeObserver() {
  if (!player_) return;
  const QSignalBlocker quiet(timeSlider_);
  timeSlider_->setRange(0, static_cast<int>(player_->duration()));
  timeSlider_->setValue(static_cast<int>(player_->position()));
}

void VideoPlaybackViewController::stopPlaying() {
  timeObserverToken_->stop();
  rewindTimer_->stop();
  if (player_) {
    player_->pause();
    player_->disconnect(this);
    delete player_;  // its audio output goes with it
    player_ = nullptr;
    audioOutput_ = nullptr;
  }
  delete playerLayer_;
  playerLayer_ = nullptr;
  rate_ = 0.0;
  ready_ = false;
}

}  // namespace tessaly
