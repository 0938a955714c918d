// The DVD road and the movie export when the helper reading one of the
// show's files fails part-way (a clip's pictures, a clip's own sound mixed
// into the soundtrack, a song), with the decode helpers installed as the
// application installs them: the run ends with one message naming the file
// (a crash, and a reading past the helper's time limit), leaves nothing of
// its own in the project's folder, the private temporary folder or the
// output folder, clears the export flag, and the next run, with a file its
// helper reads in its place, makes its image or movie.

#include "app/SlideshowMainObject.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "encode/EncoderController.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/VideoSlideItem.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/decode/IsolatedDecoding.h"
#include "views/ViewsConstants.h"

#include "../../platform/decode/HelperKill.h"
#include "../../platform/decode/StreamTestConfig.h"
#include "DVDRoadFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace tessaly {
namespace {

// A clip of tiny moving pictures, 10 a second, of `seconds`, without sound
// or with a tone (a voiced clip of 3 s is long enough that the soundtrack
// asks the clip's sound stream for a third block, where the helper's test
// faults strike).
QString makeClip(const QString& path, bool withSound, double seconds) {
  const QString length = QString::number(seconds);
  QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i"};
  args << "testsrc=size=64x48:rate=10:duration=" + length;
  if (withSound) args << "-f" << "lavfi" << "-i" << "sine=frequency=440:duration=" + length << "-c:a" << "aac";
  args << "-c:v" << "mpeg4" << "-q:v" << "3" << path;
  return Task::run(Task::findExecutable("ffmpeg"), args, 600000).ok() ? path : QString();
}

// A song of three seconds.
QString makeSong(const QString& path) {
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=330:duration=3", "-c:a", "aac", path},
                           600000);
  return r.ok() ? path : QString();
}

enum class Road { Disc, Movie };
// What the failing helper reads: the clip's pictures (a clip without sound,
// so only its picture stream is read), the clip's sound (its helper is the
// first to read, as the soundtrack is made before any frame), a song, or
// the menu's song.
enum class Victim { ClipPictures, ClipSound, Song, MenuSong };

struct Row {
  const char* name;
  Road road;
  const char* menu;  // the menu design's folder, "" for none
  Victim victim;
  const char* fault;
  const char* words;
};

class ReadingStopTest : public test::DVDRoadFixture {
 protected:
  // Puts the file in the show: a clip slide second, or the only song of
  // the show or of its menu.
  void place(Victim victim, const QString& path) {
    if (victim == Victim::Song || victim == Victim::MenuSong) {
      auto song = std::make_shared<MusicItem>();
      song->addEntriesFromDictionary({{model::kMusicFilePath, path},
                                      {model::kMusicPureFileName, QFileInfo(path).fileName()},
                                      {model::kMusicDuration, 3.0}});
      if (victim == Victim::Song) {
        project_->musicArray() = {song};
      } else {
        menuSongs_ = manager_->dvdMenuBackgroundMusicArray();
        manager_->dvdMenuBackgroundMusicArray() = {song};
      }
      return;
    }
    QString error;
    auto slide = VideoSlideItem::makeWithClipAndPictures(path, project_->strMacProjectBundleContentsPath(), &error);
    ASSERT_TRUE(slide) << error.toStdString();
    project_->slideshowArray().insert(1, slide);
  }
  // Takes out what place() put in.
  void unplace(Victim victim) {
    if (victim == Victim::Song) project_->musicArray().clear();
    else if (victim == Victim::MenuSong) manager_->dvdMenuBackgroundMusicArray() = menuSongs_;
    else project_->slideshowArray().removeAt(1);
  }

  // The movie export as the movie settings' "Next" starts it, at 640 x 360
  // into `output`. True once it has ended: a message shown or a success told.
  bool runMovieExport(const QString& output) {
    project_->shareOptionsDict().insert(model::kShareServiceName, "PhotoLibrary");
    project_->shareOptionsDict().insert(views::kShareVideoSize, 0);
    SlideshowProject::setStrOutputVideoPath(output);
    SlideshowProject::setStrVideoOutputFormat("MP4");
    const std::size_t alerts = prompts_.alerts.size(), confirms = prompts_.confirms.size();
    if (!controller_->startEncodingMovieFile()) return prompts_.alerts.size() > alerts;
    return test::waitUntil(
        [&] { return prompts_.alerts.size() > alerts || prompts_.confirms.size() > confirms; }, 240000);
  }

