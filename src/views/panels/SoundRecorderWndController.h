#pragma once
// The sound recorder window: records a narration for the current slide from
// the default input device, with a level meter per channel, or picks an
// existing sound file. Either way it posts
// "NOTIFY_UPDATE_SLIDEITEM_SOUND_FILE" with the sound file's path as object
// (a finished recording, or the chosen file); the main window controller
// gives it to the current slide.
//
// Recordings go to "<Documents>/sound_<seconds since 2001>.caf" (stereo,
// 44,100 Hz asked of the device). Each recording gets a file of its own, so
// a second recording in the same window never overwrites the first, which a
// slide may already use. Without an input device the window says so and
// its Record button is disabled.
//
// A chosen file is looked at (a named pipe, a device or a folder refused in
// the window) on a thread of its own that nobody waits for, never on the
// window's thread nor on a worker the window's close or the quit joins (a
// stalled disk would hold them); the notification follows when the answer
// comes, unless the window went or another file was chosen.
//
// A new window is made for every opening. Main thread only.

#include "platform/media/AudioRecorder.h"
#include "platform/AskQueue.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;


namespace tessaly {

class SoundRecorderWndController : public QWidget {
  Q_OBJECT

 public:
  // Asks the user for one sound file: (parent, title, name filter) -> path,
  // "" when cancelled. Tests install their own; nullptr restores the dialog.
  using FileChooser = std::function<QString(QWidget*, const QString&, const QString&)>;
  static void setFileChooser(FileChooser chooser);

  // `input` is where the recorder takes its sound (tests feed it).
  explicit SoundRecorderWndController(QWidget* parent = nullptr,
                                      AudioRecorder::Input input = AudioRecorder::Input::DefaultDevice);
  ~SoundRecorderWndController() override;

  // Meter level for a peak power: (decibels + 100) / 5, so -100 dB is 0 and
  // 0 dB is 20.
  static double levelForPeakPower(float decibels);
  // "<folder>/sound_<seconds, %f>.caf".
  static QString recordingPath(const QString& folder, double secondsSinceReferenceDate);

  QString strAudioFileName() const { return strAudioFileName_; }
  AudioRecorder* audioRecorder() const { return audioRecorder_.get(); }
  QProgressBar* leftChannel() const { return leftChannel_; }
  QProgressBar* rightChannel() const { return rightChannel_; }
  QPushButton* recordButton() const { return recordButton_; }
  QPushButton* stopButton() const { return stopButton_; }
  QPushButton* selectButton() const { return selectButton_; }
  QLabel* messageLabel() const { return messageLabel_; }
  QTimer* meterTimer() const { return meterTimer_; }
  // A chosen file is being looked at.
  bool isLookingAtChosenFile() const { return chooseAsk_ != nullptr; }
  // Tests: runs on the look's thread just before a chosen file is looked
  // at. Set on the main thread while no look is under way.
  static void setChosenFileLookObserverForTesting(std::function<void()> observer);

 public slots:
  void startRecord();
  void stopRecord();
  void selectSoundFile();
  void timerMeterCallback();

 private:
  void initAudioRecorder();
  void timerSetup();
  void showMessage(const QString& text);

  AudioRecorder::Input input_;
  std::unique_ptr<AudioRecorder> audioRecorder_;
  QString strAudioFileName_;
  QPointer<QTimer> meterTimer_;
  QProgressBar* leftChannel_;
  QProgressBar* rightChannel_;
  QPushButton* recordButton_;
  QPushButton* stopButton_;
  QPushButton* selectButton_;
  QLabel* messageLabel_;
  std::shared_ptr<AskQueue::Batch> chooseAsk_;  // the chosen file being looked at
};

}  // namespace tessaly
