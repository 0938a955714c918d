// The left panes and the preferences window after File > New and File >
// Open: each shows the open project's values, whether it was shown at the
// time or is switched to later, never those of the project open before.
// After an open the main window is the active one again, so its menu
// shortcuts answer; the Open key pressed under the start-up reopen's
// progress window opens the panel once the reopen has ended.

#include "PreparationThreads.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/ProjectOpenProgressWindow.h"
#include "app/SlideshowMainObject.h"
#include "app/SlideshowWindowControllerObj.h"
#include "controls/SDSideBar.h"
#include "model/SlideshowProjectManager.h"
#include "model/VideoSlideItem.h"
#include "views/dialogs/DVDMenuViewController.h"
#include "views/dialogs/ImageBrowserObject.h"
#include "views/dialogs/MediaBrowserView.h"
#include "views/dialogs/SlideshowOptionsViewController.h"
#include "views/dialogs/SlideshowOptionsWndController.h"
#include "views/panels/SlideThemeViewController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <future>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

// The side bar's rows, as the person sees them.
constexpr qint64 kDVDRow = 4;
constexpr qint64 kOptionsRow = 5;

class OpenProjectPanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    firstPath = test::openFreshProject("First")->strMacProjectBundleFullPath();
    shown = std::make_unique<ShownWindow>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->delegate.window(), tessaly::test::hangGuardMs()));
    shown->delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::drainMainQueue());
    window = qobject_cast<MainWindow*>(shown->delegate.window());
    ASSERT_TRUE(window);
    browser = window->imageBrowser();
    sideBar = window->windowController()->outlets().sideBarDefault;
    ASSERT_TRUE(browser && sideBar);
    savedNewPrompt = AppDelegate::projectPropertiesPrompt();
    savedOpenPrompt = AppDelegate::projectBundlePrompt();
  }
  void TearDown() override {
    AppDelegate::projectPropertiesPrompt() = savedNewPrompt;
    AppDelegate::projectBundlePrompt() = savedOpenPrompt;
    shown.reset();
  }

  void clickRow(qint64 row) {
    QAbstractButton* cell = sideBar->cellForItem(row);
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton);
  }
  // File > New Project, the dialog answered with `name` (a music slideshow).
  void newProject(const QString& name) {
    AppDelegate::projectPropertiesPrompt() = [name](QWidget*) {
      return std::optional<AppDelegate::NewProjectChoice>({name, true});
    };
    QAction* item = test::menuAction(window, "New Project");
    ASSERT_TRUE(item);
    item->trigger();
    ASSERT_TRUE(SlideshowProject::currentProject()->strMacProjectBundleFullPath().contains(name));
  }
  // File > Open Project, the chooser answered with `path`; waits for the open.
  void openProject(const QString& path) {
    AppDelegate::projectBundlePrompt() = [path](QWidget*, const QString&) { return path; };
    QSignalSpy opened(&shown->delegate, &AppDelegate::projectOpened);
    QAction* item = test::menuAction(window, "Open Project");
    ASSERT_TRUE(item);
    item->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
    ASSERT_TRUE(opened.first().at(1).toBool());
    ASSERT_EQ(SlideshowProject::currentProject()->strMacProjectBundleFullPath(), path);
  }

  QString firstPath;
  std::unique_ptr<ShownWindow> shown;
  MainWindow* window = nullptr;
  ImageBrowserObject* browser = nullptr;
  SDSideBar* sideBar = nullptr;
  std::function<std::optional<AppDelegate::NewProjectChoice>(QWidget*)> savedNewPrompt;
  std::function<QString(QWidget*, const QString&)> savedOpenPrompt;
};

