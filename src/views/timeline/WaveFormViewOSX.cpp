/*
 * Implements the waveform strip widget. Its layout is computed in y-up coordinates by
 * WaveformStripMath and flipped into the widget's y-down coordinates for drawing and hit tests.
 * openAudioURL drops the old player and hands the file to a WaveSampleProvider. The provider calls
 * back statusUpdated while it reads and sampleProcessed once loaded; that sets the waveform and
 * builds the player through startAudio. A 100 ms timer polls the player for the time text and the
 * played fraction. playerNumber_ ties each queued no-output report to the player that raised it.
 */
#include "views/timeline/WaveFormViewOSX.h"

#include "platform/Bundle.h"
#include "platform/media/AudioPlayer.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/DialogPrompts.h"
#include "views/timeline/TimelineGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

#include <cmath>

namespace tessaly {

using namespace WaveformStripMath;

namespace {

const QColor kTextGreen(52, 199, 89);

// Insets the rectangle by half the line width so the stroke stays inside it: a 500 x 30 rect with
// a 2-point line is traced at (1,1) with size 498 x 28.
void drawRoundRect(QPainter& p, const QRectF& rect, const QColor& fill, const QColor& stroke, double radius,
                   double lineWidth) {
  const QRectF inset = rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
  if (std::isnan(inset.width())) return;
  QPainterPath path;
  path.addRoundedRect(inset, radius, radius);
  p.fillPath(path, fill);
  p.strokePath(path, QPen(stroke, lineWidth));
}

}  // namespace

WaveFormViewOSX::WaveFormViewOSX(QWidget* parent) : QWidget(parent) { initView(); }

WaveFormViewOSX::WaveFormViewOSX(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setGeometry(frame);
  initView();
}

// Stops polling and pauses the player before the player and the provider are freed, so the song
// stops with the strip.
WaveFormViewOSX::~WaveFormViewOSX() {
  timeObserver_.stop();
  if (player_) player_->pause();
  player_.reset();
  wsp_.reset();
}

void WaveFormViewOSX::initView() {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  infoString_ = localized(views::kWaveNoAudio);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 0);  // busy: no known end
  progress_->setTextVisible(false);
  progress_->hide();
  // Placed from the current size here; resizeEvent places it again whenever the size changes.
  progress_->setGeometry(progressRect().toRect());
  timeObserver_.setInterval(100);
  connect(&timeObserver_, &QTimer::timeout, this, &WaveFormViewOSX::tick);
  // The guard keeps the registration for the strip's life. invokeMethod with AutoConnection calls
  // at once when the post comes on the strip's own thread, and queues the call otherwise.
  stopObserver_ = ObserverGuard(NotificationCenter::defaultCenter(),
                                NotificationCenter::defaultCenter().addObserver(
                                    views::kNotifyStopPlayingMusic, [this](const Notification&) {
                                      QMetaObject::invokeMethod(this, [this] { StopPlayingNotify(); },
                                                                Qt::AutoConnection);
                                    }));
}

// Every part rectangle comes from this one y-up layout; toView flips it against the strip height.
WaveformStripMath::Layout WaveFormViewOSX::upLayout() const { return WaveformStripMath::layout(width(), height()); }

QRectF WaveFormViewOSX::toView(const QRectF& upRect) const { return TimelineGeometry::flipRect(upRect, height()); }

QRectF WaveFormViewOSX::playRect() const { return toView(upLayout().playRect); }
QRectF WaveFormViewOSX::progressRect() const { return toView(upLayout().progressRect); }
QRectF WaveFormViewOSX::waveRect() const { return toView(upLayout().waveRect); }
QRectF WaveFormViewOSX::statusRect() const { return toView(upLayout().statusRect); }

bool WaveFormViewOSX::isPlaying() const { return player_ && player_->isPlaying(); }

double WaveFormViewOSX::currentTime() const { return player_ ? player_->currentTime() : 0.0; }

// The spinner is the busy progress bar, so its visibility is the answer.
bool WaveFormViewOSX::isSpinnerShown() const { return !progress_->isHidden(); }

// ---- Opening a song -------------------------------------------------------------------

void WaveFormViewOSX::openAudioURL(const QUrl& url, const QString& title) {
  // The old song must stop and its waveform go before the new read starts. Clearing sampleData_
  // makes paintEvent drop the glyph and the outline until new samples come.
  timeObserver_.stop();
  if (player_) player_->pause();
  player_.reset();
  playProgress_ = 0;
  sampleData_.clear();
  update();
  progress_->show();
  // Only a local file URL gives the provider a path; any other URL passes an empty string.
  // Assigning the new provider frees the previous one.
  wsp_ = std::make_unique<WaveSampleProvider>(url.isLocalFile() ? url.toLocalFile() : QString(), nullptr, title);
  // The delegate is set before createSampleData, so no status callback is missed.
  wsp_->setDelegate(this);
  // The new song shows that it is being read, and none of the last one's
  // time, until its samples arrive.
  setInfoString(wsp_->statusMessage());
  setTimeString(QString());
  wsp_->createSampleData();
}

