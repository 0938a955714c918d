// The music strip and the waveform strip as widgets.
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/timeline/MusicTimelineView.h"
#include "views/timeline/MusicTimelineViewController.h"
#include "views/timeline/TimelinePlayingIndicatorView.h"
#include "views/timeline/WaveFormViewOSX.h"

#include "views/dialogs/DialogPrompts.h"

#include "platform/decode/IsolatedDecoding.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/MediaProbeRoute.h"

#include "../../platform/decode/HelperKill.h"
#include "../../platform/decode/StreamTestConfig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

struct NoteCounter {
  explicit NoteCounter(const char* name)
      : guard(NotificationCenter::defaultCenter(),
              NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), [this](const Notification& n) {
                ++count;
                last = n;
              })) {}
  int count = 0;
  Notification last;
  ObserverGuard guard;
};

// ---- Music strip ---------------------------------------------------------------------

class MusicStripFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    project = std::make_shared<SlideshowProject>();
    SlideshowProject::retainProject(project);
  }
  void TearDown() override { SlideshowProject::retainProject(nullptr); }
  void addSong(const QString& title, double seconds) {
    auto song = std::make_shared<MusicItem>();
    song->setDictFileMediaItem({{"strTitle", title}, {"numberDuration", seconds}});
    project->musicArray().append(song);
  }
  SlideshowProjectPtr project;
};

TEST_F(MusicStripFixture, TheStripFollowsTheSongsAndTheShow) {
  addSong("One", 6);
  addSong("Two", 3);
  MusicTimelineViewController controller;
  controller.respondMusicArrayChanged();
  EXPECT_TRUE(controller.view()->songDrawInfoArray().isEmpty());  // no slides: an empty strip

  for (int i = 0; i < 3; ++i) project->slideshowArray().append(std::make_shared<SlideItem>());
  controller.respondMusicArrayChanged();
  const QList<SongDrawInfo>& list = controller.view()->songDrawInfoArray();
  ASSERT_EQ(list.size(), 2);
  const double total = project->slideshowTotalDuration();
  ASSERT_GT(total, 0.1);
  EXPECT_DOUBLE_EQ(list[0].factor, 6 / total);
  EXPECT_EQ(list[1].desc, "Two - (00:03)");
  EXPECT_EQ(controller.view()->size(), QSize(500, 30));
}

TEST_F(MusicStripFixture, NeighbouringSongsAlternateTheirTitleBoxes) {
  for (int i = 0; i < 3; ++i) project->slideshowArray().append(std::make_shared<SlideItem>());
  const double total = project->slideshowTotalDuration();
  addSong("A", total / 2);
  addSong("B", total / 2);
  MusicTimelineViewController controller;
  controller.respondMusicArrayChanged();
  MusicTimelineView* view = controller.view();
  QImage image(view->size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  view->render(&image);
  const QColor first = image.pixelColor(3, 15);
  const QColor second = image.pixelColor(253, 15);
  EXPECT_GT(first.green(), first.blue());
  EXPECT_GT(second.blue(), second.green());
}

TEST_F(MusicStripFixture, AClickAnnouncesWhereItHappened) {
  NoteCounter clicks(views::kNotifyMusicTimelineClicked);
  MusicTimelineViewController controller;
  QWidget window;
  window.resize(600, 100);
  controller.createMusicTimelineViewIfNecessary(&window, QRect(20, 40, 500, 30));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tessaly::test::hangGuardMs()));
  QTest::mouseClick(controller.view(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  ASSERT_EQ(clicks.count, 1);
  EXPECT_EQ(clicks.last.userInfo.value(views::kKeyLocationInWindow).toPointF(), QPointF(30, 45));
  EXPECT_TRUE(clicks.last.userInfo.contains(views::kKeyMouseLocationLower));
}

TEST_F(MusicStripFixture, ThePlayingMarkerComesAndGoes) {
  QWidget window;
  window.resize(600, 100);
  QWidget* container = new QWidget(&window);
  container->setGeometry(50, 40, 500, 30);
  MusicTimelineViewController controller;
  controller.createMusicTimelineViewIfNecessary(container, QRect(0, 0, 500, 30));
  window.show();

  controller.refreshPlayintIndicator(30, 120);
  TimelinePlayingIndicatorView* marker = controller.tlPlayingIndicatorView();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->parentWidget(), &window);
  EXPECT_EQ(marker->x() + marker->width() / 2, 50 + 125);
  // It stands above the strip: its bottom edge 2 points over the strip's top.
  EXPECT_EQ(marker->geometry().bottom() + 1, 40 - 2);
  EXPECT_EQ(controller.view()->numberAlphaFactor(), 0.25);

  controller.refreshPlayintIndicator(5, 0);  // a show of no frames does not divide by zero
  EXPECT_EQ(controller.view()->numberAlphaFactor(), 0.0);

  controller.stopRefreshPlayintIndicator();
  EXPECT_EQ(controller.tlPlayingIndicatorView(), nullptr);
  EXPECT_FALSE(controller.view()->numberAlphaFactor().has_value());
}

