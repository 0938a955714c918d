/*
 * Tests how the delegate starts up and opens projects. Covered are the first and later starts,
 * bundles handed over before the launch ends, failed or cancelled opens, the New command, bundles
 * with vanished files, clips prepared off the main thread, and the failed-photo alert. Each test
 * sets shared state first: the retained current project, the remembered last bundle path and the
 * default project manager's DVD settings. It then drives an AppDelegate through awakeFromNib and
 * applicationDidFinishLaunching, and waits on the projectOpened signal, whose second argument
 * tells whether the open succeeded. HeldOpen blocks an open's worker in its first clip step
 * through a PreparationThreads hook, so a test can see the open still running and act on it
 * mid-way. PromptRecorder collects alerts as "title|text" strings.
 */
#include "ShellTestSupport.h"
#include "PreparationThreads.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/ProjectOpenProgressWindow.h"
#include "app/SlideshowMainObject.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideshowProjectManager.h"
#include "model/VideoSlideItem.h"
#include "platform/UserDefaults.h"

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <future>
#include <mutex>

namespace tessaly {
namespace {

using test::PromptRecorder;

// Clears both the retained project and the remembered bundle path, so a launch that follows finds
// no last project to reopen.
void forgetOpenProject() {
  SlideshowProject::retainProject(nullptr);
  UserDefaults::standard().removeObjectForKey(model::kDefaultsLastProjectBundlePath);
}

// With nothing remembered, the first launch makes and remembers a bundle. A second delegate,
// started with no project retained, reopens that bundle from disk asynchronously, so the title set
// here must come back from the file.
TEST(Startup, CreatesAProjectAtFirstStartAndReopensItAtTheNext) {
  forgetOpenProject();
  QString bundle;
  {
    AppDelegate delegate(AppDelegate::Window::None);
    delegate.awakeFromNib();
    delegate.applicationDidFinishLaunching();
    delegate.mainObject()->refreshUIForOpenProject();
    auto project = SlideshowProject::currentProject();
    ASSERT_TRUE(project);
    bundle = project->strMacProjectBundleFullPath();
    EXPECT_TRUE(SlideshowProject::isValidProjectBundle(bundle));
    EXPECT_EQ(SlideshowProject::strLastProjectBundlePath(), bundle);
    project->setStrProjectTitle("Trip");
    // Marking the project dirty saves it; the title checked at the second start is read back from
    // that save.
    project->setBIsDirty(true);
  }
  // Without dropping the retained project, the second delegate could reuse the one in memory and
  // the test would not prove a reload from disk.
  SlideshowProject::retainProject(nullptr);
  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  // The spy is attached before the launch so that the asynchronous reopen's signal cannot be
  // missed.
  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
  auto reopened = SlideshowProject::currentProject();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->strMacProjectBundleFullPath(), bundle);
  EXPECT_EQ(reopened->strProjectTitle(), "Trip");
}

// Without an application opening it, the first request for the project
// still reopens the last one itself.
TEST(Startup, TheFirstRequestWithoutAnApplicationReopensTheLastProject) {
  auto project = test::openFreshProject("Library");
  project->setStrProjectTitle("Kept");
  project->setBIsDirty(true);
  // Waits for the save before dropping the project, so the bundle on disk holds the "Kept" title
  // that the reload must show.
  SlideshowProject::waitForPendingSaves();
  const QString bundle = project->strMacProjectBundleFullPath();
  project.reset();
  SlideshowProject::retainProject(nullptr);
  // Nothing is retained here and no delegate has launched, so a title of "Kept" can only come from
  // loading the remembered bundle.
  auto reopened = SlideshowProject::mainProject();
  EXPECT_EQ(reopened->strMacProjectBundleFullPath(), bundle);
  EXPECT_EQ(reopened->strProjectTitle(), "Kept");
}

TEST(Startup, ABundleHandedOverDuringStartUpOpensOnceTheLaunchHasFinished) {
  auto first = test::openFreshProject("First");
  auto second = SlideshowProject::createNewBundleProject("Second");
  ASSERT_TRUE(second);
  const QString secondPath = second->strMacProjectBundleFullPath();
  // Only the path is kept; the second bundle is made but never current, so opening it later is
  // observable.
  second.reset();

  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  // Several files at once: only the first is opened.
  delegate.openFiles({secondPath, first->strMacProjectBundleFullPath()});
  QCoreApplication::sendPostedEvents();  // the request has arrived, and waits
  // The open must wait until applicationDidFinishLaunching; until then the current project stays
  // the one opened first.
  EXPECT_EQ(SlideshowProject::currentProject(), first) << "opened before the launch finished";
  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
  EXPECT_EQ(SlideshowProject::currentProject()->strMacProjectBundleFullPath(), secondPath);
  EXPECT_EQ(SlideshowProject::strLastProjectBundlePath(), secondPath);
  QCoreApplication::sendPostedEvents();  // a second open would be queued by now
  EXPECT_EQ(opened.count(), 1);
}

TEST(Startup, ABundleThatCannotBeOpenedIsReportedAndTheOpenProjectStays) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Kept");
  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  delegate.applicationDidFinishLaunching();
  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  // A fresh empty directory is not a bundle; the open still ends with exactly one projectOpened,
  // carrying false.
  delegate.openProject(test::freshDir("not-a-bundle"));
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
  EXPECT_FALSE(opened.first().at(1).toBool());
  EXPECT_EQ(SlideshowProject::currentProject(), project);
  ASSERT_EQ(prompts.alerts.size(), 1);
  // Alerts are recorded as "title|text", so startsWith on the title constant checks which alert
  // was shown without fixing its wording.
  EXPECT_TRUE(prompts.alerts.first().startsWith(app::kTextProjectNotOpened));
}