void WaveFormViewOSX::statusUpdated(WaveSampleProvider* provider) {
  setInfoString(provider->statusMessage());
  // A song that cannot be read will not load: the spinner stops with the
  // message rather than turning for ever.
  if (provider->status() == WaveSampleProvider::kFailed) progress_->hide();
}

void WaveFormViewOSX::sampleProcessed(WaveSampleProvider* provider) {
  // Callbacks from a provider that has not finished loading are ignored. On load the player is
  // built at once but not played, so the button only has to call play.
  if (provider->status() != WaveSampleProvider::kLoaded) return;
  setSampleData(provider->dataForResolution(kResolution));
  setInfoString(localized(views::kWavePaused));
  setTimeString(lengthText(provider->minute(), provider->sec()));
  startAudio();
}

void WaveFormViewOSX::setSampleData(const std::vector<float>& values) {
  // setSampleData also hides the spinner, which ends the busy state started by openAudioURL.
  sampleData_ = wavePoints(values);
  progress_->hide();
  update();
}

void WaveFormViewOSX::setInfoString(const QString& text) {
  const QString title = wsp_ ? wsp_->title() : QString();
  // The song's title, when known, follows the state in parentheses: "Paused" with title "Song"
  // shows "Paused (Song)".
  infoString_ = title.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, title);
  update();
}

void WaveFormViewOSX::setTimeString(const QString& text) {
  timeString_ = text;
  update();
}

// ---- Playback -------------------------------------------------------------------------

void WaveFormViewOSX::startAudio() {
  if (!wsp_ || wsp_->status() != WaveSampleProvider::kLoaded) return;
  // The facts the waveform's reading found: no probe on the window's thread.
  const AudioAsset asset(wsp_->audioPath(), wsp_->soundInfo());
  AudioComposition composition;
  // One track holds the whole asset from time zero. When the insertion fails, the strip keeps no
  // player.
  if (!composition.addTrack().insertTimeRange(asset.timeRange(), asset, MediaTime{})) return;
  player_ = std::make_unique<AudioPlayer>(std::move(composition));
  // Told on the output's thread, while the player (and so this strip) lives.
  player_->setNoOutputHandler([this, number = ++playerNumber_](const QString& reason) {
    QMetaObject::invokeMethod(this, [this, number, reason] { noSoundOutput(number, reason); }, Qt::QueuedConnection);
  });
  timeObserver_.start();
}

void WaveFormViewOSX::noSoundOutput(quint64 player, const QString& reason) {
  if (!player_ || player != playerNumber_) return;  // that player has gone since
  // Nothing can be heard: the strip does not claim to play.
  player_.reset();
  playProgress_ = 0;
  setInfoString(localized(views::kWavePaused));
  // Last: the alert runs events, in which this strip may go.
  DialogPrompts::alert(window(), localized(views::kTextNoSoundOutput), reason, {localized(views::kTextOK)});
}

// Runs every 100 ms while the timer is on. Nothing changes at position 0, so a stopped player
// keeps the length text set on load. For duration 200 s and position 50 s, progress is 0.25.
void WaveFormViewOSX::tick() {
  if (!player_) return;
  const double duration = player_->duration();
  const double position = player_->currentTime();
  if (position > 0) {
    setTimeString(playTimeText(duration, position));
    // A zero duration gives no progress rather than a division by zero.
    playProgress_ = duration > 0 ? static_cast<float>(position / duration) : 0.0f;
    update();
  }
}

void WaveFormViewOSX::pauseAudio() {
  if (player_ && player_->isPlaying()) {
    player_->pause();
    setInfoString(localized(views::kWavePaused));
    return;
  }
  // With no player, for example after a no-output report reset it, Play builds a new one first and
  // so tries the device again.
  if (!player_) startAudio();
  if (player_) player_->play();
  setInfoString(localized(views::kWavePlaying));
}

// Reacts only to a playing song; a paused strip is left as it is.
void WaveFormViewOSX::StopPlayingNotify() {
  if (player_ && player_->isPlaying()) {
    player_->pause();
    setInfoString(localized(views::kWavePaused));
  }
}

// ---- Mouse ----------------------------------------------------------------------------

void WaveFormViewOSX::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Control-click is the context click of the original desktop; here the
  // right button is too.
  if ((event->modifiers() & Qt::ControlModifier) || event->button() == Qt::RightButton) {
    NotificationCenter::defaultCenter().post(views::kNotifyShowMusicList, QVariant(), {}, this);
    return;
  }
  // The click is flipped into y-up coordinates so it can be tested against the layout rectangles
  // directly.
  const QPointF up = TimelineGeometry::flipPoint(event->position(), height());
  const Layout parts = upLayout();
  if (TimelineGeometry::pointInRect(up, parts.playRect)) {
    pauseAudio();
    return;
  }
  // A click 100 points into a 400-point active area gives 0.25, so the player seeks to a quarter
  // of the duration. The width test keeps the division defined.
  const QRectF area = activeWaveArea(parts.waveRect);
  if (player_ && TimelineGeometry::pointInRect(up, area) && area.width() > 0) {
    const double fraction = (up.x() - area.x()) / area.width();
    player_->seek(fraction * player_->duration());
  }
}