  // One run of the road into `folder` (the image, or the movies' output folder).
  bool runRoad(Road road, const QString& folder) {
    return road == Road::Disc ? runImageRoad(folder + "/Trip.iso") : runMovieExport(folder);
  }

  // The road's run with nothing failing: true when it made its image or movie.
  bool roadWorks(Road road, const QString& folder) {
    if (road == Road::Disc) return makeImage(folder + "/Trip.iso") && QFileInfo::exists(folder + "/Trip.iso");
    const std::size_t alerts = prompts_.alerts.size();
    EXPECT_TRUE(runMovieExport(folder));
    for (std::size_t i = alerts; i < prompts_.alerts.size(); ++i) ADD_FAILURE() << prompts_.alerts[i].title.toStdString();
    return prompts_.alerts.size() == alerts && QFileInfo::exists(folder + "/Trip.mp4");
  }

  // Plays the preview from the first slide, looping, as its view does (a
  // frame at each tick the pacing lets through), until `done`; then stops.
  bool playPreviewUntil(const std::function<bool()>& done) {
    project_->setBPlayLoop(true);
    controller_->setNCurrentSlideshowItemIndex(0);
    controller_->play();
    const bool reached = test::waitUntil(
        [&] {
          if (gl_->makeCurrent() && director_->directorStatus() == 1 && !director_->DropOrPaddingFrame())
            director_->playOneFrame();
          return done();
        },
        240000);
    gl_->doneCurrent();
    controller_->stop();
    project_->setBPlayLoop(false);
    return reached;
  }

  QList<MusicItemPtr> menuSongs_;  // the menu's songs before place()
};