TEST(Startup, NewProjectCommandMakesTheNamedProjectTheOpenOne) {
  test::openFreshProject("Before");
  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  // The static prompt is saved so it can be put back; it is restored at 568, before the
  // assertions, so that a failing ASSERT cannot leave the stub in place for later tests.
  auto saved = AppDelegate::projectPropertiesPrompt();
  AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
    return std::optional<AppDelegate::NewProjectChoice>({"Holiday", true});
  };
  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  delegate.newProjectFile();
  // New goes on once the default song's length is known (measured off the
  // window's thread at start-up).
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
  // An empty optional stands for the dialog being closed; the second newProjectFile must then
  // leave the made project current.
  AppDelegate::projectPropertiesPrompt() = [](QWidget*) { return std::optional<AppDelegate::NewProjectChoice>(); };
  auto made = SlideshowProject::currentProject();
  delegate.newProjectFile();  // closed dialog: nothing changes
  AppDelegate::projectPropertiesPrompt() = saved;

  ASSERT_TRUE(made);
  EXPECT_EQ(SlideshowProject::currentProject(), made);
  EXPECT_EQ(made->strProjectTitle(), "Holiday");
  // The true second member of NewProjectChoice shows up as bIsMusicSideshow, both in memory and in
  // the stored bundle below.
  EXPECT_TRUE(made->bIsMusicSideshow());
  EXPECT_TRUE(made->strMacProjectBundleFullPath().contains("Holiday"));
  EXPECT_EQ(SlideshowProject::strLastProjectBundlePath(), made->strMacProjectBundleFullPath());
  SlideshowProject::waitForPendingSaves();
  auto stored = SlideshowProject::loadBundleProject(made->strMacProjectBundleFullPath());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->strProjectTitle(), "Holiday");
  EXPECT_TRUE(stored->bIsMusicSideshow());
}

