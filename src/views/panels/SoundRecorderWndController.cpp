/*
 * Runs the sound recorder window. The constructor lays out two meters and three buttons and
 * prepares an AudioRecorder on a fresh file under Documents. Record starts that recorder along
 * with a 100 ms timer that copies each channel's peak power into its bar, and Stop ends it and
 * posts the file's path. A chosen file is checked on a detached thread and its path is posted from
 * the main queue, with chooseAsk_ tying each answer to the latest choice.
 */
#include "views/panels/SoundRecorderWndController.h"

#include "model/Clock.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileCheck.h"
#include "views/ViewsConstants.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaly {

using namespace views;

namespace {

constexpr int kMeterIntervalMs = 100;
constexpr int kMeterMaximum = 20;

// Function-local static, so one observer is shared by every window and is copied into each look
// when that look starts.
std::function<void()>& chosenFileLookObserver() {
  static std::function<void()> observer;
  return observer;
}

SoundRecorderWndController::FileChooser& fileChooser() {
  static SoundRecorderWndController::FileChooser chooser;
  return chooser;
}

QString chooseFile(QWidget* parent, const QString& title, const QString& filter) {
  if (const auto& chooser = fileChooser()) return chooser(parent, title, filter);
  QFileDialog dialog(parent, title);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  // A rejected dialog or an empty selection yields an empty path, which selectSoundFile treats as
  // a cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QProgressBar* meter(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, kMeterMaximum);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

}  // namespace

void SoundRecorderWndController::setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

// A straight line: -60 dB gives 8, -100 dB gives 0 and 0 dB gives 20; values outside that range
// are clamped by the caller.
double SoundRecorderWndController::levelForPeakPower(float decibels) { return (double(decibels) + 100.0) / 5.0; }

QString SoundRecorderWndController::recordingPath(const QString& folder, double secondsSinceReferenceDate) {
  // %f prints six decimals, so 700000000.5 seconds becomes "sound_700000000.500000.caf" and a
  // 0.001 step changes the name.
  return QString::asprintf("%s/sound_%f.caf", qUtf8Printable(folder), secondsSinceReferenceDate);
}

SoundRecorderWndController::SoundRecorderWndController(QWidget* parent, AudioRecorder::Input input)
    : QWidget(parent, Qt::Window), input_(input) {
  setObjectName(QString::fromLatin1(kNibSoundRecorder));
  setWindowTitle(localized(QStringLiteral("Sound Recorder")));
  leftChannel_ = meter(this);
  rightChannel_ = meter(this);
  recordButton_ = new QPushButton(localized(QStringLiteral("Record")), this);
  stopButton_ = new QPushButton(localized(QStringLiteral("Stop")), this);
  selectButton_ = new QPushButton(localized(QStringLiteral("Choose Sound File...")), this);
  messageLabel_ = new QLabel(this);
  messageLabel_->setWordWrap(true);

  auto* meters = new QFormLayout;
  meters->addRow(localized(QStringLiteral("Left")), leftChannel_);
  meters->addRow(localized(QStringLiteral("Right")), rightChannel_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(recordButton_);
  buttons->addWidget(stopButton_);
  buttons->addStretch(1);
  buttons->addWidget(selectButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(meters);
  layout->addWidget(messageLabel_);
  layout->addLayout(buttons);

  connect(recordButton_, &QPushButton::clicked, this, &SoundRecorderWndController::startRecord);
  connect(stopButton_, &QPushButton::clicked, this, &SoundRecorderWndController::stopRecord);
  connect(selectButton_, &QPushButton::clicked, this, &SoundRecorderWndController::selectSoundFile);
  initAudioRecorder();
}

SoundRecorderWndController::~SoundRecorderWndController() {
  // An answer on its way finds the window gone: dropped.
  if (chooseAsk_) chooseAsk_->drop();
  if (meterTimer_) meterTimer_->stop();
  // Completes a recording still running; its file is whole, though nobody
  // was told of it.
  audioRecorder_.reset();
}

void SoundRecorderWndController::initAudioRecorder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QDir().mkpath(documents);
  double seconds = Clock::shared()->secondsSinceReferenceDate();
  strAudioFileName_ = recordingPath(documents, seconds);
  // Never a name an earlier recording already has.
  while (QFile::exists(strAudioFileName_)) strAudioFileName_ = recordingPath(documents, seconds += 0.001);
  // Replacing the pointer destroys any previous recorder before the new one, asked for 44,100 Hz
  // stereo, takes its place.
  audioRecorder_ = std::make_unique<AudioRecorder>(strAudioFileName_, AudioRecorder::Settings{44100, 2}, input_);
  QString error;
  // On failure the recorder stays in place, but Record is disabled and the reason is shown;
  // metering and the failure handler are left unset for it.
  if (!audioRecorder_->prepareToRecord(&error)) {
    showMessage(localized(error));
    recordButton_->setEnabled(false);
    return;
  }
  audioRecorder_->setMeteringEnabled(true);
  audioRecorder_->setFailureHandler([this](const QString& message) {
    if (meterTimer_) meterTimer_->stop();
    // The slide keeps its sound; the cut-short take stays on disk.
    showMessage(localized(message));
  });
}

void SoundRecorderWndController::showMessage(const QString& text) { messageLabel_->setText(text); }

void SoundRecorderWndController::startRecord() {
  if (!audioRecorder_) return;
  // The meter timer is rebuilt before the isRecording check, so pressing Record during a recording
  // only restarts the meters.
  timerSetup();
  if (audioRecorder_->isRecording()) return;
  // A finished recording keeps its file: the next one gets a new name.
  if (QFile::exists(audioRecorder_->path())) initAudioRecorder();
  QString error;
  // A failed start stops the timer just made, so the bars stay still, and shows the reason; a
  // successful start clears any old message.
  if (!audioRecorder_->record(&error)) {
    meterTimer_->stop();
    showMessage(localized(error));
    return;
  }
  showMessage({});
}

void SoundRecorderWndController::timerSetup() {
  // The old timer is handed to deleteLater and the QPointer moves to the new one, so a single live
  // timer feeds the meters.
  if (meterTimer_) meterTimer_->deleteLater();
  meterTimer_ = new QTimer(this);
  meterTimer_->setInterval(kMeterIntervalMs);
  connect(meterTimer_, &QTimer::timeout, this, &SoundRecorderWndController::timerMeterCallback);
  meterTimer_->start();
}

void SoundRecorderWndController::timerMeterCallback() {
  // Ticks that arrive after a recording ends or fails change nothing and leave the last levels on
  // the bars.
  if (!audioRecorder_ || !audioRecorder_->isRecording()) return;
  audioRecorder_->updateMeters();
  const auto show = [](QProgressBar* bar, float decibels) {
    // Rounded, then clamped: -120 dB gives -4, shown as 0; +3 dB gives 20.6, rounded to 21, shown
    // as 20.
    bar->setValue(std::clamp(qRound(levelForPeakPower(decibels)), 0, kMeterMaximum));
  };
  show(leftChannel_, audioRecorder_->peakPowerForChannel(0));
  show(rightChannel_, audioRecorder_->peakPowerForChannel(1));
}

void SoundRecorderWndController::stopRecord() {
  if (meterTimer_) meterTimer_->stop();
  if (!audioRecorder_ || !audioRecorder_->isRecording()) return;
  audioRecorder_->stop();
  // The notification carries the finished file's path as object and this window as sender; a later
  // Record finds that file exists and moves on to a new name.
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyUpdateSlideItemSoundFile),
                                           audioRecorder_->path(), {}, this);
}

