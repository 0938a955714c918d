// New, Open and the quit while a reader that only the open project or the
// preview wants holds a decode helper on a file that stalls it (a gated test
// fault, no watchdog): the play's slide loader, its stage background's
// per-slide loader, the stage picture's loader and the cell timeline's
// thumbnails. Each road ends the decode rather than waiting for it: the road
// returns and the helper is ended with the gate never opened. And the disk
// work of Open and New themselves, stalled: Open's look for missing files
// holds its worker, not the window; New's copy of the default song holds
// neither the window nor the quit.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideshowProject.h"
#include "platform/Dispatch.h"
#include "platform/FileCopy.h"
#include "platform/RegularFileCheck.h"
#include "platform/decode/IsolatedDecoding.h"
#include "views/timeline/TimeLineCellViewController.h"

#include "../../platform/decode/HelperKill.h"
#include "StalledPipe.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

using test::ShownWindow;

// The test's end of a stalled file's gate. Held open, the helper reading the
// file waits; a hang guard closes it after two minutes (a road that waited
// for the decode gets it back then, and the test fails on `opened`).
class HeldGate {
 public:
  explicit HeldGate(const QString& file) : file_(file), gate_(QFile::encodeName(file + ".gate")) {}
  ~HeldGate() { release(); }

  // Waits until a helper has opened the gate and is seen holding it (it is
  // mid-read from then on), and holds it.
  bool hold() {
    const bool held = test::waitUntil(
        [&] {
          fd_ = ::open(gate_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO while no reader
          return fd_ >= 0;
        },
        120000);
    if (!held) return false;
    guard_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (released_.wait_for(lock, test::hangGuard(std::chrono::minutes(2)), [&] { return done_; })) return;
      opened_ = true;
      ::close(std::exchange(fd_, -1));
    });
    return test::helperSeenWaitingOn(file_) != 0;
  }
  // Ends the guard; true when it had to open the gate.
  bool release() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    released_.notify_all();
    if (guard_.joinable()) guard_.join();
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    return opened_;
  }

 private:
  QString file_;
  QByteArray gate_;
  int fd_ = -1;
  std::thread guard_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
  bool opened_ = false;
};

enum class Reader { SlideLoader, SlideBackgrounds, StagePicture, CellThumbnails };
enum class Road { New, Open, Quit };

struct Case {
  Reader reader;
  Road road;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  static const char* readers[] = {"SlideLoader", "SlideBackgrounds", "StagePicture", "CellThumbnails"};
  static const char* roads[] = {"New", "Open", "Quit"};
  return std::string(readers[int(info.param.reader)]) + "At" + roads[int(info.param.road)];
}

// Keeps the New and Open prompts as they were and puts them back once the
// test has swapped them.
class PromptsKeptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedNewPrompt = AppDelegate::projectPropertiesPrompt();
    savedOpenPrompt = AppDelegate::projectBundlePrompt();
  }
  void TearDown() override {
    AppDelegate::projectPropertiesPrompt() = savedNewPrompt;
    AppDelegate::projectBundlePrompt() = savedOpenPrompt;
  }

  std::function<std::optional<AppDelegate::NewProjectChoice>(QWidget*)> savedNewPrompt;
  std::function<QString(QWidget*, const QString&)> savedOpenPrompt;
};

class StalledReadsTest : public PromptsKeptTest, public ::testing::WithParamInterface<Case> {};