TEST_F(OpenProjectPanesTest, EveryPaneShowsTheOpenProjectAfterNewAndOpen) {
  PromptRecorder prompts;
  DVDMenuViewController* dvd = browser->dvdMenuViewController();
  SlideshowOptionsViewController* options = browser->optionsViewController();
  ASSERT_TRUE(dvd && options);

  // The first project gets a disc title and subtitle, and the other repeat
  // setting than a new project's.
  clickRow(kDVDRow);
  ASSERT_EQ(browser->currentView(), dvd);
  QTest::keyClicks(dvd->dvdTitleText(), "Our Holiday");
  QTest::keyClicks(dvd->dvdSubTitleText(), "By the sea");
  ASSERT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->dvdTitle(), "Our Holiday");
  clickRow(kOptionsRow);
  ASSERT_EQ(browser->currentView(), options);
  const bool firstRepeats = !options->btnRepeat()->isChecked();
  options->btnRepeat()->click();  // in a collapsed section of the pane
  ASSERT_EQ(SlideshowProject::currentProject()->bPlayLoop(), firstRepeats);
  ASSERT_FALSE(options->btnMusicSlidehsow()->isChecked());

  // File > New while the options pane is shown: it shows the new project.
  newProject("Second");
  ASSERT_NE(SlideshowProject::currentProject()->bPlayLoop(), firstRepeats);
  EXPECT_EQ(options->btnRepeat()->isChecked(), !firstRepeats) << "options pane shown at New";
  EXPECT_TRUE(options->btnMusicSlidehsow()->isChecked()) << "options pane shown at New";
  // The new project's file holds no disc title: the DVD pane shows none.
  clickRow(kDVDRow);
  EXPECT_EQ(dvd->dvdTitleText()->text(), "") << "DVD pane switched to after New";
  EXPECT_EQ(dvd->dvdSubTitleText()->text(), "") << "DVD pane switched to after New";

  // File > Open of the first project while the DVD pane is shown.
  openProject(firstPath);
  EXPECT_EQ(dvd->dvdTitleText()->text(), "Our Holiday") << "DVD pane shown at Open";
  EXPECT_EQ(dvd->dvdSubTitleText()->text(), "By the sea") << "DVD pane shown at Open";
  clickRow(kOptionsRow);
  EXPECT_EQ(options->btnRepeat()->isChecked(), firstRepeats) << "options pane switched to after Open";
  EXPECT_FALSE(options->btnMusicSlidehsow()->isChecked()) << "options pane switched to after Open";

  // Help > Preferences... left open, then File > New with the DVD pane shown.
  QAction* preferencesItem = test::menuAction(window, "Preferences...");
  ASSERT_TRUE(preferencesItem);
  preferencesItem->trigger();
  auto* preferences = window->findChild<SlideshowOptionsWndController*>();
  ASSERT_TRUE(preferences && preferences->isVisible());
  ASSERT_EQ(preferences->btnRepeat()->isChecked(), firstRepeats);
  clickRow(kDVDRow);
  newProject("Third");
  EXPECT_EQ(dvd->dvdTitleText()->text(), "") << "DVD pane shown at New";
  EXPECT_EQ(dvd->dvdSubTitleText()->text(), "") << "DVD pane shown at New";
  EXPECT_EQ(preferences->btnRepeat()->isChecked(), !firstRepeats) << "preferences window open at New";
  // Switching panes back and forth changes nothing of it.
  clickRow(kOptionsRow);
  clickRow(kDVDRow);
  EXPECT_EQ(dvd->dvdTitleText()->text(), "");
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
  preferences->close();
}

// An open that ends at once shows its progress window and hides it again:
// the main window under it is active afterwards, not left without the
// keyboard (Ctrl+O then opened nothing until a click).
TEST_F(OpenProjectPanesTest, TheMainWindowIsActiveAgainAfterAnOpen) {
  PromptRecorder prompts;
  for (int round = 0; round < 2; ++round) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tessaly::test::hangGuardMs()));
    openProject(firstPath);
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }, test::kHangGuardMs))
        << "round " << round << ", active: " << (QApplication::activeWindow() ? "another window" : "none");
  }
}

// The Open key pressed while the start-up's reopen still reads its bundle
// (its clip's opening held), the progress window up over the main window:
// it is not dropped; the open panel comes once the reopen has ended, over
// the reopened project, with the main window active again.
TEST(OpenProjectKeys, TheOpenKeyPressedDuringTheStartupReopenOpensThePanelAfterIt) {
  auto last = test::openFreshProject("Reopened");
  auto slide = std::make_shared<VideoSlideItem>();
  slide->setStrVideoFilePath(test::writeClip(last->strProjectVideoFileDirectory() + "/one.mp4"));
  last->slideshowArray().push_back(slide);
  last->setBIsDirty(true);
  SlideshowProject::waitForPendingSaves();
  const QString path = last->strMacProjectBundleFullPath();
  SlideshowProject::retainProject(nullptr);
  SlideshowProject::setStrLastProjectBundlePath(path);

  PromptRecorder prompts;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  bool let = false;
  const auto letGo = [&] {
    if (!std::exchange(let, true)) release.set_value();
  };
  test::PreparationThreads steps([released](const char*) { released.wait_for(test::hangGuard(std::chrono::seconds(60))); });
  const auto savedOpenPrompt = AppDelegate::projectBundlePrompt();
  QStringList panelsOver;  // the open project each panel opened over
  AppDelegate::projectBundlePrompt() = [&](QWidget*, const QString&) {
    panelsOver << SlideshowProject::currentProject()->strMacProjectBundleFullPath();
    return QString();
  };
  {
    ShownWindow shown;
    const auto atEnd = qScopeGuard([&] { letGo(); });
    QWidget* window = shown.delegate.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::hangGuardMs()));
    QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
    shown.delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitUntil([&] { return steps.any(); }, 60000));
    auto* progress = window->findChild<ProjectOpenProgressWindow*>();
    ASSERT_TRUE(progress && progress->isVisible());

    QTest::keyClick(progress, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(panelsOver.isEmpty()) << "the panel opened over the placeholder";

    letGo();
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
    EXPECT_TRUE(opened.first().at(1).toBool());
    ASSERT_TRUE(test::waitUntil([&] { return !panelsOver.isEmpty(); }, 60000)) << "the Open key was dropped";
    EXPECT_EQ(panelsOver, QStringList{path});
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }, 10000))
        << "active: " << (QApplication::activeWindow() ? "another window" : "none");
  }
  AppDelegate::projectBundlePrompt() = savedOpenPrompt;
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

}  // namespace
}  // namespace tessaly
