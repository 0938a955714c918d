// The sound recorder: the recording file the media layer writes, the meters,
// the window's notifications, and a machine without any input device.

#include "PanelsTestSupport.h"
#include "TestSupport.h"

#include "model/Clock.h"
#include "platform/Dispatch.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/AudioRecorder.h"
#include "views/ViewsConstants.h"
#include "views/panels/SoundRecorderWndController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <sys/stat.h>

using namespace tessaly;
using namespace tessaly::views;

namespace {

// Name of the note whose object carries a sound file path; each log below records only this name,
// so the counts ignore every other note.
const QString kSoundNote = QString::fromLatin1(kNotifyUpdateSlideItemSoundFile);

// Interleaved stereo: the left channel at `left` of full scale, the right at `right`.
std::vector<std::int16_t> stereo(int frames, double left, double right) {
  // Two values are pushed per frame, left then right, so the vector holds 2 * frames samples of a
  // 440 Hz sine at 44100 frames a second; a scale of 0.5 peaks near 16384, which reads as about
  // -6.02 dB.
  std::vector<std::int16_t> out;
  for (int i = 0; i < frames; ++i) {
    const double s = std::sin(2 * M_PI * 440 * i / 44100.0);
    out.push_back(std::int16_t(std::lround(32767 * left * s)));
    out.push_back(std::int16_t(std::lround(32767 * right * s)));
  }
  return out;
}

}  // namespace

// The expected levels fit level = 20 + decibels / 5: -6 gives 20 - 1.2 = 18.8, and -160 gives -12,
// so levels below -100 dB are not clamped at zero. The recording path writes the time with six
// decimals.
TEST(SoundRecorder, MeterLevelsFromPeakPower) {
  const std::pair<float, double> table[] = {{-100, 0}, {0, 20}, {-50, 10}, {-6, 18.8}, {-160, -12}};
  for (const auto& [decibels, level] : table) {
    EXPECT_DOUBLE_EQ(SoundRecorderWndController::levelForPeakPower(decibels), level) << decibels;
  }
  EXPECT_EQ(SoundRecorderWndController::recordingPath("/d", 123.5), "/d/sound_123.500000.caf");
}

// With Input::Fed the frames come from appendCapturedFrames rather than a device. Half scale on
// the left and full scale on the right give peaks of 20 * log10(0.5) = -6.02 dB and 0 dB.
TEST(SoundRecorder, RecordingIsAReadableCafFileWithPeakMeters) {
  const QString path = test::freshDir("caf") + "/take.caf";
  AudioRecorder recorder(path, {}, AudioRecorder::Input::Fed);
  recorder.setMeteringEnabled(true);
  ASSERT_TRUE(recorder.prepareToRecord());
  // Preparing alone creates no file; the file only appears once recording starts.
  EXPECT_FALSE(QFile::exists(path)) << "nothing is written before recording";
  QString error;
  ASSERT_TRUE(recorder.record(&error)) << error.toStdString();
  const auto samples = stereo(22050, 0.5, 1.0);
  recorder.appendCapturedFrames(samples.data(), 22050);
  recorder.updateMeters();
  EXPECT_NEAR(recorder.peakPowerForChannel(0), -6.02, 0.05);
  EXPECT_NEAR(recorder.peakPowerForChannel(1), 0.0, 0.01);
  recorder.updateMeters();  // nothing came in since
  // The meters cover only frames appended since the previous updateMeters, so a second read with
  // nothing new gives the silence floor.
  EXPECT_EQ(recorder.peakPowerForChannel(0), AudioRecorder::kSilenceDecibels);
  recorder.appendCapturedFrames(samples.data(), 22050);
  recorder.stop();
  EXPECT_FALSE(recorder.isRecording());
  // Two appends of 22050 frames make 44100 frames, which is 1.0 s at 44100 frames a second.
  EXPECT_DOUBLE_EQ(recorder.currentTime(), 1.0);
  EXPECT_FALSE(recorder.record(&error)) << "one recording per recorder";

  AudioFileReader reader;
  ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
  EXPECT_EQ(reader.info().sampleRate, 44100);
  EXPECT_EQ(reader.info().channels, 2);
  // The buffer has room for more frames than were written, so read returning 44100 shows the file
  // holds exactly the appended frames.
  std::vector<float> decoded(2 * 50000);
  const std::int64_t frames = reader.read(decoded.data(), 50000);
  EXPECT_EQ(frames, 44100);
  // Frame 100's left sample, decoded as a float, equals the written int16 divided by 32768.
  EXPECT_NEAR(decoded[2 * 100], samples[2 * 100] / 32768.0, 1e-3);
  EXPECT_NEAR(decoded[2 * 100 + 1], samples[2 * 100 + 1] / 32768.0, 1e-3);
}