TEST_P(StalledReadsTest, TheRoadEndsTheStalledDecodeRatherThanWaitingForIt) {
  const Case c = GetParam();
  const QString otherPath = test::openFreshProject("Other")->strMacProjectBundleFullPath();
  auto project = test::openFreshProject("Stalled");
  const QString contents = project->strMacProjectBundleContentsPath();
  // Only the file the reader under test reads has "held" in its name.
  const auto name = [&](const char* kind, int i, Reader reader) {
    const bool held = c.reader == reader && i == 1;
    return QString("%1/%2%3.jpg").arg(contents, kind, held ? QString("held") : QString::number(i));
  };
  for (int i = 0; i < 3; ++i) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(test::writePhoto(name("pic", i, Reader::SlideLoader), {320, 240}));
    slide->setStrThumbFileName(test::writePhoto(QString("%1/th%2.jpg").arg(contents).arg(i), {80, 60}));
    slide->setBackgroudImageFileName(test::writePhoto(name("bk", i, Reader::SlideBackgrounds), {160, 120}));
    project->slideshowArray().append(slide);
  }
  const QString stagePicture = test::writePhoto(contents + "/stageheld.jpg", {320, 240});
  const QString cellThumb = test::writePhoto(contents + "/cellheld.jpg", {80, 60});
  const QString held = c.reader == Reader::StagePicture    ? stagePicture
                       : c.reader == Reader::CellThumbnails ? cellThumb
                       : c.reader == Reader::SlideLoader    ? contents + "/picheld.jpg"
                                                            : contents + "/bkheld.jpg";

  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), test::hangGuardMs()));
  shown.delegate.applicationDidFinishLaunching();  // bundles asked for open at once from now on
  SlideshowMainObject* controller = shown.controller();
  controller->refreshUIForOpenProject();
  ASSERT_TRUE(test::waitUntil(
      [&] { return controller->stillSlide() == project->slideshowArray().first() && controller->stillIsFinished(); },
      60000));

  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.bounds.seconds = 3600;  // no watchdog ends the stalled decode
  config.executable = test::faultingDecodeHelper();
  config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=stall:held";
  IsolatedDecoding isolated(config);
  test::makeGate(held);

  std::unique_ptr<TimeLineCellViewController> cell;
  if (c.reader == Reader::CellThumbnails) {
    // A cell of a slide of its own: the drawn timeline does not read it.
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(test::writePhoto(contents + "/cellpic.jpg", {320, 240}));
    slide->setStrThumbFileName(cellThumb);
    cell = std::make_unique<TimeLineCellViewController>();
    cell->setSItem(slide);
    controller->timelineCellViewArray().append(cell.get());
    controller->refreshUIForOpenProject();
  } else {
    if (c.reader == Reader::StagePicture) project->setStrThemeBackground(stagePicture);
    controller->play();  // from the first slide: the second one's pictures are read ahead
  }
  HeldGate gate(held);
  ASSERT_TRUE(gate.hold()) << "no helper waits on " << held.toStdString();

  QElapsedTimer road;
  road.start();
  switch (c.road) {
    case Road::New: {
      AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
        return std::optional<AppDelegate::NewProjectChoice>({QStringLiteral("Next"), false});
      };
      QAction* item = test::menuAction(shown.delegate.window(), "New Project");
      ASSERT_TRUE(item);
      item->trigger();
      break;
    }
    case Road::Open: {
      AppDelegate::projectBundlePrompt() = [otherPath](QWidget*, const QString&) { return otherPath; };
      QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
      QAction* item = test::menuAction(shown.delegate.window(), "Open Project");
      ASSERT_TRUE(item);
      item->trigger();
      ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 150000));
      break;
    }
    case Road::Quit:
      shown.delegate.applicationWillTerminate();
      break;
  }
  const qint64 roadMs = road.elapsed();
  // The helper goes as the road ends its decode (not by a watchdog: there
  // is none, and the gate stays shut unless the hang guard opens it).
  const bool ended = test::waitUntil([&] { return test::helperWaitingOn(held) == 0; }, 150000);
  const bool opened = gate.release();
  EXPECT_FALSE(opened) << "the road waited for the stalled decode";
  EXPECT_TRUE(ended);
  if (c.road != Road::Quit)
    EXPECT_FALSE(SlideshowProject::currentProject()->strMacProjectBundleFullPath().contains("Stalled"));
  std::cout << "road took " << roadMs << " ms with the decode held\n";
  if (cell) controller->timelineCellViewArray().removeAll(cell.get());
}

INSTANTIATE_TEST_SUITE_P(
    ReadersAndRoads, StalledReadsTest,
    ::testing::Values(Case{Reader::SlideLoader, Road::New}, Case{Reader::SlideLoader, Road::Open},
                      Case{Reader::SlideLoader, Road::Quit}, Case{Reader::SlideBackgrounds, Road::New},
                      Case{Reader::SlideBackgrounds, Road::Open}, Case{Reader::SlideBackgrounds, Road::Quit},
                      Case{Reader::StagePicture, Road::New}, Case{Reader::StagePicture, Road::Open},
                      Case{Reader::StagePicture, Road::Quit}, Case{Reader::CellThumbnails, Road::New},
                      Case{Reader::CellThumbnails, Road::Open}, Case{Reader::CellThumbnails, Road::Quit}),
    caseName);

