#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideshowProjectManager.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTest>

namespace tessaly {
namespace {

using test::PromptRecorder;

void forgetOpenProject() {
  SlideshowProject::retainProject(nullptr);
  UserDefaults::standard().removeObjectForKey(model::kDefaultsLastProjectBundlePath);
}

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
    project->setBIsDirty(true);
  }
  SlideshowProject::retainProject(nullptr);
  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  delegate.mainObject()->refreshUIForOpenProject();
  auto reopened = SlideshowProject::currentProject();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->strMacProjectBundleFullPath(), bundle);
  EXPECT_EQ(reopened->strProjectTitle(), "Trip");
}

TEST(Startup, ABundleHandedOverDuringStartUpOpensOnceTheLaunchHasFinished) {
  auto first = test::openFreshProject("First");
  auto second = SlideshowProject::createNewBundleProject("Second");
  ASSERT_TRUE(second);
  const QString secondPath = second->strMacProjectBundleFullPath();
  second.reset();

  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  // Several files at once: only the first is opened.
  delegate.openFiles({secondPath, first->strMacProjectBundleFullPath()});
  QCoreApplication::sendPostedEvents();  // the request has arrived, and waits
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
  delegate.openProject(test::freshDir("not-a-bundle"));
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
  EXPECT_FALSE(opened.first().at(1).toBool());
  EXPECT_EQ(SlideshowProject::currentProject(), project);
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_TRUE(prompts.alerts.first().startsWith(app::kTextProjectNotOpened));
}

TEST(Startup, NewProjectCommandMakesTheNamedProjectTheOpenOne) {
  test::openFreshProject("Before");
  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  auto saved = AppDelegate::projectPropertiesPrompt();
  AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
    return std::optional<AppDelegate::NewProjectChoice>({"Holiday", true});
  };
  delegate.newProjectFile();
  AppDelegate::projectPropertiesPrompt() = [](QWidget*) { return std::optional<AppDelegate::NewProjectChoice>(); };
  auto made = SlideshowProject::currentProject();
  delegate.newProjectFile();  // closed dialog: nothing changes
  AppDelegate::projectPropertiesPrompt() = saved;

  ASSERT_TRUE(made);
  EXPECT_EQ(SlideshowProject::currentProject(), made);
  EXPECT_EQ(made->strProjectTitle(), "Holiday");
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
    SlideshowProjectManager::defaultSlideshowProjectManager()->setDvdTitle("Opened menu");
    opened->setBIsDirty(true);
    SlideshowProject::waitForPendingSaves();
    const QString path = opened->strMacProjectBundleFullPath();
    opened.reset();

    test::openFreshProject("Before");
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
    ASSERT_TRUE(SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile());
    EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->dvdTitle().toStdString(), "Opened menu");
    auto stored = SlideshowProject::loadBundleProject(path);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->slideshowArray().size(), 1) << "the check did save";
  }
}

TEST(Startup, FailedPhotoListShowsNamesOnlyOnePerLine) {
  const auto entry = [](const QString& path) { return QVariantMap{{app::kSlideImageFileName, path}}; };
  EXPECT_EQ(AppDelegate::failedPhotosText({}), "");
  EXPECT_EQ(AppDelegate::failedPhotosText({entry("/home/a/Pictures/one.jpg"), entry("/tmp/100% %@ two.png")}),
            "one.jpg\n100% %@ two.png\n");

  PromptRecorder prompts;
  AppDelegate delegate(AppDelegate::Window::None);
  delegate.awakeFromNib();
  NotificationCenter::defaultCenter().post(app::kNotifyAddPhotoFailed, QVariantList{});
  EXPECT_TRUE(prompts.alerts.isEmpty()) << "an empty list shows nothing";
  NotificationCenter::defaultCenter().post(app::kNotifyAddPhotoFailed, QVariantList{entry("/x/bad.jpg")});
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_EQ(prompts.alerts.first(), QString(app::kTextAddPhotoFailedTitle) + "|bad.jpg\n");
}

}  // namespace
}  // namespace tessaly