// Opening a bundle one of whose photos or songs has vanished takes them out
// and saves at once; that save must write the opened bundle's own DVD-menu
// settings, not those of the project open before.
TEST(Startup, OpeningAProjectWithAVanishedFileKeepsItsMenuSettings) {
  // Runs twice: once with a vanished song, once with a vanished photo. Each pass keeps one photo
  // that exists.
  for (const bool vanishedSong : {false, true}) {
    SCOPED_TRACE(vanishedSong ? "vanished song" : "vanished photo");
    auto opened = test::openFreshProject(vanishedSong ? "SongGone" : "PhotoGone");
    auto kept = std::make_shared<SlideItem>();
    kept->setFileName("qmr_kept.jpg");
    test::writePhoto(kept->fileName(), {64, 48});
    opened->slideshowArray().push_back(kept);
    if (vanishedSong) {
      auto song = std::make_shared<MusicItem>();
      song->setDictFileMediaItem({{model::kMusicPureFileName, "gone.mp3"}});
      opened->musicArray().push_back(song);
    } else {
      auto gone = std::make_shared<SlideItem>();
      gone->setFileName("qmr_gone.jpg");
      opened->slideshowArray().push_back(gone);
    }
    // Set while the project being built is current, so its save writes "Opened menu" into this
    // bundle's own manager archive.
    SlideshowProjectManager::defaultSlideshowProjectManager()->setDvdTitle("Opened menu");
    opened->setBIsDirty(true);
    SlideshowProject::waitForPendingSaves();
    const QString path = opened->strMacProjectBundleFullPath();
    opened.reset();

    test::openFreshProject("Before");
    // A different DVD title on the project that is open before; if the vanished-file save used the
    // wrong settings, "Previous menu" would end up in the opened bundle.
    SlideshowProjectManager::defaultSlideshowProjectManager()->setDvdTitle("Previous menu");
    AppDelegate delegate(AppDelegate::Window::None);
    delegate.awakeFromNib();
    delegate.applicationDidFinishLaunching();
    QSignalSpy done(&delegate, &AppDelegate::projectOpened);
    delegate.openProject(path);
    ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }));
    auto project = SlideshowProject::currentProject();
    ASSERT_EQ(project->strMacProjectBundleFullPath(), path);
    EXPECT_EQ(project->slideshowArray().size(), 1);
    EXPECT_TRUE(project->musicArray().isEmpty());
    EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->dvdTitle().toStdString(), "Opened menu");
    // What the check saved into the bundle.
    SlideshowProject::waitForPendingSaves();
    // Re-reading the manager from file checks the saved settings rather than the ones in memory.
    ASSERT_TRUE(SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile());
    EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->dvdTitle().toStdString(), "Opened menu");
    auto stored = SlideshowProject::loadBundleProject(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->slideshowArray().size(), 1) << "the check did save";
  }
}

// A saved bundle whose show holds a clip slide for each of `names` (files
// inside its "videos" folder, made by `make`); the open project is another.
QString bundleWithClips(const QStringList& names, const std::function<void(const QString&)>& make) {
  // Builds the bundle, saves it, and switches to "Before". Callers therefore open a bundle that is
  // not current, and the clip files already exist when the bundle is saved.
  auto project = test::openFreshProject("WithClips");
  for (const QString& name : names) {
    const QString clip = project->strProjectVideoFileDirectory() + "/" + name;
    make(clip);
    auto slide = std::make_shared<VideoSlideItem>();
    slide->setStrVideoFilePath(clip);
    project->slideshowArray().push_back(slide);
  }
  project->setBIsDirty(true);
  SlideshowProject::waitForPendingSaves();
  const QString path = project->strMacProjectBundleFullPath();
  test::openFreshProject("Before");
  return path;
}