// ---- Waveform strip --------------------------------------------------------------------

bool makeAudio(const QString& path, const QStringList& source) {
  QStringList args{"-v", "error", "-y"};
  args << source << path;
  return QProcess::execute("ffmpeg", args) == 0;
}

// Counts the probes asked on the window's thread while it lives; each is
// still answered by the route installed before it.
class WindowThreadProbes {
 public:
  WindowThreadProbes() {
    auto before = std::make_shared<std::shared_ptr<const MediaProbeRoute::Probes>>();
    auto probes = std::make_shared<MediaProbeRoute::Probes>();
    probes->clip = [before, count = count_](const QString& path, QString* error) {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++*count;
      return (*before)->clip(path, error);
    };
    probes->sound = [before, count = count_](const QString& path, QString* error) {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++*count;
      return (*before)->sound(path, error);
    };
    *before = MediaProbeRoute::install(probes);
    before_ = *before;
  }
  ~WindowThreadProbes() { MediaProbeRoute::install(before_); }
  int count() const { return count_->load(); }

 private:
  std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<const MediaProbeRoute::Probes> before_;
};

class WaveformStripFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The songs play on the silent output, as chosen: a strip with no sound
    // device to play on has a test of its own.
    AudioOutput::setNullOutputForced(true);
    folder = freshDir("waveform");
    view.resize(500, 60);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, tessaly::test::hangGuardMs()));
  }
  bool openAndWait(const QString& path) {
    view.openAudioURL(path);
    return waitUntil([&] { return view.provider()->status() != WaveSampleProvider::kProcessing && !view.isSpinnerShown(); },
                     kHangGuardMs);
  }
  void TearDown() override { AudioOutput::setNullOutputForced(false); }
  QPoint inView(QPointF p) const { return p.toPoint(); }
  QString folder;
  WaveFormViewOSX view;
};

TEST(WaveformStripNew, ANewStripShowsNoAudio) {
  WaveFormViewOSX view;
  view.resize(500, 30);
  EXPECT_EQ(view.infoString(), "No Audio");
  EXPECT_EQ(view.sampleLength(), 0);
  EXPECT_FALSE(view.isSpinnerShown());
  EXPECT_EQ(view.waveRect().height(), 0);
}

