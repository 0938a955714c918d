// The DVD road of the main window ending in a disc image file, with the real
// tools: a three-slide show becomes an ISO 9660 image that holds a
// DVD-Video folder whose streams ffprobe reads; with a menu the disc starts
// on it (its button subpicture there), without one it plays the show at
// once. The circle of the slides is still round on the disc, 4:3 or 16:9.
// The image replaces an older file only when it is complete. The menu alone
// becomes a movie in the output folder. However a run ends (finished,
// cancelled, a tool failing at any step), the project's folder and the
// private temporary folder are left as they were, and a quit ends the run
// even when its tool or a thread of it never ends by itself.

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "dvd/DVDAuthorObject.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/MyBurnObject.h"
#include "encode/ExportThreads.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "views/dialogs/ExportProgressWindowController.h"
#include "platform/Task.h"
#include "platform/gl/GLContext.h"
#include "render/RenderHooks.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"

#include "platform/Dispatch.h"
#include "platform/TemporaryDirectory.h"

#include "../../dvd/DVDPictureShape.h"
#include "DVDRoadFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tessaly {
namespace {

// One file of the image, read by isoinfo.
QByteArray fileInImage(const QString& image, const QString& path) {
  const auto r = Task::run(Task::findExecutable("isoinfo"), {"-i", image, "-x", path + ";1"}, 600000);
  return r.ok() ? r.standardOutput : QByteArray();
}

// ffprobe's streams of a file: "codec_name" -> the stream.
QMap<QString, QJsonObject> probeStreams(const QString& path) {
  const auto r = Task::run(Task::findExecutable("ffprobe"),
                           {"-v", "error", "-probesize", "50M", "-analyzeduration", "50M", "-show_streams", "-of",
                            "json", path},
                           600000);
  QMap<QString, QJsonObject> streams;
  for (const QJsonValue& v : QJsonDocument::fromJson(r.standardOutput).object().value("streams").toArray())
    streams.insert(v.toObject().value("codec_name").toString(), v.toObject());
  return streams;
}

// The first command of the disc's first-play program chain in VIDEO_TS.IFO:
// 8 bytes, empty when there is none.
QByteArray firstPlayCommand(const QByteArray& ifo) {
  auto be = [&ifo](qsizetype at, int bytes) -> qint64 {
    if (at < 0 || at + bytes > ifo.size()) return -1;
    qint64 v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | uchar(ifo[at + i]);
    return v;
  };
  const qint64 pgc = be(0x84, 4);
  const qint64 table = pgc < 0 ? -1 : be(pgc + 0xe4, 2);
  if (table <= 0 || be(pgc + table, 2) <= 0) return {};
  return ifo.mid(pgc + table + 8, 8);
}

class DVDImageRoadTest : public test::DVDRoadFixture {
 protected:
  // The quit's end of the runs with its deadline a hang guard: it returns
  // once every thread of the runs has ended, true then. Its own deadline
  // (5 s) a loaded machine can pass while a thread is still ending; the quit
  // then gives up by design, which AQuitEndsWhateverTheRunDoes tests.
  bool endRunsAtQuit() {
    return controller_->endRunningExportAtQuit(std::chrono::steady_clock::now() +
                                               test::hangGuard(std::chrono::minutes(1)));
  }