TEST_F(ReadingStopTest, AFileWhoseHelperFailsEndsTheRunNamingItAndTheNextRunWorks) {
  if (!EncoderController::deviceSupportsVideoEncoding()) GTEST_SKIP() << "no H.264 encoder";
  // As added: clips copied into the project, their stills beside the photos;
  // songs copied into Contents.
  const QString clips = project_->strProjectVideoFileDirectory();
  const QString contents = project_->strMacProjectBundleContentsPath();
  const QString silentVictim = makeClip(clips + "/victim.mp4", false, 0.5);
  const QString silentGood = makeClip(clips + "/holiday.mp4", false, 0.5);
  const QString voicedVictim = makeClip(clips + "/victim-voice.mp4", true, 3);
  const QString voicedGood = makeClip(clips + "/holiday-voice.mp4", true, 3);
  const QString songVictim = makeSong(contents + "/victim-song.m4a");
  const QString songGood = makeSong(contents + "/song.m4a");
  for (const QString& file : {silentVictim, silentGood, voicedVictim, voicedGood, songVictim, songGood})
    ASSERT_FALSE(file.isEmpty());
  const auto files = [&](Victim victim) {
    switch (victim) {
      case Victim::ClipPictures: return std::pair{silentVictim, silentGood};
      case Victim::ClipSound: return std::pair{voicedVictim, voicedGood};
      case Victim::Song:
      case Victim::MenuSong: break;
    }
    return std::pair{songVictim, songGood};
  };
  const char* const crash = "could not be read";
  // A reading that runs on: its helper waits at the third read, and the
  // test ends it as its processor-time limit would (TimeLimitAtGate).
  const char* const stall = "takes longer than the";
  const Row rows[] = {
      {"disc, clip pictures crash", Road::Disc, "", Victim::ClipPictures, "stream-crash", crash},
      {"disc, clip pictures stall", Road::Disc, "", Victim::ClipPictures, "stream-stall", stall},
      {"disc, clip sound crash", Road::Disc, "", Victim::ClipSound, "stream-crash", crash},
      {"disc, clip sound stall", Road::Disc, "", Victim::ClipSound, "stream-stall", stall},
      // The menu's pictures show the clip slide's still; the menu stream is
      // made first, and the show's stream stops on the clip.
      {"disc with a menu, clip pictures crash", Road::Disc, "starlight", Victim::ClipPictures, "stream-crash", crash},
      {"disc with a menu, clip pictures stall", Road::Disc, "starlight", Victim::ClipPictures, "stream-stall", stall},
      {"disc, song crash", Road::Disc, "", Victim::Song, "stream-crash", crash},
      {"disc with a menu, the menu's song crash", Road::Disc, "starlight", Victim::MenuSong, "stream-crash", crash},
      {"movie, clip pictures crash", Road::Movie, "", Victim::ClipPictures, "stream-crash", crash},
      {"movie, clip sound crash", Road::Movie, "", Victim::ClipSound, "stream-crash", crash},
      {"movie, clip sound stall", Road::Movie, "", Victim::ClipSound, "stream-stall", stall},
      {"movie, song crash", Road::Movie, "", Victim::Song, "stream-crash", crash},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    chooseMenu(row.menu);
    const auto [victim, good] = files(row.victim);
    const QString noun = row.victim == Victim::ClipPictures ? "The clip \"" : "The sound file \"";
    // The fault strikes at the third read of every stream of a file whose
    // name holds "victim".
    IsolatedDecoding isolated(test::streamTestConfig(QString(row.fault) + ":victim"));
    ASSERT_NO_FATAL_FAILURE(place(row.victim, victim));
    const QString folder = test::freshDir(QString("reading-stop-%1").arg(&row - rows));
    // A decode helper alive in the sanitizer builds keeps its report file
    // in the private temporary folder until it ends: not the run's.
    const auto runFiles = [&] {
      QStringList all = folders();
      all.removeIf([](const QString& path) { return path.contains("/decode-helper-report."); });
      return all;
    };
    const QStringList before = runFiles();
    const std::size_t alerts = prompts_.alerts.size(), confirms = prompts_.confirms.size();
    std::optional<test::TimeLimitAtGate> timeLimit;
    if (QByteArray(row.fault) == "stream-stall") {
      ASSERT_NO_FATAL_FAILURE(test::makeGate(victim));
      timeLimit.emplace(victim);
    }

    ASSERT_TRUE(runRoad(row.road, folder));
    ASSERT_EQ(prompts_.alerts.size(), alerts + 1);
    EXPECT_EQ(prompts_.confirms.size(), confirms) << "never told as a success";
    const QString told = prompts_.alerts.back().title;
    EXPECT_TRUE(told.startsWith(noun + victim + "\"") && told.contains(row.words)) << told.toStdString();
    if (timeLimit) {
      EXPECT_NE(timeLimit->signalled(), 0) << "the run ended before its reading waited at the fault";
      timeLimit.reset();
    }
    // The run's own threads may still be ending: wait for the folders, then
    // compare them.
    test::waitUntil([&] { return runFiles() == before; }, 30000);
    EXPECT_EQ(runFiles(), before);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(project_->EncodingSlideshow());
    EXPECT_FALSE(controller_->encoderController());

    // The application goes on: the same show with a file its helper reads
    // makes its image or movie.
    unplace(row.victim);
    ASSERT_NO_FATAL_FAILURE(place(row.victim, good));
    EXPECT_TRUE(roadWorks(row.road, folder));
    EXPECT_FALSE(project_->EncodingSlideshow());
    unplace(row.victim);
    QDir(folder).removeRecursively();
  }
}