TEST_F(WaveformStripFixture, ASongLoadsPlaysPausesAndSeeks) {
  const QString song = folder + "/tune.flac";
  ASSERT_TRUE(makeAudio(song, {"-f", "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=44100", "-ac", "2",
                               "-metadata", "title=Tune", "-metadata", "artist=Band"}));
  // The player takes the facts the waveform's reading found: the window's
  // thread probes nothing (a probe waits for a helper, busy or not).
  const WindowThreadProbes probes;
  ASSERT_TRUE(openAndWait(song));
  ASSERT_EQ(view.provider()->status(), WaveSampleProvider::kLoaded);
  EXPECT_EQ(view.infoString(), "Paused (Band - Tune)");
  EXPECT_EQ(view.timeString(), "00:02/--:--");
  EXPECT_EQ(view.provider()->normalizedData().size(), 1764u);  // 88,200 frames in bins of 50
  EXPECT_EQ(view.sampleLength(), 1764 + 2);
  EXPECT_TRUE(view.hasPlayer());
  EXPECT_FALSE(view.isPlaying());

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, view.playRect().center().toPoint());
  EXPECT_TRUE(view.isPlaying());
  EXPECT_EQ(view.infoString(), "Playing (Band - Tune)");

  NotificationCenter::defaultCenter().post(views::kNotifyStopPlayingMusic);
  EXPECT_FALSE(view.isPlaying());
  EXPECT_EQ(view.infoString(), "Paused (Band - Tune)");

  // A click in the waveform seeks to the same fraction of the song.
  const QRectF wave = view.waveRect();
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                    QPoint(static_cast<int>(wave.x() + 6 + (wave.width() - 12) * 0.75), static_cast<int>(wave.center().y())));
  EXPECT_NEAR(view.currentTime(), 1.5, 0.05);
  EXPECT_EQ(probes.count(), 0);

  // Another song: while it is read the strip says so, without the last
  // song's time.
  const QString next = folder + "/next.wav";
  ASSERT_TRUE(makeAudio(next, {"-f", "lavfi", "-i", "sine=frequency=220:duration=1:sample_rate=44100"}));
  view.openAudioURL(next);
  EXPECT_EQ(view.infoString(), "Processing (next.wav)");
  EXPECT_TRUE(view.timeString().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return view.provider()->status() == WaveSampleProvider::kLoaded; }, kHangGuardMs));
  ASSERT_TRUE(waitUntil([&] { return view.timeString() == "00:01/--:--"; }, kHangGuardMs));
}

// With nowhere for the sound to go, Play says so where it was pressed,
// once, and the strip does not claim to play; the next Play tries again.
TEST_F(WaveformStripFixture, WithoutASoundDevicePlaySaysSoOnceAndTheStripStaysPaused) {
  AudioOutput::setNullOutputForced(false);
  AudioOutput::setNoDeviceForTesting(true);
  QStringList alerts;
  DialogPrompts::setAlertHandler([&](const QString& title, const QString& text, const QStringList&) {
    alerts << title + "|" + text;
    return 0;
  });
  struct Restore {
    ~Restore() {
      AudioOutput::setNoDeviceForTesting(false);
      DialogPrompts::setAlertHandler({});
    }
  } restore;
  const QString song = folder + "/quiet.wav";
  ASSERT_TRUE(makeAudio(song, {"-f", "lavfi", "-i", "sine=frequency=330:duration=2:sample_rate=44100"}));
  ASSERT_TRUE(openAndWait(song));

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, view.playRect().center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, kHangGuardMs));
  ASSERT_TRUE(drainMainQueue());
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_TRUE(alerts.first().startsWith("No sound output could be opened|No sound output device"))
      << alerts.first().toStdString();
  EXPECT_FALSE(view.isPlaying());
  EXPECT_EQ(view.infoString(), "Paused (quiet.wav)");

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, view.playRect().center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return alerts.size() == 2; }, kHangGuardMs));
  EXPECT_FALSE(view.isPlaying());
  EXPECT_EQ(view.infoString(), "Paused (quiet.wav)");
}

TEST_F(WaveformStripFixture, TheSongsOwnTitleNamesAnUntaggedCopyButTagsComeFirst) {
  const QString copy = folder + "/holiday-818874232.95.wav";
  ASSERT_TRUE(makeAudio(copy, {"-f", "lavfi", "-i", "sine=frequency=220:duration=1:sample_rate=44100"}));
  view.openAudioURL(copy, "holiday");
  EXPECT_EQ(view.infoString(), "Processing (holiday)");
  ASSERT_TRUE(waitUntil([&] { return view.provider()->status() == WaveSampleProvider::kLoaded; }, kHangGuardMs));
  EXPECT_EQ(view.infoString(), "Paused (holiday)");

  const QString tagged = folder + "/tune-1.50.flac";
  ASSERT_TRUE(makeAudio(tagged, {"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100", "-metadata",
                                 "title=Tune", "-metadata", "artist=Band"}));
  view.openAudioURL(tagged, "tune");
  ASSERT_TRUE(waitUntil([&] { return view.provider()->status() == WaveSampleProvider::kLoaded; }, kHangGuardMs));
  EXPECT_EQ(view.infoString(), "Paused (Band - Tune)");
}