void SoundRecorderWndController::selectSoundFile() {
  const QString filter = localized(QStringLiteral("Sound files")) +
                         QStringLiteral(" (*.mp3 *.wav *.m4a *.aac *.caf *.mp2 *.aiff *.aif *.aifc)");
  const QString path = chooseFile(this, localized(QString::fromLatin1(kTextAddSlideMusic)), filter);
  if (path.isEmpty()) return;
  // A named pipe or a device would hold the slide's sound player; it is
  // refused here, where the window tells of its other failures. The file is
  // looked at on a thread of its own that nobody joins: a stalled disk holds
  // that thread alone, never the window, its close or the quit. Its answer
  // comes back through the main queue unless the window went (it drops the
  // ask) or another file was chosen.
  if (chooseAsk_) chooseAsk_->drop();
  // Each choice gets a fresh batch; the previous one was dropped just above, so its answer is
  // ignored.
  chooseAsk_ = AskQueue::newBatch();
  const std::shared_ptr<AskQueue::Batch> ask = chooseAsk_;
  Dispatch::detachThread(
      [this, ask, path, observer = chosenFileLookObserver()] {
        // The observer was copied when the thread was launched, so changing it later does not
        // affect a look already running.
        if (observer) observer();
        if (ask->dropped()) return;
        const QString why =
            notRegularFileRefusal(QStringLiteral("The sound file \"%1\"").arg(QFileInfo(path).fileName()), path);
        Dispatch::asyncMain([this, ask, path, why] {
          // The reply is ignored when the destructor dropped the ask or a newer choice replaced
          // chooseAsk_; only past this check is this touched.
          if (ask->dropped() || ask != chooseAsk_) return;
          chooseAsk_.reset();
          if (!why.isEmpty()) {
            showMessage(why);
            return;
          }
          showMessage({});
          // The chosen path becomes the window's file name; the recorder keeps its own path.
          strAudioFileName_ = path;
          NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyUpdateSlideItemSoundFile), path, {},
                                                   this);
        });
      },
      QStringLiteral("sound file look"));
}

void SoundRecorderWndController::setChosenFileLookObserverForTesting(std::function<void()> observer) {
  chosenFileLookObserver() = std::move(observer);
}

}  // namespace tessaly