// A stand-in for disk work that stopped answering: the code under test
// calls hold() where it would wait; the test sees it held and lets it go.
class HeldStep {
 public:
  ~HeldStep() { letGo(); }
  void hold() {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    guardHit_ = !changed_.wait_for(lock, test::hangGuard(std::chrono::minutes(2)), [&] { return released_; });
    left_ = true;
    changed_.notify_all();
  }
  // Main thread: its events run meanwhile (the step may be started from one).
  bool waitUntilHeld() {
    return test::waitUntil([&] {
      const std::lock_guard lock(mutex_);
      return held_;
    });
  }
  // Lets it go and waits until it has left; true when the hang guard had
  // let it go first.
  bool letGo() {
    std::unique_lock lock(mutex_);
    released_ = true;
    changed_.notify_all();
    if (held_) changed_.wait(lock, [&] { return left_; });
    return guardHit_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  bool left_ = false;
  bool guardHit_ = false;
};

using StalledDiskTest = PromptsKeptTest;

// A bundle whose one photo and one song are gone from its folder, beside a
// photo that is there: Open's look for them stalls. The window's queue runs
// meanwhile; once the look goes on, the open ends without the missing slide
// and song, and the bundle is saved so.
TEST_F(StalledDiskTest, OpensLookForMissingFilesHoldsItsWorkerNotTheWindow) {
  QString bundle;
  {
    auto other = test::openFreshProject("Missing");
    const QString contents = other->strMacProjectBundleContentsPath();
    for (const char* name : {"there.jpg", "gone.jpg"}) {
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(test::writePhoto(contents + "/" + name, {320, 240}));
      other->slideshowArray().append(slide);
    }
    auto song = std::make_shared<MusicItem>();
    song->setDictFileMediaItem({{model::kMusicPureFileName, "gone-1.00.wav"}});
    other->musicArray().append(song);
    ASSERT_TRUE(other->setBIsDirty(true));
    SlideshowProject::waitForPendingSaves();
    ASSERT_TRUE(QFile::remove(contents + "/gone.jpg"));
    bundle = other->strMacProjectBundleFullPath();
  }
  test::openFreshProject("Current");
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), test::hangGuardMs()));
  shown.delegate.applicationDidFinishLaunching();

  HeldStep look;
  AppDelegate::missingFilesLookObserverForTesting() = [&look] { look.hold(); };
  AppDelegate::projectBundlePrompt() = [bundle](QWidget*, const QString&) { return bundle; };
  QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
  QAction* item = test::menuAction(shown.delegate.window(), "Open Project");
  ASSERT_TRUE(item);
  item->trigger();
  const bool held = look.waitUntilHeld();
  bool queueRan = false;
  Dispatch::asyncMain([&] { queueRan = true; });
  EXPECT_TRUE(test::waitUntil([&] { return queueRan; })) << "the window waited for the look";
  EXPECT_EQ(opened.count(), 0);
  EXPECT_FALSE(look.letGo()) << "the look was let go by the hang guard";
  AppDelegate::missingFilesLookObserverForTesting() = {};
  ASSERT_TRUE(held);
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
  const auto project = SlideshowProject::currentProject();
  ASSERT_EQ(project->strMacProjectBundleFullPath(), bundle);
  ASSERT_EQ(project->slideshowArray().size(), 1);
  EXPECT_EQ(QFileInfo(project->slideshowArray().first()->fileName()).fileName(), "there.jpg");
  EXPECT_TRUE(project->musicArray().isEmpty());
  SlideshowProject::waitForPendingSaves();
  const auto saved = SlideshowProject::loadBundleProject(bundle);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->slideshowArray().size(), 1);
  EXPECT_TRUE(saved->musicArray().isEmpty());
}

