#pragma once
// The waveform strip of one song: a rounded panel with a play/pause button,
// the song's waveform (the played part in another colour) and a status line
// with title, state and times. A click in the waveform seeks; the button
// plays and pauses the song on a player of its own, apart from the show's
// preview. A double click, a Control-click or a right click anywhere posts
// "NSNOTIFY_SHOW_MUSIC_LIST"; "NSNOTIFY_STOP_PLAYING_MUSIC" pauses it.
// When the song's sound can go nowhere (no sound device, or it fails), the
// strip stops, says Paused and tells why in an alert, once for that Play;
// the next Play tries the device again.
//
// The main window controller makes one strip per background song (500 x 30
// points) and opens the song's file in it. Main thread.

#include "views/timeline/WaveSampleProvider.h"
#include "views/timeline/WaveformStripMath.h"

#include "platform/NotificationCenter.h"

#include <QColor>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>

class QProgressBar;

namespace tessaly {

class AudioPlayer;

class WaveFormViewOSX : public QWidget, public WaveSampleProviderDelegate {
  Q_OBJECT
 public:
  explicit WaveFormViewOSX(QWidget* parent = nullptr);
  WaveFormViewOSX(const QRect& frame, QWidget* parent);
  ~WaveFormViewOSX() override;

  // Opens a song (a local file URL or path): drops the old player and
  // waveform, shows the spinner and starts decoding. `title` names the song
  // when its file's tags do not (a project's copy has a made-up file name);
  // without one the file's name does.
  void openAudioURL(const QUrl& url, const QString& title = QString());
  void openAudioURL(const QString& path, const QString& title = QString()) {
    openAudioURL(QUrl::fromLocalFile(path), title);
  }

  // The play button: pauses a playing song, plays a paused one, makes the
  // player first when there is none.
  void pauseAudio();
  // Makes the player once the song has loaded.
  void startAudio();

  void setInfoString(const QString& text);
  void setTimeString(const QString& text);
  QString infoString() const { return infoString_; }
  QString timeString() const { return timeString_; }
  // Takes the display values; the waveform is their outline.
  void setSampleData(const std::vector<float>& values);
  int sampleLength() const { return static_cast<int>(sampleData_.size()); }
  const QList<QPointF>& sampleData() const { return sampleData_; }
  float playProgress() const { return playProgress_; }
  bool hasPlayer() const { return player_ != nullptr; }
  bool isPlaying() const;
  // The player's position in seconds (0 without a player).
  double currentTime() const;
  bool isSpinnerShown() const;
  WaveSampleProvider* provider() const { return wsp_.get(); }

  // Layout in this view's own coordinates (y down).
  QRectF playRect() const;
  QRectF progressRect() const;
  QRectF waveRect() const;
  QRectF statusRect() const;

  // WaveSampleProviderDelegate
  void statusUpdated(WaveSampleProvider* provider) override;
  void sampleProcessed(WaveSampleProvider* provider) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void initView();
  void StopPlayingNotify();
  // The player numbered `player` found no sound output: see the top.
  void noSoundOutput(quint64 player, const QString& reason);
  void tick();
  QRectF toView(const QRectF& upRect) const;
  WaveformStripMath::Layout upLayout() const;

  QProgressBar* progress_ = nullptr;
  QList<QPointF> sampleData_;
  std::unique_ptr<WaveSampleProvider> wsp_;
  std::unique_ptr<AudioPlayer> player_;
  quint64 playerNumber_ = 0;  // raised for every player made
  QTimer timeObserver_;
  float playProgress_ = 0.0f;
  QString infoString_;
  QString timeString_;
  ObserverGuard stopObserver_;

  const QColor green_{143, 196, 72};
  const QColor gray_{64, 63, 65};
  const QColor lightgray_{75, 75, 75};
  const QColor darkgray_{47, 47, 48};
  const QColor white_{255, 255, 255};
  const QColor marker_{242, 147, 0};
  const QColor greenWave_{218, 218, 218};
};

}  // namespace tessaly