TEST(Startup, OpeningPreparesClipsOffTheMainThreadAndNamesTheOnesThatCannotPlay) {
  // One clip is written as a real movie and the other as plain text, so that exactly one clip
  // fails preparation.
  const QString path = bundleWithClips({"good.mp4", "bad.mp4"}, [](const QString& clip) {
    if (clip.endsWith("good.mp4")) {
      test::writeClip(clip);
    } else {
      QFile file(clip);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("not a movie");
    }
  });
  PromptRecorder prompts;
  test::PreparationThreads threads;
  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  delegate.applicationDidFinishLaunching();
  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  delegate.openProject(path);
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
  // The open succeeds even though one clip cannot play; the failure is reported in an alert rather
  // than through the ok flag.
  EXPECT_TRUE(opened.first().at(1).toBool());

  auto project = SlideshowProject::currentProject();
  EXPECT_EQ(project->strMacProjectBundleFullPath(), path);
  // The unplayable clip's slide stays; the person is told which and why.
  EXPECT_EQ(project->slideshowArray().size(), 2);
  ASSERT_EQ(prompts.alerts.size(), 1);
  const QString alert = prompts.alerts.first();
  EXPECT_TRUE(alert.startsWith(QString(app::kTextClipsUnreadable) + "|bad.mp4\n")) << alert.toStdString();
  EXPECT_TRUE(alert.contains("cannot be opened")) << alert.toStdString();
  EXPECT_FALSE(alert.contains("good.mp4"));

  // Compared as a std::set, so the order and any repeats of the steps run off the main thread do
  // not matter, only which steps ran there.
  EXPECT_EQ(threads.offMainSteps(), (std::set<std::string>{"open", "orientation", "sound"}));
}

// An open's worker waits in its first clip step until released, so that the
// main thread, which stays free meanwhile, sees the open under way.
class HeldOpen {
 public:
  // The hook blocks each preparation step on the shared future until release() or the hang guard.
  // The lambda copies released_, so released_ must be built before threads_; their declaration
  // order below ensures that and must not be swapped.
  HeldOpen() : threads_([released = released_](const char*) { released.wait_for(test::hangGuard(std::chrono::seconds(30))); }) {}
  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

  // True once any preparation step has run, that is, once the worker is held inside the open.
  bool reached() { return threads_.any(); }
  void release() {
    // A second set_value on a promise throws, and both the tests and the destructor call release,
    // so call_once lets only the first call through.
    std::call_once(once_, [this] { release_.set_value(); });
  }
  // The open's progress window, once it is up while the worker is held;
  // null when it never comes.
  QPointer<ProjectOpenProgressWindow> shownProgress(AppDelegate& delegate) {
    // Polls for up to 30 seconds for a visible progress window while the worker is held; it
    // returns null on timeout so the caller can ASSERT on it.
    QPointer<ProjectOpenProgressWindow> progress;
    const bool shown = test::waitUntil([&] {
      progress = delegate.window()->findChild<ProjectOpenProgressWindow*>();
      return progress && progress->isVisible() && reached();
    }, 30000);
    return shown ? progress : nullptr;
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::once_flag once_;
  test::PreparationThreads threads_;
};

TEST(Startup, AnOpenCancelledWhileItsClipsAreOpenedKeepsTheOpenProject) {
  const QString path = bundleWithClips({"one.mp4", "two.mp4"}, [](const QString& clip) { test::writeClip(clip); });
  auto before = SlideshowProject::currentProject();
  PromptRecorder prompts;
  // Cancelled from the main thread while the worker is held.
  HeldOpen held;
  // Window::Shown is needed here because the progress window is found as a child of the delegate's
  // window.
  AppDelegate delegate(AppDelegate::Window::Shown);
  delegate.awakeFromNib();
  delegate.applicationDidFinishLaunching();
  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  delegate.openProject(path);
  QPointer<ProjectOpenProgressWindow> progress = held.shownProgress(delegate);
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->isModal());
  // The cancel happens while the worker is still held; releasing afterwards lets the worker notice
  // the cancel and end.
  progress->cancelButton()->click();
  held.release();
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
  EXPECT_FALSE(opened.first().at(1).toBool());
  EXPECT_EQ(SlideshowProject::currentProject(), before);
  EXPECT_TRUE(prompts.alerts.isEmpty()) << "the person chose it";
  // QPointer turns null if the progress window was deleted, which also counts as gone.
  EXPECT_TRUE(!progress || !progress->isVisible());
}