// New lists the default song at once and copies it into the bundle off the
// window's thread: whole when the copy ends; from a source that stalls
// (a named pipe let through for the test, fed a block and then held), or
// into a bundle whose disk stalls as the part file is made, New still ends,
// and the quit gives both copies up without waiting and saves the project,
// leaving nothing of the copies in the bundles.
TEST_F(StalledDiskTest, NewsCopyOfTheDefaultSongHoldsNeitherTheWindowNorTheQuit) {
  test::openFreshProject("Current");
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), test::hangGuardMs()));
  shown.delegate.applicationDidFinishLaunching();
  QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
  const auto newProject = [&](const QString& name) {
    AppDelegate::projectPropertiesPrompt() = [name](QWidget*) {
      return std::optional<AppDelegate::NewProjectChoice>({name, false});
    };
    const int before = opened.count();
    QAction* item = test::menuAction(shown.delegate.window(), "New Project");
    if (item) item->trigger();
    return item && test::waitUntil([&] { return opened.count() > before; });
  };
  // The copy listed under the default song's name in the new project.
  const auto listedCopy = [] {
    const auto project = SlideshowProject::currentProject();
    if (project->musicArray().size() != 1) return QString();
    const MusicItemPtr song = project->musicArray().first();
    EXPECT_EQ(song->strFilePath(), MusicItem::defaultSongResourcePath());
    return project->strMacProjectBundleContentsPath() + "/" +
           song->dictFileMediaItem().value(model::kMusicPureFileName).toString();
  };

  ASSERT_TRUE(newProject("Whole"));
  const QString whole = listedCopy();
  ASSERT_FALSE(whole.isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return shown.delegate.defaultSongCopiesUnderWay() == 0; }));
  EXPECT_EQ(QFileInfo(whole).size(), QFileInfo(MusicItem::defaultSongResourcePath()).size());

  const QString source = test::freshDir("stalled-song") + "/default.mp3";
  ASSERT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
  letNamedPipesThroughForTesting(true);
  test::StalledPipe feed(source, QByteArray(1048576 + 100, 'x'));
  ASSERT_TRUE(feed.opened());
  AppDelegate::defaultSongCopySourceForTesting() = source;
  const bool made = newProject("Stalled");
  AppDelegate::defaultSongCopySourceForTesting().clear();
  ASSERT_TRUE(made) << "New waited for the copy";
  const QString stalled = listedCopy();
  ASSERT_FALSE(stalled.isEmpty());
  const QDir contents(QFileInfo(stalled).absolutePath());
  const auto partFiles = [&] { return contents.entryList({"*.part-*"}, QDir::Files | QDir::Hidden); };
  // The first block is in the part file; the next read waits.
  EXPECT_TRUE(test::waitUntil([&] { return !partFiles().isEmpty(); }));
  EXPECT_EQ(shown.delegate.defaultSongCopiesUnderWay(), 1u);

  // A third New's copy finds the bundle's disk stalled as it makes its part
  // file (held there by the test).
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  AbandonableFileCopy::setDiskCallHookForTesting([&](const char* call) {
    if (std::strcmp(call, "create") != 0) return;
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait_for(lock, test::hangGuard(std::chrono::minutes(2)), [&] { return released; });
  });
  const auto release = [&] {
    {
      const std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    AbandonableFileCopy::setDiskCallHookForTesting({});
  };
  const bool madeHeld = newProject("Held");
  if (!madeHeld) release();
  ASSERT_TRUE(madeHeld) << "New waited for the copy";
  const QString heldCopy = listedCopy();
  const QString heldBundle = SlideshowProject::currentProject()->strMacProjectBundleFullPath();
  const QDir heldContents(QFileInfo(heldCopy).absolutePath());
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, test::hangGuard(std::chrono::minutes(1)), [&] { return held; }));
  }
  EXPECT_EQ(shown.delegate.defaultSongCopiesUnderWay(), 2u);

  // Returns with the read still waiting and the part file's making held.
  shown.delegate.applicationWillTerminate();
  EXPECT_FALSE(shown.delegate.threadsLeftAtQuit());
  EXPECT_TRUE(partFiles().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(stalled));
  const auto saved = SlideshowProject::loadBundleProject(heldBundle);
  EXPECT_TRUE(saved && saved->musicArray().size() == 1) << "the project open at the quit is on disk";
  release();
  feed.release();
  EXPECT_TRUE(AbandonableFileCopy::waitUntilNoThreadRuns(test::hangGuardMs(30000)));
  letNamedPipesThroughForTesting(false);
  EXPECT_TRUE(partFiles().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(stalled));
  EXPECT_TRUE(heldContents.entryList({"*.part-*"}, QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(heldCopy));
}

}  // namespace
}  // namespace tessaly