// A clip whose pictures grow part-way (a small stream followed by a far
// larger one) ends the movie export and the DVD road in the clip's own
// words, with no bare "ERROR" under them.
TEST_F(ReadingStopTest, AClipThatGrowsPartWayIsRefusedInItsOwnWordsAlone) {
  if (!EncoderController::deviceSupportsVideoEncoding()) GTEST_SKIP() << "no H.264 encoder";
  chooseMenu("");
  const QString clips = project_->strProjectVideoFileDirectory();
  const auto encode = [&](const QString& source, const QString& name) {
    const QString path = clips + "/" + name;
    const auto r = Task::run(Task::findExecutable("ffmpeg"),
                             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "mjpeg",
                              "-f", "mjpeg", path},
                             600000);
    return r.ok() ? path : QString();
  };
  const QString small = encode("testsrc=size=320x240:rate=10:duration=0.5", "small.mjpeg");
  const QString large = encode("testsrc=size=4096x4096:rate=10:duration=0.3", "large.mjpeg");
  ASSERT_FALSE(small.isEmpty() || large.isEmpty());
  const QString grows = clips + "/grows.mjpeg";
  {
    QFile first(small), second(large), joined(grows);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) &&
                joined.open(QIODevice::WriteOnly));
    joined.write(first.readAll() + second.readAll());
  }
  QFile::remove(small);
  QFile::remove(large);
  IsolatedDecoding isolated(test::streamTestConfig());
  ASSERT_NO_FATAL_FAILURE(place(Victim::ClipPictures, grows));

  for (const auto& [name, road] : {std::pair{"movie", Road::Movie}, std::pair{"disc", Road::Disc}}) {
    SCOPED_TRACE(name);
    const QString folder = test::freshDir(QString("reading-stop-grows-%1").arg(name));
    const std::size_t alerts = prompts_.alerts.size();
    ASSERT_TRUE(runRoad(road, folder));
    ASSERT_EQ(prompts_.alerts.size(), alerts + 1);
    const test::Prompted& told = prompts_.alerts.back();
    EXPECT_TRUE(told.title.startsWith("The clip \"" + grows + "\" changes its picture size part-way"))
        << told.title.toStdString();
    EXPECT_EQ(told.message, "") << "a bare line under the clip's own words";
    EXPECT_FALSE(project_->EncodingSlideshow());
    QDir(folder).removeRecursively();
  }
  unplace(Victim::ClipPictures);
}

// A reading stopped from outside belongs to the run it stopped. With the
// same clip slide (nothing replaced in the show), a run whose clip's helper
// crashes part-way is followed by one whose helper reads the clip: that run
// reads the clip afresh, the movie export and the DVD road make their movie
// or image, and the preview plays the clip past the picture where the
// stopped run's reading ended.
TEST_F(ReadingStopTest, AReadingStoppedInOneRunIsNotTheNextRunsWhicheverRoadRunsIt) {
  if (!EncoderController::deviceSupportsVideoEncoding()) GTEST_SKIP() << "no H.264 encoder";
  chooseMenu("");
  // Long enough that the preview shows it for seconds after its reading
  // stopped at its third picture (0.2 s).
  const QString victim = makeClip(project_->strProjectVideoFileDirectory() + "/victim.mp4", false, 3);
  ASSERT_FALSE(victim.isEmpty());
  std::shared_ptr<VideoSlideItem> slide;
  {
    IsolatedDecoding isolated(test::streamTestConfig());
    QString error;
    slide = VideoSlideItem::makeWithClipAndPictures(victim, project_->strMacProjectBundleContentsPath(), &error);
    ASSERT_TRUE(slide) << error.toStdString();
  }
  project_->slideshowArray().insert(1, slide);

  enum class Run { Movie, Disc, Preview };
  struct Pair {
    const char* name;
    Run stopped, next;
  };
  const Pair pairs[] = {
      {"movie after a stopped movie", Run::Movie, Run::Movie},
      {"disc after a stopped disc", Run::Disc, Run::Disc},
      {"preview after a stopped preview", Run::Preview, Run::Preview},
      {"movie after a stopped preview", Run::Preview, Run::Movie},
      {"preview after a stopped movie", Run::Movie, Run::Preview},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    const QString folder = test::freshDir(QString("reading-stop-next-%1").arg(&pair - pairs));
    {
      // The fault strikes at the third picture of every stream of the clip.
      IsolatedDecoding isolated(test::streamTestConfig("stream-crash:victim"));
      if (pair.stopped == Run::Preview) {
        // The window is told in the reading's words (the export's are the
        // same), once, while the last picture stays.
        QStringList told;
        ObserverGuard watch(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(
                                model::kNotifyClipPreviewStopped,
                                [&](const Notification& note) { told << note.object.toString(); }));
        QString words;
        EXPECT_TRUE(playPreviewUntil([&] {
          words = slide->readingError();
          return !words.isEmpty() && !told.isEmpty();
        })) << "the preview's reading of the clip never stopped, or the window was not told";
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.front(), words);
        EXPECT_TRUE(told.front().contains("victim.mp4")) << told.front().toStdString();
      } else {
        const std::size_t alerts = prompts_.alerts.size();
        ASSERT_TRUE(runRoad(pair.stopped == Run::Disc ? Road::Disc : Road::Movie, folder));
        ASSERT_EQ(prompts_.alerts.size(), alerts + 1);
        const QString told = prompts_.alerts.back().title;
        EXPECT_TRUE(told.startsWith("The clip \"" + victim + "\"") && told.contains("could not be read"))
            << told.toStdString();
      }
    }

    IsolatedDecoding isolated(test::streamTestConfig());
    switch (pair.next) {
      case Run::Movie:
        EXPECT_TRUE(roadWorks(Road::Movie, folder));
        break;
      case Run::Disc:
        EXPECT_TRUE(roadWorks(Road::Disc, folder));
        break;
      case Run::Preview:
        EXPECT_TRUE(playPreviewUntil([&] { return slide->currentClipTime() >= 0.5; }))
            << "the preview showed no picture of the clip past where the stopped reading ended";
        break;
    }
    QDir(folder).removeRecursively();
  }
  project_->slideshowArray().removeAt(1);
}

