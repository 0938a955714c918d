/*
 * Drives a waveform overview from a WVPlayer. Setting a player starts a timer that moves the
 * playhead about 30 times a second, and it also reads the current item's sound. Reading runs on a
 * pool thread through an asset sample provider and a monoizer, and a generation counter lets only
 * the newest read reach the view. Clicks and keys become seeks and rate changes on the player.
 * Painting adds either a prompt or the playhead line over the inherited waveform.
 */
#include "controls/waveform/WVAudioPreviewView.h"

#include "controls/ControlsConstants.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace tessaly {

namespace {
// Integer division gives 33 ms, so the playhead is refreshed roughly 30 times a second while a
// player is set.
constexpr int kTimeObserverMs = 1000 / 30;
constexpr double kKeySeekSeconds = 3.0;
}  // namespace

WVAudioPreviewView::WVAudioPreviewView(QWidget* parent)
    : WVMonoWaveformView(parent), timeObserver_(new QTimer(this)) {
  playheadColor_ = QColor::fromRgbF(0.2f, 0.78f, 0.35f, 1);
  setFocusPolicy(Qt::StrongFocus);
  timeObserver_->setTimerType(Qt::PreciseTimer);
  timeObserver_->setInterval(kTimeObserverMs);
  // The timer polls the player rather than being told of changes. Each tick repaints only the old
  // and new playhead bands.
  connect(timeObserver_, &QTimer::timeout, this, [this] {
    if (player_) setPlayheadPosition(player_->currentTime());
  });
}

WVAudioPreviewView::~WVAudioPreviewView() { cancelReading(); }

void WVAudioPreviewView::setPlayer(WVPlayer* player) {
  if (player == player_) return;
  timeObserver_->stop();
  // Drops the currentItemChanged link to the previous player before switching, so item changes in
  // an old player no longer trigger reads here.
  disconnect(itemConnection_);
  player_ = player;
  if (!player_) return;
  itemConnection_ = connect(player_, &WVPlayer::currentItemChanged, this, [this] { readFirstAudioTrackOfPlayer(); });
  timeObserver_->start();
  readFirstAudioTrackOfPlayer();
}

void WVAudioPreviewView::setPlayheadColor(const QColor& color) {
  playheadColor_ = color;
  update();
}

void WVAudioPreviewView::setReadingOverview(bool reading) {
  if (reading == readingOverview_) return;
  readingOverview_ = reading;
  emit isReadingOverviewChanged(reading);
}

void WVAudioPreviewView::cancelReading() {
  if (reading_) reading_->cancel();
  reading_.reset();
}

void WVAudioPreviewView::readFirstAudioTrackOfPlayer() {
  cancelReading();
  // The generation is bumped before anything else, which makes any read still in flight stale,
  // even when this call returns early for an item without audio.
  const quint64 generation = ++readGeneration_;
  const AudioAsset asset = player_ ? player_->currentItem() : AudioAsset();
  if (!asset.hasAudio()) {
    assetUnplayable_ = true;
    setReadingOverview(false);
    setWaveform(nullptr, 0);
    return;
  }
  assetUnplayable_ = false;
  assetDuration_ = asset.info().duration;
  setWaveform(nullptr, 0);
  setReadingOverview(true);
  update();

  // The sound is decoded and reduced on a pool thread; only the finished
  // points come back to this view, on the main thread, and only while the
  // view lives and still wants this item.
  auto source = std::make_shared<JHAVAssetSampleDataProvider>(asset, 0, WVSampleDataProvider::TimeRange{});
  reading_ = source;
  QPointer<WVAudioPreviewView> self(this);
  Dispatch::asyncGlobal([self, source, generation] {
    auto mono = std::make_shared<WVSampleDataMonoizer>(source);
    WVWaveformData data = waveformFromProvider(*mono);
    Dispatch::asyncMain([self, mono, generation, data = std::move(data)]() mutable {
      // A destroyed view or a newer read (a later generation) drops this result, and the decoded
      // data is discarded.
      if (!self || self->readGeneration_ != generation) return;
      self->reading_.reset();
      self->setWaveformData(std::move(data), mono);
      self->setReadingOverview(false);
      self->update();
    });
  });
}

QRectF WVAudioPreviewView::playheadBand(quint64 position) const {
  return QRectF(sampleToXPoint(position) - 10, 0, 20, height());
}

void WVAudioPreviewView::setPlayheadPosition(double seconds) {
  // Both the old and the new band are repainted, so the previous line is erased.
  update(playheadBand(playheadPosition_).toAlignedRect());
  playheadPosition_ = wvPlayheadPosition(seconds, assetDuration_, sampleLength());
  update(playheadBand(playheadPosition_).toAlignedRect());
}

void WVAudioPreviewView::seekPlayerToXPoint(double x) {
  if (!player_ || !sampleDataProvider()) return;
  const quint64 sample = xPointToSample(x);
  if (sample >= sampleLength()) return;
  // The overview spans the whole sound, so a point's time is its share of
  // the duration (the same mapping the playhead uses, inverted).
  player_->seekToTime(wvSeekTime(sample, sampleLength(), assetDuration_));
}

bool WVAudioPreviewView::performKeyEquivalent(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress || !player_) return false;
  const bool command = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Space:
      // Any non-zero rate counts as playing, so Space pauses then; otherwise it starts at rate 1.
      player_->setRate(player_->rate() != 0 ? 0.0 : 1.0);
      return true;
    case Qt::Key_Left:
      if (!command) return false;
      // Clamped at 0: at 1.5 s, Ctrl-Left seeks to 0 rather than to -1.5 s. Ctrl-Right has no
      // upper clamp here.
      player_->seekToTime(std::max(0.0, player_->currentTime() - kKeySeekSeconds));
      return true;
    case Qt::Key_Right:
      if (!command) return false;
      player_->seekToTime(player_->currentTime() + kKeySeekSeconds);
      return true;
    default:
      return false;
  }
}

void WVAudioPreviewView::keyPressEvent(QKeyEvent* event) {
  if (!performKeyEquivalent(event)) WVMonoWaveformView::keyPressEvent(event);
}

void WVAudioPreviewView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) seekPlayerToXPoint(event->position().x());
  WVMonoWaveformView::mousePressEvent(event);
}

void WVAudioPreviewView::drawPrompt(QPainter& painter, const QString& text) {
  QFont font = this->font();
  font.setPixelSize(18);
  painter.setFont(font);
  painter.setPen(QColor(Qt::lightGray));
  // An 18-pixel band centred vertically and grown by 5 on each side: in a 100-pixel-high view it
  // spans y 36 to 64.
  const QRectF band = QRectF(0, (height() - 18) / 2.0, width(), 18).adjusted(-5, -5, 5, 5);
  painter.drawText(band, Qt::AlignCenter, text);
}

void WVAudioPreviewView::paintEvent(QPaintEvent* event) {
  WVMonoWaveformView::paintEvent(event);
  QPainter painter(this);
  if (assetUnplayable_) {
    drawPrompt(painter, localized(kAudioNotAvailableFromAsset));
  } else if (readingOverview_) {
    drawPrompt(painter, localized(kReadingOverview));
  } else if (playheadPosition_ != 0) {
    const double x = sampleToXPoint(playheadPosition_);
    painter.setPen(QPen(playheadColor_, 1));
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
  }
}

}  // namespace tessaly