// With no input device, record fails and reports why. The window shows the same message and
// disables its record button; calling startRecord and stopRecord directly still writes no file and
// posts no note.
TEST(SoundRecorder, WithoutAnInputDeviceTheWindowSaysSoAndRecordsNothing) {
  AudioRecorder bare("/nonexistent/never.caf", {}, AudioRecorder::Input::NoDevice);
  QString error;
  EXPECT_FALSE(bare.record(&error));
  EXPECT_EQ(error, "No sound input device is available.");

  test::NotificationLog log({kSoundNote});
  SoundRecorderWndController window(nullptr, AudioRecorder::Input::NoDevice);
  EXPECT_EQ(window.messageLabel()->text(), "No sound input device is available.");
  EXPECT_FALSE(window.recordButton()->isEnabled());
  window.startRecord();
  window.stopRecord();
  EXPECT_FALSE(QFile::exists(window.strAudioFileName()));
  EXPECT_TRUE(log.notes().empty());
}

TEST(SoundRecorder, EachRecordingGetsItsOwnFileAndIsPostedWhenStopped) {
  // The manual clock fixes the time at 800000000.25, so the default file name can be predicted:
  // the documents folder plus sound_ and the time with six decimals.
  ScopedClock clock(std::make_shared<ManualClock>(800000000.25));
  test::NotificationLog log({kSoundNote});
  SoundRecorderWndController window(nullptr, AudioRecorder::Input::Fed);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(window.strAudioFileName(), documents + "/sound_800000000.250000.caf");
  EXPECT_TRUE(window.messageLabel()->text().isEmpty());

  // The full-scale left channel meters 0 dB, which is level 20; the right channel at 0.01 is 20 *
  // log10(0.01) = -40 dB, which is level 20 - 8 = 12.
  const auto loud = stereo(4410, 1.0, 0.01);
  window.recordButton()->click();
  ASSERT_TRUE(window.audioRecorder()->isRecording());
  ASSERT_TRUE(window.meterTimer() && window.meterTimer()->isActive());
  window.audioRecorder()->appendCapturedFrames(loud.data(), 4410);
  // The timer callback is called directly so that the meters are read at once, without waiting for
  // the timer to fire.
  window.timerMeterCallback();
  EXPECT_EQ(window.leftChannel()->value(), 20);
  EXPECT_EQ(window.rightChannel()->value(), 12) << "-40 dB";
  window.stopButton()->click();
  window.stopButton()->click();  // stopped already: nothing more
  const QString first = window.audioRecorder()->path();

  window.recordButton()->click();  // a second take, same window, same clock
  window.audioRecorder()->appendCapturedFrames(loud.data(), 2205);
  window.stopButton()->click();
  const QString second = window.audioRecorder()->path();

  const auto notes = log.named(kSoundNote);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].object.toString(), first);
  EXPECT_EQ(notes[1].object.toString(), second);
  // The clock never moves, yet the second take gets a different path, and the first file still
  // holds its 4410 frames (0.1 s) while the second holds 2205 (0.05 s).
  EXPECT_NE(first, second);
  EXPECT_NEAR(AudioFileReader::probe(first).duration, 0.1, 0.005) << "the first take is intact";
  EXPECT_NEAR(AudioFileReader::probe(second).duration, 0.05, 0.005);
}

TEST(SoundRecorder, AChosenFileIsPostedAndACancelChangesNothing) {
  test::NotificationLog log({kSoundNote});
  SoundRecorderWndController window(nullptr, AudioRecorder::Input::Fed);
  const QString made = window.strAudioFileName();
  QString title, filter, answer;
  // The chooser is a static hook, and this lambda captures answer by reference: while answer is
  // empty the click counts as a cancel, and setting answer changes what the next click returns.
  SoundRecorderWndController::setFileChooser([&](QWidget*, const QString& t, const QString& f) {
    title = t;
    filter = f;
    return answer;
  });
  window.selectButton()->click();  // cancelled
  // A cancel posts nothing and leaves the recorded file name in place.
  EXPECT_TRUE(log.notes().empty());
  EXPECT_EQ(window.strAudioFileName(), made);
  answer = "/music/narration.m4a";
  window.selectButton()->click();
  // The hook is static and stays set after the window is gone, so it is cleared before the test
  // continues.
  SoundRecorderWndController::setFileChooser(nullptr);
  // The file is looked at off the window's thread; the note follows.
  ASSERT_TRUE(test::waitUntil([&] { return !window.isLookingAtChosenFile(); }));
  EXPECT_EQ(title, "Add Slide Music");
  // The filter must list each of these nine audio extensions as a *.type pattern.
  for (const char* type : {"mp3", "wav", "m4a", "aac", "caf", "mp2", "aiff", "aif", "aifc"}) {
    EXPECT_TRUE(filter.contains(QStringLiteral("*.%1").arg(type))) << type;
  }
  ASSERT_EQ(log.notes().size(), 1u);
  EXPECT_EQ(log.notes()[0].object.toString(), "/music/narration.m4a");
  EXPECT_EQ(window.strAudioFileName(), "/music/narration.m4a");
}