TEST_F(WaveformStripFixture, DoubleAndContextClicksAskForTheMusicList) {
  NoteCounter lists(views::kNotifyShowMusicList);
  QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
  EXPECT_EQ(lists.count, 1);
  QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, view.playRect().center().toPoint());
  EXPECT_EQ(lists.count, 2);
  EXPECT_FALSE(view.isPlaying());  // a Control-click on the button only asks for the list
  QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(200, 20));
  EXPECT_EQ(lists.count, 3);
}

TEST_F(WaveformStripFixture, ASongThatCannotBeReadSaysSoAndPlaysNothing) {
  ASSERT_TRUE(openAndWait(folder + "/missing.flac"));
  EXPECT_EQ(view.provider()->status(), WaveSampleProvider::kFailed);
  EXPECT_EQ(view.infoString(), "Cannot open audio file (missing.flac)");
  EXPECT_EQ(view.sampleLength(), 0);
  const QRectF wave = view.waveRect();
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, wave.center().toPoint());  // nothing to seek
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, view.playRect().center().toPoint());
  EXPECT_FALSE(view.hasPlayer());
  EXPECT_EQ(view.infoString(), "Playing (missing.flac)");
}

TEST_F(WaveformStripFixture, ASongWithoutFramesDrawsAFlatLine) {
  const QString song = folder + "/empty.flac";
  ASSERT_TRUE(makeAudio(song, {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "0", "-c:a", "flac"}));
  ASSERT_TRUE(openAndWait(song));
  if (view.provider()->status() == WaveSampleProvider::kLoaded) {
    EXPECT_EQ(view.sampleLength(), 2);
    EXPECT_EQ(view.timeString(), "00:00/--:--");
  } else {
    // A reader that refuses a stream without frames reports it like any
    // unreadable file.
    EXPECT_EQ(view.sampleLength(), 0);
  }
}

TEST_F(WaveformStripFixture, ClosingTheStripWhileDecodingIsSafe) {
  const QString song = folder + "/long.flac";
  ASSERT_TRUE(makeAudio(song, {"-f", "lavfi", "-i", "sine=frequency=220:duration=20:sample_rate=44100", "-ac", "2"}));
  auto strip = std::make_unique<WaveFormViewOSX>();
  strip->openAudioURL(song);
  strip.reset();
  // The cancelled decode ends and whatever it still reports goes nowhere.
  ASSERT_TRUE(waitUntil([] { return WaveSampleProvider::decodesRunning() == 0; }, 60000));
  ASSERT_TRUE(drainMainQueue());
}

// Closed while its song's helper stalls mid-read (its watchdog far beyond
// the test's time), the strip's decode ends at once: its reading is ended,
// not waited for.
TEST_F(WaveformStripFixture, ClosingTheStripWhileItsHelperStallsEndsTheDecodeAtOnce) {
  const QString song = folder + "/victim.flac";
  ASSERT_TRUE(makeAudio(song, {"-f", "lavfi", "-i", "sine=frequency=220:duration=20:sample_rate=44100", "-ac", "2"}));
  makeGate(song);
  DecodeHelperPool::Config config = streamTestConfig("stream-stall:victim");
  config.bounds.seconds = 3600;
  IsolatedDecoding isolated(config);
  auto strip = std::make_unique<WaveFormViewOSX>();
  strip->openAudioURL(song);
  // Opens once the helper waits on the gate, at its third block.
  int writer = -1;
  ASSERT_TRUE(waitUntil([&] {
    writer = ::open(QFile::encodeName(song + ".gate").constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0;
  }, 60000));
  const pid_t stalled = helperSeenWaitingOn(song);
  EXPECT_NE(stalled, 0);
  strip.reset();
  EXPECT_TRUE(waitUntil([] { return WaveSampleProvider::decodesRunning() == 0; }, kHangGuardMs))
      << "the decode waits on its stalled helper";
  EXPECT_EQ(processStat(stalled).state, 0) << "ended and reaped";
  ::close(writer);
  ASSERT_TRUE(drainMainQueue());
}

}  // namespace