// The last project's bundle, remembered, with nothing open: the state of a
// fresh start. Answers the bytes of its two archives.
QByteArray bundleBytes(const QString& path) {
  // The two archives are joined into one byte string, so a single comparison catches a write to
  // either of them.
  QByteArray bytes;
  for (const char* name : {"/SlideshowProject.dat", "/SlideshowProjectManager.dat"}) {
    QFile file(path + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    bytes += file.readAll();
  }
  return bytes;
}

// Leaves nothing retained but a remembered path, which is what the next launch reopens.
void startWithLastProject(const QString& path) {
  SlideshowProject::retainProject(nullptr);
  SlideshowProject::setStrLastProjectBundlePath(path);
}

TEST(Startup, TheLastProjectReopensOnAWorkerAfterTheWindowHasItsPlaceholder) {
  const QString path = bundleWithClips({"one.mp4", "two.mp4"}, [](const QString& clip) { test::writeClip(clip); });
  const QString handedOver = test::openFreshProject("HandedOver")->strMacProjectBundleFullPath();
  startWithLastProject(path);
  PromptRecorder prompts;
  test::PreparationThreads threads;

  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  // The controller starts with an empty placeholder that saves nowhere.
  auto placeholder = SlideshowProject::currentProject();
  ASSERT_TRUE(placeholder);
  EXPECT_TRUE(placeholder->strMacProjectBundleFullPath().isEmpty());
  EXPECT_TRUE(delegate.mainObject()->slideshowArray().isEmpty());
  // The placeholder has no bundle path, so a save of it fails instead of writing anywhere.
  EXPECT_FALSE(placeholder->saveProjectToFile());

  // Records the state at each projectOpened emission, so the order of the reopen and the
  // handed-over open can be checked after both are done.
  struct Seen {
    QString path;
    bool ok;
    bool onMain;
    qsizetype slides;
    int selected;
  };
  std::vector<Seen> seen;
  QObject::connect(&delegate, &AppDelegate::projectOpened, [&](const QString& opened, bool ok) {
    seen.push_back({opened, ok, QThread::currentThread() == qApp->thread(),
                    delegate.mainObject()->slideshowArray().size(), delegate.mainObject()->nCurrentSlideshowItemIndex()});
  });
  // A bundle handed over during start-up opens after the reopen, not under it.
  delegate.openFiles({handedOver});
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(SlideshowProject::currentProject(), placeholder) << "the load waited on the main thread";
  // Two emissions are expected: first the reopened last project, then the handed-over bundle.
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }, 60000));

  ASSERT_EQ(seen.front().path, path);
  EXPECT_TRUE(seen.front().ok);
  EXPECT_TRUE(seen.front().onMain);
  EXPECT_EQ(seen.front().slides, 2);
  // After the reopen the first slide is selected, at index 0.
  EXPECT_EQ(seen.front().selected, 0);
  EXPECT_EQ(threads.offMainSteps(), (std::set<std::string>{"open", "orientation", "sound"}));
  EXPECT_EQ(seen.back().path, handedOver);
  EXPECT_EQ(SlideshowProject::currentProject()->strMacProjectBundleFullPath(), handedOver);
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("; ").toStdString();
}

// A last project that cannot be opened gives way to a new bundle project,
// remembered, so the next start does not make yet another; the unreadable
// bundle is told, a cancel is the person's choice. The bundle is left as
// it was.
TEST(Startup, AReopenThatFailsOrIsCancelledMakesANewRememberedProject) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "unreadable");
    const QString path = bundleWithClips({"one.mp4", "two.mp4"}, [](const QString& clip) { test::writeClip(clip); });
    // Truncating the archive and writing text into it makes the bundle unreadable for the
    // "unreadable" pass.
    if (!cancel) {
      QFile archive(path + "/SlideshowProject.dat");
      ASSERT_TRUE(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
      archive.write("not an archive");
    }
    // Taken after any corruption, so the comparison at the end shows the failed or cancelled
    // reopen wrote nothing into the bundle.
    const QByteArray before = bundleBytes(path);
    startWithLastProject(path);
    PromptRecorder prompts;
    HeldOpen held;
    {
      AppDelegate delegate(AppDelegate::Window::Shown);
      delegate.awakeFromNib();
      QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
      delegate.applicationDidFinishLaunching();
      if (cancel) {
        QPointer<ProjectOpenProgressWindow> progress = held.shownProgress(delegate);
        ASSERT_TRUE(progress);
        progress->cancelButton()->click();
      }
      // Released in both passes; in the unreadable pass the worker may never reach a clip step,
      // and releasing then does nothing.
      held.release();
      ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
      EXPECT_FALSE(opened.first().at(1).toBool());

      auto made = SlideshowProject::currentProject();
      ASSERT_TRUE(made);
      const QString madePath = made->strMacProjectBundleFullPath();
      EXPECT_TRUE(SlideshowProject::isValidProjectBundle(madePath));
      // The new project is a different bundle, and it is remembered so the next start reopens it
      // instead of the broken one.
      EXPECT_NE(madePath, path);
      EXPECT_EQ(SlideshowProject::strLastProjectBundlePath(), madePath);
      EXPECT_TRUE(delegate.mainObject()->slideshowArray().isEmpty());
      if (cancel) {
        EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("; ").toStdString();
      } else {
        ASSERT_EQ(prompts.alerts.size(), 1);
        EXPECT_TRUE(prompts.alerts.first().startsWith(QString(app::kTextProjectNotOpened) + "|" + path))
            << prompts.alerts.first().toStdString();
      }
    }
    // Waits for pending saves first, so that a late save over the bundle would show up in the byte
    // comparison.
    SlideshowProject::waitForPendingSaves();
    EXPECT_EQ(bundleBytes(path), before);
  }
}