// A named pipe nobody writes into would hold the slide's sound for ever: it
// is refused where the window tells of its failures, and the slide keeps its
// sound.
TEST(SoundRecorder, AChosenNamedPipeIsRefusedInTheWindow) {
  test::NotificationLog log({kSoundNote});
  SoundRecorderWndController window(nullptr, AudioRecorder::Input::Fed);
  const QString made = window.strAudioFileName();
  const QString pipe = test::freshDir("narration") + "/voice.m4a";
  // mkfifo returns 0 when it has made the pipe; the pipe is given an audio extension so that it
  // passes as a sound file by name.
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  SoundRecorderWndController::setFileChooser([&](QWidget*, const QString&, const QString&) { return pipe; });
  window.selectButton()->click();
  SoundRecorderWndController::setFileChooser(nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return !window.isLookingAtChosenFile(); }));
  EXPECT_EQ(window.messageLabel()->text(), "The sound file \"voice.m4a\" is a named pipe, not a file; it was not read.");
  EXPECT_TRUE(log.notes().empty());
  EXPECT_EQ(window.strAudioFileName(), made);
}

// The look at a chosen file stalls (a disk that stopped answering): the
// window's thread goes on meanwhile, and closing the window returns at once,
// the look still held. Its answer, once it comes, reaches nobody.
TEST(SoundRecorder, AStalledLookAtTheChosenFileHoldsNeitherTheWindowNorItsClose) {
  test::NotificationLog log({kSoundNote});
  std::mutex mutex;
  std::condition_variable changed;
  bool looking = false;
  bool release = false;
  bool guardHit = false;
  bool left = false;
  // The observer runs inside the look at the chosen file. It marks that the look has begun, then
  // blocks until release is set. guardHit records whether the wait ended by timeout instead, and
  // left marks that the look has gone on.
  SoundRecorderWndController::setChosenFileLookObserverForTesting([&] {
    std::unique_lock lock(mutex);
    looking = true;
    changed.notify_all();
    guardHit = !changed.wait_for(lock, std::chrono::milliseconds(test::hangGuardMs(60000)), [&] { return release; });
    left = true;
    changed.notify_all();
  });
  auto window = std::make_unique<SoundRecorderWndController>(nullptr, AudioRecorder::Input::Fed);
  SoundRecorderWndController::setFileChooser([](QWidget*, const QString&, const QString&) {
    return QStringLiteral("/music/narration.m4a");
  });
  window->selectButton()->click();
  SoundRecorderWndController::setFileChooser(nullptr);
  SoundRecorderWndController::setChosenFileLookObserverForTesting({});  // the look holds its own
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(test::hangGuardMs(60000)), [&] { return looking; }));
  }
  bool queueRan = false;
  // A task posted to the main queue that runs while the look is still blocked shows that the
  // window's thread is not held up by it.
  Dispatch::asyncMain([&] { queueRan = true; });
  EXPECT_TRUE(test::waitUntil([&] { return queueRan; }));
  EXPECT_TRUE(window->isLookingAtChosenFile());
  // Destroying the window while the observer is still blocked checks that the close does not wait
  // for the look.
  window.reset();
  {
    std::unique_lock lock(mutex);
    EXPECT_FALSE(left) << "the close waited for the look";
    // The look is only released after the window is gone, so any answer it sends comes too late
    // for the window.
    release = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(test::hangGuardMs(60000)), [&] { return left; }));
  }
  // A false guardHit means the look was freed by release and not by the timeout.
  EXPECT_FALSE(guardHit);
  // Running whatever the look posted back to the main queue must still produce no note, since the
  // window no longer exists.
  EXPECT_TRUE(test::drainMainQueue());
  EXPECT_TRUE(log.notes().empty());
}
