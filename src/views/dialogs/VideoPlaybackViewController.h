#pragma once
// The movie preview player of the main window (object name
// "VideoPlaybackViewController"): plays one movie file, usually the export
// just made, with play/pause, fast-forward, rewind, a time slider and a
// volume slider. A new movie means a new controller.
//
// Loading -> ready (buttons enabled; the picture shows once its first frame
// is ready), or unplayable (its label shown), or a file without pictures
// (its label shown, the sound still plays), or failed (buttons disabled).
//
// Rates follow the player: 0 paused, 1 playing, 2, 4, ... fast forward,
// -2, -4, ... rewind (stepped by the controller, as the media back-end plays
// forwards only). Sound goes to the default output device; where there is
// none the movie plays silently.
//
// Main thread only.

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QVideoWidget;

namespace tessaly {

// The black view the picture is shown in.
class PlayerView : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerView(QWidget* parent = nullptr);
};

class VideoPlaybackViewController : public QWidget {
  Q_OBJECT

 public:
  explicit VideoPlaybackViewController(QWidget* parent = nullptr);
  ~VideoPlaybackViewController() override;

  // Picks the FFmpeg media back-end (it reads every movie the application
  // writes) unless QT_MEDIA_BACKEND is set. Call before the application
  // object is made; later it may be too late.
  static void chooseMediaBackend();

  // Starts loading the movie; the spinner runs until it is ready or refused.
  void loadVideoFromURL(const QUrl& url);
  void playPauseToggle();
  void fastForward();
  void rewind();
  // Pauses, stops the time updates and lets the player and picture go.
  void stopPlaying();

  // Seconds; 0 until the movie is ready.
  double duration() const;
  double currentTime() const;
  // Seeks to whole seconds.
  void setCurrentTime(double seconds);
  float volume() const;
  void setVolume(float volume);
  double rate() const { return rate_; }

  // The main window's toolbar, shown while the player is (not owned).
  QWidget* toobarView() const { return toobarView_; }
  void setToobarView(QWidget* view) { toobarView_ = view; }

  // The next rate of the fast-forward and rewind buttons.
  static double fastForwardRate(double rate);
  static double rewindRate(double rate);

  PlayerView* playerView() const { return playerView_; }
  QVideoWidget* playerLayer() const { return playerLayer_; }
  QProgressBar* loadingSpinner() const { return loadingSpinner_; }
  QLabel* unplayableLabel() const { return unplayableLabel_; }
  QLabel* noVideoLabel() const { return noVideoLabel_; }
  QPushButton* playPauseButton() const { return playPauseButton_; }
  QPushButton* fastForwardButton() const { return fastForwardButton_; }
  QPushButton* rewindButton() const { return rewindButton_; }
  QSlider* timeSlider() const { return timeSlider_; }
  QSlider* volumeSlider() const { return volumeSlider_; }
  bool isReadyToPlay() const { return ready_; }

 signals:
  // The movie was judged: ready to play, or refused.
  void loadingFinished(bool ready);
  void rateChanged(double rate);

 private:
  void setUpPlayback();
  void stopLoadingAnimationAndHandleError();
  void setButtonsEnabled(bool enabled);
  void setRate(double rate);
  void rewindStep();
  void timeObserver();

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audioOutput_ = nullptr;
  QVideoWidget* playerLayer_ = nullptr;
  QTimer* timeObserverToken_ = nullptr;
  QTimer* rewindTimer_ = nullptr;
  QPointer<QWidget> toobarView_;
  PlayerView* playerView_ = nullptr;
  QProgressBar* loadingSpinner_ = nullptr;
  QLabel* unplayableLabel_ = nullptr;
  QLabel* noVideoLabel_ = nullptr;
  QPushButton* playPauseButton_ = nullptr;
  QPushButton* fastForwardButton_ = nullptr;
  QPushButton* rewindButton_ = nullptr;
  QSlider* timeSlider_ = nullptr;
  QSlider* volumeSlider_ = nullptr;
  double rate_ = 0.0;
  float volume_ = 1.0f;
  bool ready_ = false;
  bool judged_ = false;
};

}  // namespace tessaly