// Cancelled while the clip's helper stalls mid-stream (its watchdog far
// beyond the test's time), the run ends at once: the clip's reading is
// ended, not waited for, nothing is told (a cancel is no failure), and the
// run leaves nothing of its own behind.
TEST_F(ReadingStopTest, ARunCancelledWhileItsClipStallsEndsAtOnceAndLeavesNothing) {
  chooseMenu("");
  const QString clips = project_->strProjectVideoFileDirectory();
  const QString contents = project_->strMacProjectBundleContentsPath();
  const QString victim = makeClip(clips + "/victim.mp4", false, 0.5);
  ASSERT_FALSE(victim.isEmpty());
  DecodeHelperPool::Config config = test::streamTestConfig("stream-stall:victim");
  config.bounds.seconds = 3600;
  IsolatedDecoding isolated(config);
  QString error;
  auto slide = VideoSlideItem::makeWithClipAndPictures(victim, contents, &error);
  ASSERT_TRUE(slide) << error.toStdString();
  project_->slideshowArray().insert(1, slide);
  const auto withoutReports = [](QStringList all) {
    all.removeIf([](const QString& path) { return path.contains("/decode-helper-report."); });
    return all;
  };
  const QStringList before = withoutReports(folders());
  test::makeGate(victim);
  const std::size_t alerts = prompts_.alerts.size();
  // The show's stream alone, as the burn road starts it (the slides drawn
  // as an export draws them).
  project_->setEncodingSlideshow(true);
  ASSERT_TRUE(controller_->createDVDMPEGIIFile());
  const auto run = controller_->dvdMpegIICreateObject();
  ASSERT_TRUE(run);

  // Opens once the clip's helper waits on the gate, at its third picture.
  int writer = -1;
  const bool stalledInTime = test::waitUntil([&] {
    writer = ::open(QFile::encodeName(victim + ".gate").constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0;
  }, 240000);
  EXPECT_TRUE(stalledInTime);
  const pid_t stalled = stalledInTime ? test::helperSeenWaitingOn(victim) : 0;
  EXPECT_NE(stalled, 0);
  // As the progress window's Cancel.
  project_->setBExportProgressCancelButtonClicked(true);
  NotificationCenter::defaultCenter().post(views::kNotifyCancelEncodingVideo);
  EXPECT_TRUE(test::waitUntil([&] { return run->runFinished(); }, test::kHangGuardMs)) << "the cancel waited on the stalled clip";
  EXPECT_TRUE(test::waitUntil([&] { return test::processStat(stalled).state == 0; }, test::kHangGuardMs)) << "ended and reaped";
  // Whatever happened, no helper waits on the gate from here: the run ends.
  if (writer < 0) writer = ::open(QFile::encodeName(victim + ".gate").constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  QFile::remove(victim + ".gate");
  ASSERT_TRUE(test::waitUntil([&] { return run->runFinished(); }, 240000));
  EXPECT_EQ(prompts_.alerts.size(), alerts) << "a cancel is no failure";
  test::waitUntil([&] { return withoutReports(folders()) == before; }, 30000);
  EXPECT_EQ(withoutReports(folders()), before);
  project_->setEncodingSlideshow(false);
  project_->setBExportProgressCancelButtonClicked(false);
  project_->slideshowArray().removeAt(1);
}

}  // namespace
}  // namespace tessaly