void WaveFormViewOSX::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  NotificationCenter::defaultCenter().post(views::kNotifyShowMusicList, QVariant(), {}, this);
}

void WaveFormViewOSX::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  progress_->setGeometry(progressRect().toRect());
}

// ---- Drawing --------------------------------------------------------------------------

void WaveFormViewOSX::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Layout parts = upLayout();
  const double h = height();
  drawRoundRect(p, QRectF(rect()), gray_, green_, 8, 2);
  drawRoundRect(p, toView(parts.playRect), white_, darkgray_, 4, 2);
  drawRoundRect(p, toView(parts.waveRect), lightgray_, darkgray_, 4, 2);
  drawRoundRect(p, toView(parts.statusRect), lightgray_, darkgray_, 4, 2);

  // The glyph and the outline appear only once samples have loaded.
  if (!sampleData_.isEmpty()) {
    // Play or pause glyph in the button (document coordinates, y up).
    const QRectF b = parts.playRect;
    const double x = b.x(), y = b.y(), w = b.width(), bh = b.height();
    QPainterPath glyph;
    if (isPlaying()) {
      // The pause bars are each c - bar wide. For a 20-point button, bar is 4.4 and each bar is
      // 5.6 points wide.
      const double c = w / 2, bar = 0.22 * w;
      glyph.addRect(TimelineGeometry::flipRect(QRectF(x + 2 * bar / 3, bar + 2, c - bar, y + bh - 2 * bar), h));
      glyph.addRect(TimelineGeometry::flipRect(QRectF(x + c + bar / 3, bar + 2, c - bar, y + bh - 2 * bar), h));
    } else {
      // The triangle keeps a margin of 22% of the width, never less than 6 points.
      const double m = std::max(0.22 * w, 6.0);
      QPolygonF triangle({TimelineGeometry::flipPoint({x + m, y + m}, h),
                          TimelineGeometry::flipPoint({x + w - m, y + bh / 2}, h),
                          TimelineGeometry::flipPoint({x + m, y + bh - m}, h)});
      glyph.addPolygon(triangle);
      glyph.closeSubpath();
    }
    p.fillPath(glyph, green_);
    p.strokePath(glyph, QPen(darkgray_, 1));

    // The outline twice, mirrored about the strip's middle line. A strip too
    // low for a waveform (the 30-point strip) shows none.
    const QRectF wave = parts.waveRect;
    // A 10-point wave rect gives middle 5 and scaleY -1, so no outline is drawn.
    const double middle = std::floor(wave.height() * 0.5);
    const double scaleY = middle - 6;
    if (scaleY > 0) {
      // Spreads the points over the width less a 6-point margin on each side. sampleData_ is not
      // empty here, so the division is defined.
      const double scaleX = (wave.width() - 12) / sampleData_.size();
      QPainterPath path;
      // The first pass traces the upper outline and the second the mirrored lower one. moveTo at k
      // == 0 starts each pass as its own subpath.
      for (double sign : {1.0, -1.0}) {
        for (qsizetype k = 0; k < sampleData_.size(); ++k) {
          const QPointF up(wave.x() + 6 + sampleData_[k].x() * scaleX, wave.y() + middle + sign * sampleData_[k].y() * scaleY);
          const QPointF point = TimelineGeometry::flipPoint(up, h);
          if (k == 0) path.moveTo(point);
          else path.lineTo(point);
        }
      }
      p.strokePath(path, QPen(greenWave_, 1));
      if (playProgress_ > 0) {
        p.save();
        // The clip runs from the left margin over the played fraction of the inner width: at 0.25
        // with a 412-point wave, that is 100 points. The clipped part is refilled in the marker
        // colour.
        p.setClipRect(toView(QRectF(wave.x() + 6, wave.y(), playProgress_ * (wave.width() - 12), wave.height())));
        p.fillPath(path, marker_);
        p.strokePath(path, QPen(darkgray_, 1));
        p.restore();
      }
    }
  }

  // The smallest control font: the status line is 16 points high and the
  // time text has 60 points for "00:00/00:00".
  QFont font = p.font();
  font.setPixelSize(9);
  p.setFont(font);
  p.setPen(kTextGreen);
  const QRectF status = parts.statusRect;
  if (!infoString_.isEmpty()) {
    // The info text ends 65 points before the status line's right edge, leaving room for the time
    // text.
    const QRectF infoRect = toView(QRectF(status.x() + 4, status.y(), status.width() - 65, status.height()));
    p.save();
    p.setClipRect(infoRect);
    p.drawText(infoRect, Qt::AlignLeft | Qt::AlignVCenter, infoString_);
    p.restore();
  }
  if (!timeString_.isEmpty()) {
    // The time takes a 60-point box that ends 5 points inside the right edge. Its text is
    // right-aligned.
    const QRectF timeRect = toView(QRectF(status.x() + status.width() - 65, status.y(), 60, status.height()));
    p.save();
    p.setClipRect(timeRect);
    p.drawText(timeRect.adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter, timeString_);
    p.restore();
  }
}

}  // namespace tessaly