// A quit while the last project is being opened cancels the open and waits
// for its worker; nothing is saved over the bundle, which still opens whole.
TEST(Startup, AQuitDuringTheReopenLeavesTheLastProjectIntact) {
  const QString path = bundleWithClips({"one.mp4", "two.mp4"}, [](const QString& clip) { test::writeClip(clip); });
  const QByteArray before = bundleBytes(path);
  startWithLastProject(path);
  PromptRecorder prompts;
  HeldOpen held;
  {
    AppDelegate delegate(AppDelegate::Window::None);
    delegate.awakeFromNib();
    QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
    delegate.applicationDidFinishLaunching();
    // The quit must land mid-open, so the test first waits until the worker is held inside a clip
    // step.
    ASSERT_TRUE(test::waitUntil([&] { return held.reached(); }, 30000));
    // Released before the quit, which waits for the worker; a worker still held would stall that
    // wait until the hang guard.
    held.release();
    delegate.applicationWillTerminate();
    // Flushes posted events, so a queued projectOpened would have been delivered by the count
    // check.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(SlideshowProject::currentProject()->strMacProjectBundleFullPath().isEmpty());
  }
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("; ").toStdString();
  // The remembered path still names the bundle, so the next start tries it again.
  EXPECT_EQ(SlideshowProject::strLastProjectBundlePath(), path);
  SlideshowProject::waitForPendingSaves();
  EXPECT_EQ(bundleBytes(path), before);
  auto stored = SlideshowProject::loadBundleProject(path);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->slideshowArray().size(), 2);
}

TEST(Startup, FailedPhotoListShowsNamesOnlyOnePerLine) {
  const auto entry = [](const QString& path) { return QVariantMap{{app::kSlideImageFileName, path}}; };
  // An empty list yields an empty string.
  EXPECT_EQ(AppDelegate::failedPhotosText({}), "");
  // Only file names are kept, one per line, and "%" and "%@" pass through literally rather than
  // being read as format markers.
  EXPECT_EQ(AppDelegate::failedPhotosText({entry("/home/a/Pictures/one.jpg"), entry("/tmp/100% %@ two.png")}),
            "one.jpg\n100% %@ two.png\n");

  PromptRecorder prompts;
  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  // An empty failure list posts no alert at all.
  NotificationCenter::defaultCenter().post(app::kNotifyAddPhotoFailed, QVariantList{});
  EXPECT_TRUE(prompts.alerts.isEmpty()) << "an empty list shows nothing";
  NotificationCenter::defaultCenter().post(app::kNotifyAddPhotoFailed, QVariantList{entry("/x/bad.jpg")});
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_EQ(prompts.alerts.first(), QString(app::kTextAddPhotoFailedTitle) + "|bad.jpg\n");
}

}  // namespace
}  // namespace tessaly