  // After a quit ended a run: the run's objects gone, the folders as
  // `before`, no image in `imageFolder`, the show as it was and nothing told.
  // The quit has ended this controller's runs for good: the next run gets a
  // new one.
  void expectQuitLeftNothing(const QStringList& before, const QString& imageFolder) {
    EXPECT_FALSE(controller_->dvdMpegIICreateObject() || controller_->dvdAuthorObj() || controller_->myburnObj());
    EXPECT_EQ(folders(), before);
    EXPECT_TRUE(QDir(imageFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(project_->EncodingSlideshow());
    EXPECT_TRUE(project_->bPlayLoop());
    EXPECT_TRUE(prompts_.alerts.empty());
    controller_->setDirector(nullptr);
    controller_ = SlideshowMainObject::create();
    controller_->awakeFromNib();
    controller_->setDirector(director_);
    project_->setBExportProgressCancelButtonClicked(false);
  }

  // The show's title as a viewer sees it: a frame inside the first slide,
  // the circle's box in it and the stream's pixel shape.
  struct Title {
    test::VideoShape shape;
    QImage frame;
    QRect circle;
  };
  static Title titleOf(const QString& vob) {
    Title title;
    title.shape = test::videoShape(vob);
    title.frame = test::decodeLumaFrame(vob, 6, title.shape.size);
    title.circle = test::brighterThan(title.frame, 150);
    return title;
  }

};

TEST_F(DVDImageRoadTest, AShowWithAMenuBecomesADiscImage) {
  chooseMenu("starlight");
  const QString folder = test::freshDir("image-menu");
  const QString image = folder + "/Trip.iso";
  {
    QFile older(image);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an older image");
  }
  const QStringList before = folders();
  ASSERT_TRUE(makeImage(image));
  EXPECT_TRUE(partFiles(folder).isEmpty());
  ASSERT_GT(QFileInfo(image).size(), 100 * 2048);
  // Nothing of the run is left: not its menu pictures and slides, streams,
  // work files or authored folder.
  EXPECT_EQ(folders(), before);

  const auto listing = Task::run(Task::findExecutable("isoinfo"), {"-l", "-i", image}, 600000);
  ASSERT_TRUE(listing.ok()) << listing.error.toStdString();
  const QString text = QString::fromLocal8Bit(listing.standardOutput);
  EXPECT_TRUE(text.contains("Directory listing of /VIDEO_TS/")) << text.toStdString();
  for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_0.VOB", "VTS_01_1.VOB"})
    EXPECT_TRUE(text.contains(name)) << name;

  // The menu: MPEG-2 at NTSC size with the button subpicture.
  const QString scratch = test::freshDir("image-menu-files");
  const QByteArray menu = fileInImage(image, "/VIDEO_TS/VTS_01_0.VOB");
  ASSERT_FALSE(menu.isEmpty());
  QFile menuFile(scratch + "/menu.vob");
  ASSERT_TRUE(menuFile.open(QIODevice::WriteOnly) && menuFile.write(menu) == menu.size());
  menuFile.close();
  auto streams = probeStreams(menuFile.fileName());
  ASSERT_TRUE(streams.contains("mpeg2video")) << QStringList(streams.keys()).join(",").toStdString();
  EXPECT_EQ(streams["mpeg2video"].value("width").toInt(), 720);
  EXPECT_EQ(streams["mpeg2video"].value("height").toInt(), 480);
  EXPECT_TRUE(streams.contains("dvd_subtitle")) << QStringList(streams.keys()).join(",").toStdString();
  // The menu's motion is letterboxed like the show (4:3 NTSC: lines 60 to
  // 419 hold the picture).
  const QImage menuFrame = test::decodeLumaFrame(menuFile.fileName(), 6, QSize(720, 480));
  ASSERT_FALSE(menuFrame.isNull());
  const QRect menuPicture = test::brighterThan(menuFrame, 40);
  EXPECT_TRUE(QRect(0, 58, 720, 364).contains(menuPicture))
      << menuPicture.top() << " to " << menuPicture.bottom();

  // The show.
  const QByteArray show = fileInImage(image, "/VIDEO_TS/VTS_01_1.VOB");
  QFile showFile(scratch + "/show.vob");
  ASSERT_TRUE(showFile.open(QIODevice::WriteOnly) && showFile.write(show) == show.size());
  showFile.close();
  streams = probeStreams(showFile.fileName());
  ASSERT_TRUE(streams.contains("mpeg2video"));
  EXPECT_EQ(streams["mpeg2video"].value("height").toInt(), 480);
  // The project's default DVD is NTSC 4:3: the 16:9 show is letterboxed and
  // its circle stays round.
  const Title title = titleOf(showFile.fileName());
  ASSERT_FALSE(title.frame.isNull());
  ASSERT_TRUE(title.circle.isValid());
  EXPECT_NEAR(test::shownAspect(title.circle, title.shape.pixelAspect), 1.0, 0.02)
      << title.circle.width() << "x" << title.circle.height() << " pixels of shape " << title.shape.pixelAspect;
  EXPECT_TRUE(QRect(0, 58, 720, 364).contains(test::brighterThan(title.frame, 30)));

  // The disc starts on the title set's menu.
  const QByteArray first = firstPlayCommand(fileInImage(image, "/VIDEO_TS/VIDEO_TS.IFO"));
  ASSERT_EQ(first.size(), 8);
  EXPECT_EQ(first.left(2), QByteArray("\x30\x06", 2)) << first.toHex().toStdString();
}

TEST_F(DVDImageRoadTest, WithoutAMenuTheImagePlaysTheShowAtOnce) {
  chooseMenu("");
  project_->setBTVSystemPAL(true);
  project_->setBDVDVideoAspect16_9(true);
  const QString folder = test::freshDir("image-plain");
  const QString image = folder + "/Trip.iso";
  const QStringList before = folders();
  ASSERT_TRUE(makeImage(image));
  EXPECT_TRUE(partFiles(folder).isEmpty());
  EXPECT_EQ(folders(), before);

  const auto listing = Task::run(Task::findExecutable("isoinfo"), {"-l", "-i", image}, 600000);
  const QString text = QString::fromLocal8Bit(listing.standardOutput);
  EXPECT_TRUE(text.contains("VIDEO_TS.IFO") && text.contains("VTS_01_0.IFO") && text.contains("VTS_01_1.VOB"))
      << text.toStdString();
  EXPECT_FALSE(text.contains("VTS_01_0.VOB"));  // no menu stream

  const QString scratch = test::freshDir("image-plain-files");
  const QByteArray show = fileInImage(image, "/VIDEO_TS/VTS_01_1.VOB");
  QFile showFile(scratch + "/show.vob");
  ASSERT_TRUE(showFile.open(QIODevice::WriteOnly) && showFile.write(show) == show.size());
  showFile.close();
  const auto streams = probeStreams(showFile.fileName());
  ASSERT_TRUE(streams.contains("mpeg2video"));
  EXPECT_EQ(streams["mpeg2video"].value("width").toInt(), 720);
  EXPECT_EQ(streams["mpeg2video"].value("height").toInt(), 576);
  // 16:9: the picture fills the frame, players widen it, the circle is round.
  const Title title = titleOf(showFile.fileName());
  ASSERT_TRUE(title.circle.isValid());
  EXPECT_NEAR(test::shownAspect(title.circle, title.shape.pixelAspect), 1.0, 0.02)
      << title.circle.width() << "x" << title.circle.height() << " pixels of shape " << title.shape.pixelAspect;

  // First play jumps straight to title 1.
  const QByteArray first = firstPlayCommand(fileInImage(image, "/VIDEO_TS/VIDEO_TS.IFO"));
  EXPECT_EQ(first, QByteArray("\x30\x02\x00\x00\x00\x01\x00\x00", 8)) << first.toHex().toStdString();
}

TEST_F(DVDImageRoadTest, TheMenuAloneIsCopiedToTheOutputFolderAndItsWorkFilesGo) {
  chooseMenu("starlight");
  project_->setBPlayLoop(true);
  const QString output = test::freshDir("menu-movie");
  SlideshowProject::setStrOutputVideoPath(output);
  {
    QFile earlier(output + "/Trip.mpg");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier menu");
  }
  // The DVD pane's preview has drawn the menu's first picture, which the run
  // draws again and leaves.
  manager_->currentDVDMenuTemplate()->buildMenuImagesForPreview();
  ASSERT_EQ(manager_->currentDVDMenuTemplate()->imagesArray().size(), 1);
  const QStringList before = folders();

  // Returns when the finished road has closed the progress window.
  controller_->EncodeDVDMenu();
  ASSERT_TRUE(test::waitUntil([&] { return !prompts_.confirms.empty() || !prompts_.alerts.empty(); }, 240000));
  ASSERT_TRUE(prompts_.alerts.empty()) << prompts_.alerts[0].title.toStdString() << " "
                                       << prompts_.alerts[0].message.toStdString();
  EXPECT_EQ(prompts_.confirms[0].title, "Congratulations! Movie file has been created successfully!");

  // The copy takes the next free name; the earlier file is kept.
  const QString copy = output + "/Trip-1.mpg";
  EXPECT_EQ(controller_->lastExportedMovie(), copy);
  QFile earlier(output + "/Trip.mpg");
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "an earlier menu");
  const auto streams = probeStreams(copy);
  ASSERT_TRUE(streams.contains("mpeg2video")) << QStringList(streams.keys()).join(",").toStdString();
  EXPECT_EQ(streams["mpeg2video"].value("width").toInt(), 720);

  // The run is over: nothing of it is left in the project or the work folder,
  // and the show plays as before.
  EXPECT_TRUE(controller_->dvdMenuMoviePath().isEmpty());
  EXPECT_FALSE(controller_->dvdMpegIICreateObject());
  EXPECT_TRUE(manager_->dvdMenuSlideArray().isEmpty());
  EXPECT_EQ(folders(), before);
  EXPECT_TRUE(QFileInfo::exists(manager_->currentDVDMenuTemplate()->imagesArray().value(0)));
  EXPECT_TRUE(project_->bPlayLoop());
}

// However the road ends without its image, the project's folder and the
// private temporary folder are as they were, no image or part file is left
// and the show plays as before: cancelled while the menu's pictures are
// made, or while the show's stream is made (the menu's pictures, slides and
// stream made by then), or a tool failing at its step: ffmpeg (the streams,
// the menu's pictures already made), dvdauthor (the authoring), mkisofs
// (the image).
TEST_F(DVDImageRoadTest, EveryOtherEndLeavesTheFoldersAsTheyWere) {
  chooseMenu("starlight");
  project_->setBPlayLoop(true);
  const QString tools = test::freshDir("failing-tools");
  const QByteArray path = qgetenv("PATH");
  struct Cancel {
    const char* tool;  // cancelled as this tool starts its `run`th run
    int run;
  };
  const QMap<QString, Cancel> cancels{{"cancel-menu", {"pngquant", 1}}, {"cancel-show", {"ffmpeg", 2}}};
  for (const char* ending : {"cancel-menu", "cancel-show", "ffmpeg", "dvdauthor", "mkisofs"}) {
    SCOPED_TRACE(ending);
    const bool cancel = cancels.contains(ending);
    const QString folder = test::freshDir(QString("image-end-") + ending);
    const QStringList before = folders();
    const std::size_t alerts = prompts_.alerts.size();
    const auto earlierBurn = controller_->myburnObj();
    std::atomic<int> runs{0};
    if (cancel) {
      // Cancel as the person would, from the progress window, once the step runs.
      const Cancel at = cancels.value(ending);
      Task::setLaunchObserverForTesting([&, at](const QString& program) {
        if (QFileInfo(program).fileName() != at.tool || ++runs != at.run) return;
        Dispatch::asyncMain([this] {
          if (ExportProgressWindowController* progress = controller_->exportProgressWC()) progress->cancelButtonClicked();
        });
      });
    } else {
      // A tool of that name that refuses, found first on the path.
      QFile tool(tools + "/" + ending);
      ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
      tool.write("#!/bin/sh\necho 'refused for the test' >&2\nexit 3\n");
      tool.close();
      tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      qputenv("PATH", (tools + ":").toUtf8() + path);
    }
    controller_->burnSetupRunner = [folder](QWidget*) { return BurnSetup{{}, false, folder + "/Trip.iso"}; };
    controller_->BurnDVDButtonClicked();
    const bool ended = test::waitUntil(
        [&] {
          if (cancel)
            return runs >= cancels.value(ending).run && !controller_->dvdMpegIICreateObject() &&
                   controller_->dvdRunFiles()->paths().isEmpty();
          if (QString(ending) == "mkisofs")
            return controller_->myburnObj() != earlierBurn && controller_->myburnObj()->ended();
          return prompts_.alerts.size() > alerts;
        },
        240000);
    Task::setLaunchObserverForTesting({});
    qputenv("PATH", path);
    QFile::remove(tools + "/" + ending);
    ASSERT_TRUE(ended);
    if (!cancel && QString(ending) != "mkisofs")
      EXPECT_TRUE(prompts_.alerts.back().title.contains(ending)) << prompts_.alerts.back().title.toStdString();
    if (QString(ending) == "mkisofs") EXPECT_FALSE(controller_->myburnObj()->succeeded());
    // The stream step's own threads may still be ending: wait for the
    // folders, then compare them.
    test::waitUntil([&] { return folders() == before; }, 30000);
    EXPECT_EQ(folders(), before);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(project_->EncodingSlideshow());
    EXPECT_TRUE(project_->bPlayLoop());
  }
}

// A quit at any step of the road (the menu slides, the streams, the
// authoring, the disc image) cancels the run as its Cancel does: when the
// quit's wait returns, every thread of the run has ended (the menu slides'
// worker, the stream thread with its render and tool threads, the
// authoring's, the image's), and the folders are as they were.
TEST_F(DVDImageRoadTest, AQuitAtEveryStepEndsTheRunAndEveryThreadOfIt) {
  chooseMenu("starlight");
  project_->setBPlayLoop(true);
  for (const char* tool : {"pngquant", "ffmpeg", "dvdauthor", "mkisofs"}) {
    SCOPED_TRACE(tool);
    const QString folder = test::freshDir(QString("image-quit-") + tool);
    const QStringList before = folders();
    // The quit comes as the step's tool starts: the controller's end of the
    // quit, with the run's objects as they were then.
    std::shared_ptr<DVDMPEGIICreateObject> streams;
    std::shared_ptr<DVDAuthorObject> author;
    std::shared_ptr<MyBurnObject> burn;
    std::atomic<bool> launched{false};
    bool quit = false;
    bool quitEnded = false;
    Task::setLaunchObserverForTesting([&, tool](const QString& program) {
      if (QFileInfo(program).fileName() != tool || launched.exchange(true)) return;
      Dispatch::asyncMain([&] {
        streams = controller_->dvdMpegIICreateObject();
        author = controller_->dvdAuthorObj();
        burn = controller_->myburnObj();
        quitEnded = endRunsAtQuit();
        quit = true;
      });
    });
    controller_->burnSetupRunner = [folder](QWidget*) { return BurnSetup{{}, false, folder + "/Trip.iso"}; };
    controller_->BurnDVDButtonClicked();
    const bool ended = test::waitUntil([&] { return quit; }, 240000);
    Task::setLaunchObserverForTesting({});
    ASSERT_TRUE(ended);
    EXPECT_TRUE(quitEnded) << "the quit's wait ended with every thread of the run";
    EXPECT_EQ(controller_->roadWorkers().running(), 0);
    const std::chrono::milliseconds now(0);
    if (streams) EXPECT_TRUE(streams->waitUntilThreadsEnd(now));
    if (author) EXPECT_TRUE(author->waitUntilThreadsEnd(now));
    if (burn) EXPECT_TRUE(burn->waitUntilThreadsEnd(now));
    // The step's own owner was there to wait for.
    if (QString(tool) == "ffmpeg") EXPECT_TRUE(streams);
    if (QString(tool) == "dvdauthor") EXPECT_TRUE(author);
    if (QString(tool) == "mkisofs") EXPECT_TRUE(burn);
    expectQuitLeftNothing(before, folder);
  }
}

// A quit ends whatever the run does. The streams' tool ignores SIGTERM (a
// stand-in found first on the path, which never reads its frames); in the
// second case a thread of the run is also held once it has told its end, as
// a thread caught in a call that never returns would be. Either way the quit
// returns with an edit made during the run on disk, the tool killed and
// reaped, and the folders as they were; a thread still held at the quit's
// deadline is left running (and said to be), and ends once let go.
TEST_F(DVDImageRoadTest, AQuitEndsWhateverTheRunDoes) {
  chooseMenu("");
  // The delegate's controller runs the road; the fixture's would hear its
  // notifications too.
  controller_->setDirector(nullptr);
  const std::weak_ptr<SlideshowMainObject> fixtures = controller_;
  controller_.reset();
  ASSERT_TRUE(fixtures.expired());
  const QString tools = test::freshDir("quit-bound-tools");
  const QString pidFile = tools + "/ffmpeg.pid";
  {
    QFile tool(tools + "/ffmpeg");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(QString("#!/bin/sh\ntrap '' TERM\necho $$ > '%1'\nexec sleep 120\n").arg(pidFile).toUtf8());
    tool.close();
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const auto toolPid = [&pidFile] {
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : pid_t(0);
  };
  const struct PathKept {
    QByteArray path = qgetenv("PATH");
    ~PathKept() { qputenv("PATH", path); }
  } pathKept;
  qputenv("PATH", (tools + ":").toUtf8() + pathKept.path);

  const struct {
    const char* name;
    bool threadHeld;
  } cases[] = {{"the tool ignores SIGTERM", false}, {"a thread of the run never ends by itself", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(pidFile);
    const QString folder = test::freshDir(QString("image-quit-bound-%1").arg(c.threadHeld));
    std::mutex mutex;
    std::condition_variable changed;
    bool quitBegun = false;
    bool held = false;
    bool released = false;
    bool guardHit = false;
    const auto release = [&] {
      {
        const std::lock_guard lock(mutex);
        released = true;
      }
      changed.notify_all();
    };
    // The first of the run's threads to end once the quit has begun is held
    // until the test lets it go.
    ExportThreads::setObserversRanHookForTesting([&](const QString&) {
      std::unique_lock lock(mutex);
      if (!c.threadHeld || !quitBegun || held) return;
      held = true;
      guardHit = !changed.wait_for(lock, test::hangGuard(std::chrono::minutes(2)), [&] { return released; });
    });
    const struct HookKept {
      std::function<void()> release;
      ~HookKept() {
        release();
        ExportThreads::setObserversRanHookForTesting({});
        Task::setLaunchObserverForTesting({});
      }
    } hookKept{release};
    {
      AppDelegate delegate(AppDelegate::Window::None);
      delegate.awakeFromNib();
      const QStringList before = folders();
      SlideshowMainObject* controller = delegate.mainObject();
      controller->setDirector(director_);
      // The person quits once the tool runs (the road's progress window is up).
      const QString title = QString("Saved as %1").arg(c.name);
      std::atomic<bool> launched{false};
      bool quit = false;
      bool threadsLeft = false;
      pid_t tool = 0;
      std::shared_ptr<DVDMPEGIICreateObject> streams;
      Task::setLaunchObserverForTesting([&](const QString& program) {
        if (QFileInfo(program).fileName() != "ffmpeg" || launched.exchange(true)) return;
        Dispatch::asyncMain([&] {
          test::waitUntil([&] { return toolPid() > 0; }, 60000);
          tool = toolPid();
          streams = controller->dvdMpegIICreateObject();
          project_->setStrProjectTitle(title);
          project_->setBIsDirty(true);
          {
            const std::lock_guard lock(mutex);
            quitBegun = true;
          }
          delegate.applicationWillTerminate();
          threadsLeft = delegate.threadsLeftAtQuit();
          quit = true;
        });
      });
      controller->burnSetupRunner = [folder](QWidget*) { return BurnSetup{{}, false, folder + "/Trip.iso"}; };
      controller->BurnDVDButtonClicked();
      const bool ended = test::waitUntil([&] { return quit; }, 240000);
      Task::setLaunchObserverForTesting({});
      ASSERT_TRUE(ended);
      ASSERT_GT(tool, 0);
      ASSERT_TRUE(streams);
      if (c.threadHeld) {
        EXPECT_TRUE(threadsLeft) << "the held thread was not said to be left";
      } else if (threadsLeft) {
        // Nothing held: the tool's kill comes 1.5 s into the quit, and a
        // loaded machine can pass the quit's 5 s deadline while the run's
        // threads are still ending after it; the quit leaves them then, by
        // design. They must still end, and the tool with them.
        EXPECT_TRUE(streams->waitUntilThreadsEnd(test::hangGuard(std::chrono::minutes(1))));
      }
      const int gone = ::kill(tool, 0) == -1 ? errno : 0;
      EXPECT_EQ(gone, ESRCH) << "the tool is still there, or was not reaped";
      const auto saved = SlideshowProject::loadBundleProject(project_->strMacProjectBundleFullPath());
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->strProjectTitle(), title);
      EXPECT_EQ(folders(), before);
      EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
      EXPECT_FALSE(project_->EncodingSlideshow());
      {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(held, c.threadHeld);
      }
      release();
      EXPECT_TRUE(streams->waitUntilThreadsEnd(test::hangGuard(std::chrono::minutes(1))));
      controller->setDirector(nullptr);
    }
    EXPECT_FALSE(guardHit);
    EXPECT_TRUE(prompts_.alerts.empty());
  }
}

// The quit during the streams: the run's cancel drops the streams from the
// controller while the quit waits, and their last thread is held just after
// telling its end (as a thread the system has not run again yet). The quit
// still returns only once that thread has ended.
TEST_F(DVDImageRoadTest, AQuitDuringTheStreamsWaitsForTheirThreadThoughTheRunDropsThem) {
  chooseMenu("");
  project_->setBPlayLoop(true);
  const QString folder = test::freshDir("image-quit-dropped");
  const QStringList before = folders();
  std::mutex mutex;
  std::condition_variable changed;
  int passes = 0;              // the quit's waits begun
  bool held = false;           // the streams' last thread is in the hook
  bool checked = false;        // the test has looked after the quit returned
  bool guardHit = false;       // the hook gave up waiting (a hang)
  bool left = false;           // the hook has returned
  controller_->setQuitPassObserverForTesting([&] {
    {
      const std::lock_guard lock(mutex);
      ++passes;
    }
    changed.notify_all();
  });
  ExportThreads::setObserversRanHookForTesting([&](const QString& name) {
    if (name != "DVD stream") return;
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    // Held until the quit waits again (a second pass) or, if it returned
    // instead, until the test has looked.
    guardHit = !changed.wait_for(lock, std::chrono::milliseconds(test::hangGuardMs(60000)),
                                 [&] { return passes >= 2 || checked; });
    left = true;
    changed.notify_all();
  });
  std::shared_ptr<DVDMPEGIICreateObject> streams;
  std::atomic<bool> launched{false};
  bool quit = false;
  bool quitEnded = false;
  bool threadEndedAtReturn = false;
  Task::setLaunchObserverForTesting([&](const QString& program) {
    if (QFileInfo(program).fileName() != "ffmpeg" || launched.exchange(true)) return;
    Dispatch::asyncMain([&] {
      streams = controller_->dvdMpegIICreateObject();
      quitEnded = endRunsAtQuit();
      threadEndedAtReturn = streams && streams->waitUntilThreadsEnd(std::chrono::milliseconds(0));
      quit = true;
    });
  });
  controller_->burnSetupRunner = [folder](QWidget*) { return BurnSetup{{}, false, folder + "/Trip.iso"}; };
  controller_->BurnDVDButtonClicked();
  const bool ended = test::waitUntil([&] { return quit; }, 240000);
  Task::setLaunchObserverForTesting({});
  {
    std::unique_lock lock(mutex);
    checked = true;
    changed.notify_all();
    // The hook's thread leaves it before what it refers to goes.
    if (held) changed.wait_for(lock, std::chrono::milliseconds(test::hangGuardMs(60000)), [&] { return left; });
  }
  ExportThreads::setObserversRanHookForTesting({});
  controller_->setQuitPassObserverForTesting({});
  ASSERT_TRUE(ended);
  ASSERT_TRUE(streams);
  EXPECT_TRUE(held) << "the streams' thread told its end to the quit";
  EXPECT_TRUE(quitEnded);
  EXPECT_TRUE(threadEndedAtReturn);
  EXPECT_FALSE(guardHit);
  expectQuitLeftNothing(before, folder);
}

// A step that ends well just as the quit begins (its success already on its
// way to the main thread, where the quit's own wait delivers it) hands over
// to no next step: the streams start no authoring, the authoring no image.
// When the quit's wait returns, no thread of any step runs, no tool of a
// later step was started and the folders are as they were.
TEST_F(DVDImageRoadTest, AStepEndingAsTheQuitBeginsStartsNoFurtherStep) {
  chooseMenu("");
  project_->setBPlayLoop(true);
  struct Step {
    const char* name;
    std::function<void(std::function<void()>)> hold;  // installs the end-of-step hook
    QStringList laterTools;
  };
  const std::vector<Step> steps{
      {"streams", [](std::function<void()> h) { DVDMPEGIICreateObject::setBeforeSuccessReportedForTesting(std::move(h)); },
       {"spumux", "dvdauthor", "mkisofs"}},
      {"authoring", [](std::function<void()> h) { DVDAuthorObject::setBeforeSuccessReportedForTesting(std::move(h)); },
       {"mkisofs"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const QString folder = test::freshDir(QString("image-step-end-") + step.name);
    const QStringList before = folders();
    std::atomic<bool> held{false};
    std::atomic<int> laterLaunches{0};
    bool quit = false;
    bool quitEnded = false;
    std::shared_ptr<DVDAuthorObject> author;
    // The quit is queued ahead of the step's success, as when the person
    // quits in the instant the step ends.
    step.hold([&] {
      if (held.exchange(true)) return;
      Dispatch::asyncMain([&] {
        author = controller_->dvdAuthorObj();
        quitEnded = endRunsAtQuit();
        quit = true;
      });
    });
    Task::setLaunchObserverForTesting([&](const QString& program) {
      if (held && step.laterTools.contains(QFileInfo(program).fileName())) ++laterLaunches;
    });
    controller_->burnSetupRunner = [folder](QWidget*) { return BurnSetup{{}, false, folder + "/Trip.iso"}; };
    controller_->BurnDVDButtonClicked();
    const bool ended = test::waitUntil([&] { return quit; }, 240000);
    step.hold({});
    ASSERT_TRUE(ended);
    test::drainMainQueue();
    Task::setLaunchObserverForTesting({});
    EXPECT_EQ(laterLaunches.load(), 0);
    EXPECT_TRUE(quitEnded);
    EXPECT_EQ(controller_->roadWorkers().running(), 0);
    if (author) {
      EXPECT_TRUE(author->waitUntilThreadsEnd(std::chrono::milliseconds(0)));
    }
    expectQuitLeftNothing(before, folder);
  }
}

// A quit while a disc in a drive is being written asks first: the person may
// keep burning (the quit is refused) or stop it (the quit cancels the burn
// and waits for its thread).
TEST_F(DVDImageRoadTest, AQuitWhileADiscIsWrittenAsksThePerson) {
  chooseMenu("");
  const QString disc = test::freshDir("drive") + "/disc.iso";
  const QStringList before = folders();
  std::mutex mutex;
  std::condition_variable changed;
  bool writing = false;
  bool release = false;
  MyBurnObject::setWritingObserverForTesting([&] {
    std::unique_lock lock(mutex);
    writing = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  const auto letGo = [&] {
    {
      const std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
  };
  controller_->burnSetupRunner = [disc](QWidget*) { return BurnSetup{"stdio:" + disc, false, {}}; };
  controller_->BurnDVDButtonClicked();
  const bool started = test::waitUntil(
      [&] {
        const std::lock_guard lock(mutex);
        return writing;
      },
      240000);
  if (!started) letGo();
  ASSERT_TRUE(started);
  const auto burn = controller_->myburnObj();
  ASSERT_TRUE(burn && burn->writingDisc());

  prompts_.confirmAnswer = true;  // "Continue Burning"
  EXPECT_FALSE(controller_->mayQuitNow());
  ASSERT_EQ(prompts_.confirms.size(), 1u);
  EXPECT_EQ(prompts_.confirms[0].title, "A disc is being burned.");
  EXPECT_TRUE(burn->writingDisc());

  prompts_.confirmAnswer = false;  // "Stop Burning and Quit"
  EXPECT_TRUE(controller_->mayQuitNow());
  letGo();
  EXPECT_TRUE(endRunsAtQuit());
  MyBurnObject::setWritingObserverForTesting({});
  EXPECT_TRUE(burn->waitUntilThreadsEnd(std::chrono::milliseconds(0)));
  EXPECT_TRUE(burn->ended());
  EXPECT_FALSE(burn->succeeded());
  EXPECT_EQ(folders(), before);
  EXPECT_TRUE(prompts_.alerts.empty());
}

}  // namespace
}  // namespace tessaly
