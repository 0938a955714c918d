// Edit > Rotate pressed quickly several times: the slide's picture,
// thumbnail and background turn on the picture-edits worker (never on the
// GUI thread), one quarter turn per press in order; the preview and the
// timeline's thumbnail show the final angle; the quit writes a turn still
// queued, and so do File > Open and File > New, into the project the turns
// were asked in, waiting under their progress window with the main thread
// free (the Open key pressed under New's window opens the panel after it);
// a turn that fails meanwhile is told of over its own project before the
// other one opens.

#include "PreparationThreads.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/PictureEditQueue.h"
#include "app/ProjectOpenProgressWindow.h"
#include "app/SlideshowMainObject.h"
#include "model/VideoSlideItem.h"
#include "views/ThumbnailStore.h"
#include "views/timeline/TimelineContentView.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <future>
#include <utility>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

// Whether the picture's quarter nearest `corner` (0 top-left, 1 top-right,
// 2 bottom-right, 3 bottom-left) is red, the others blue.
bool redCornerIs(const QImage& picture, int corner) {
  if (picture.isNull()) return false;
  const int w = picture.width(), h = picture.height();
  const QPoint at[] = {{w / 8, h / 8}, {w - w / 8, h / 8}, {w - w / 8, h - h / 8}, {w / 8, h - h / 8}};
  for (int i = 0; i < 4; ++i) {
    const QColor colour = picture.pixelColor(at[i]);
    const bool red = colour.red() > 150 && colour.blue() < 100;
    if (red != (i == corner)) return false;
  }
  return true;
}

// 640 x 480 blue with a red top-left quarter.
QImage markedPicture() {
  QImage marked(640, 480, QImage::Format_RGB32);
  marked.fill(QColor(30, 30, 220));
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) marked.setPixelColor(x, y, QColor(220, 30, 30));
  return marked;
}

// The picture, thumbnail and background sizes of the marked slide turned
// once or three times.
const QSize kTurnedSizes[] = {{480, 640}, {70, 80}, {480, 640}};

// The picture, thumbnail and background files of a slide.
QStringList slideFiles(const SlideItemPtr& slide) {
  return {slide->fileName(), slide->strThumbFileName(), slide->backgroudImageFileName()};
}

// The shown main window whose open project holds one slide, the marked picture.
struct OnePhotoWindow {
  MainWindow* window = nullptr;
  SlideshowMainObject* controller = nullptr;
  SlideItemPtr slide;
};

// Once `shown` is on screen (and launched, where `launch`: an open waits for
// the launch), the marked picture, saved in `folder`, is appended through the
// window as `project`'s one slide.
void appendMarkedPhoto(ShownWindow& shown, PromptRecorder& prompts, const QString& folder,
                       const SlideshowProject& project, bool launch, OnePhotoWindow& out) {
  ASSERT_TRUE(markedPicture().save(folder + "/marked.jpg"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
  if (launch) {
    shown.delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::drainMainQueue());
  }
  out.window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(out.window);
  out.controller = shown.controller();
  prompts.files = {folder + "/marked.jpg"};
  ASSERT_TRUE(test::appendPhotos(out.window, out.controller));
  ASSERT_EQ(project.slideshowArray().size(), 1);
  out.slide = project.slideshowArray().first();
}

// The slide's timeline cell clicked: the preview shows its finished still.
void selectInTimeline(const OnePhotoWindow& shown) {
  auto* timeline = dynamic_cast<TimelineScrollView*>(shown.controller->outlets().scrollView1);
  ASSERT_TRUE(timeline);
  QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, test::slideCellCentre(timeline, 0).toPoint());
  ASSERT_TRUE(test::waitUntil(
      [&] { return shown.controller->stillSlide() == shown.slide && shown.controller->stillIsFinished(); }, 60000));
}

TEST(RotateRoad, QuickTurnsEndAtTheirAngleWrittenOffTheGuiThread) {
  PromptRecorder prompts;
  const QString folder = test::freshDir("turns");
  auto project = test::openFreshProject("Turns");
  QStringList files;
  {
    ShownWindow shown;
    OnePhotoWindow one;
    ASSERT_NO_FATAL_FAILURE(appendMarkedPhoto(shown, prompts, folder, *project, false, one));
    MainWindow* window = one.window;
    SlideshowMainObject* controller = one.controller;
    files = slideFiles(one.slide);
    ASSERT_NO_FATAL_FAILURE(selectInTimeline(one));
    const auto showsStill = [&] { return controller->stillSlide() == one.slide && controller->stillIsFinished(); };
    // The timeline's cell shows the thumbnail as imported.
    auto* timeline = dynamic_cast<TimelineScrollView*>(controller->outlets().scrollView1);
    ASSERT_TRUE(timeline);
    ThumbnailStore& thumbnails = timeline->contentView()->thumbnails();
    ASSERT_TRUE(test::waitUntil([&] { return redCornerIs(thumbnails.picture(files[1]), 0); }, 60000));

    // Three presses at once: three quarter turns clockwise, the red
    // quarter ending at the bottom left.
    test::DecodeWatch decodes;
    QAction* rotate = test::menuAction(window, "Rotate");
    ASSERT_TRUE(rotate);
    for (int i = 0; i < 3; ++i) rotate->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isEditingPictures() && showsStill(); }, 60000));
    for (int i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].toStdString());
      const QImage written(files[i]);
      EXPECT_EQ(written.size(), kTurnedSizes[i]);
      // (The blurred background keeps no sharp corner to look at.)
      if (i < 2) {
        EXPECT_TRUE(redCornerIs(written, 3));
      }
    }
    // The turns told the timeline, whose cell shows the final angle (it
    // reads no file as it draws); so does the preview's still.
    EXPECT_TRUE(test::waitUntil([&] { return redCornerIs(thumbnails.picture(files[1]), 3); }, 60000))
        << "the timeline's cell shows the final angle";
    EXPECT_TRUE(redCornerIs(controller->previousTextureObj(), 3)) << "the preview shows the final angle";
    EXPECT_EQ(decodes.guiThreadDecodes(), 0);
    EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();

    // A fourth press, and the quit at once: the turn is written before the
    // application ends.
    rotate->trigger();
  }
  EXPECT_EQ(QImage(files[0]).size(), QSize(640, 480));
  EXPECT_TRUE(redCornerIs(QImage(files[0]), 0));
  EXPECT_TRUE(redCornerIs(QImage(files[1]), 0));
}

// Three turns, the first held while File > Open opens a copy of the bundle,
// whose pictures have the same file names: the turns are written into the
// first project before the copy opens, and the copy stays as it was.
TEST(RotateRoad, TurnsQueuedAtAnOpenEndInTheirOwnProject) {
  PromptRecorder prompts;
  const QString folder = test::freshDir("turns-open");
  auto project = test::openFreshProject("TurnsFirst");
  const auto savedOpenPrompt = AppDelegate::projectBundlePrompt();
  QStringList files, copyFiles;
  {
    ShownWindow shown;
    OnePhotoWindow one;
    ASSERT_NO_FATAL_FAILURE(appendMarkedPhoto(shown, prompts, folder, *project, true, one));
    MainWindow* window = one.window;
    SlideshowMainObject* controller = one.controller;
    files = slideFiles(one.slide);
    ASSERT_NO_FATAL_FAILURE(selectInTimeline(one));

    // The copy, made before any turn.
    ASSERT_TRUE(project->saveProjectToFile());
    SlideshowProject::waitForPendingSaves();
    const QString bundle = project->strMacProjectBundleFullPath();
    const QString copy = folder + "/Copy." + QFileInfo(bundle).suffix();
    ASSERT_EQ(QProcess::execute("cp", {"-R", bundle, copy}), 0);
    for (const QString& file : files) {
      ASSERT_TRUE(file.startsWith(bundle + "/")) << file.toStdString();
      copyFiles << copy + file.mid(bundle.size());
    }

    // The first turn held; an open that waits for the turns lets it go on.
    // The open's wait holds no thread: the window's events run meanwhile.
    test::DecodeWatch decodes;
    decodes.hold(files[0]);
    PictureEditQueue::setWaitObserver([&decodes] { decodes.release(); });
    const auto restore = qScopeGuard([&] {
      PictureEditQueue::setWaitObserver(nullptr);
      AppDelegate::projectBundlePrompt() = savedOpenPrompt;
    });
    QAction* rotate = test::menuAction(window, "Rotate");
    ASSERT_TRUE(rotate);
    for (int i = 0; i < 3; ++i) rotate->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return decodes.holding(); }, 60000));

    AppDelegate::projectBundlePrompt() = [copy](QWidget*, const QString&) { return copy; };
    QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
    QAction* open = test::menuAction(window, "Open Project");
    ASSERT_TRUE(open);
    open->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return SlideshowProject::currentProject() != project; }, 60000));
    // (An open that went ahead of the turns lets them go on only now.)
    decodes.release();
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1 && !controller->isEditingPictures(); }, 60000));
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(opened.first().at(1).toBool());
    EXPECT_EQ(SlideshowProject::currentProject()->strMacProjectBundleFullPath(), copy);
    EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
  }
  for (int i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const QImage turned(files[i]), untouched(copyFiles[i]);
    EXPECT_EQ(turned.size(), kTurnedSizes[i]) << "the first project's slide";
    EXPECT_EQ(untouched.size(), i == 1 ? QSize(80, 70) : QSize(640, 480)) << "the copy";
    if (i < 2) {
      EXPECT_TRUE(redCornerIs(turned, 3)) << "at 270 degrees";
      EXPECT_TRUE(redCornerIs(untouched, 0)) << "upright";
    }
  }
}

// The open progress window of `window`, once it is shown; null when it never is.
QPointer<ProjectOpenProgressWindow> shownProgress(QWidget* window) {
  QPointer<ProjectOpenProgressWindow> progress;
  test::waitUntil([&] {
    progress = window->findChild<ProjectOpenProgressWindow*>();
    return progress && progress->isVisible();
  }, 60000);
  return progress;
}

// A saved bundle whose show holds one clip slide (its opening can be held
// in the clip's first step); the open project is another.
QString bundleWithClip() {
  auto project = test::openFreshProject("WithClip");
  const QString clip = test::writeClip(project->strProjectVideoFileDirectory() + "/one.mp4");
  auto slide = std::make_shared<VideoSlideItem>();
  slide->setStrVideoFilePath(clip);
  project->slideshowArray().push_back(slide);
  project->setBIsDirty(true);
  SlideshowProject::waitForPendingSaves();
  return project->strMacProjectBundleFullPath();
}

// File > Open on its way (its worker held reading the bundle) when a turn
// fails: the alert comes over the project the turn was asked in, and an
// open that finishes reading while it is up waits under its progress window
// until the alert is closed, then opens.
TEST(RotateRoad, AFailedTurnIsToldOfOverItsProjectBeforeAnOpenSwitches) {
  const QString other = bundleWithClip();
  const QString folder = test::freshDir("turn-fails-at-open");
  auto project = test::openFreshProject("TurnFails");
  PromptRecorder prompts;
  const auto savedOpenPrompt = AppDelegate::projectBundlePrompt();
  std::promise<void> releaseOpen;
  const std::shared_future<void> openReleased = releaseOpen.get_future().share();
  test::PreparationThreads openSteps([openReleased](const char*) {
    openReleased.wait_for(test::hangGuard(std::chrono::seconds(60)));
  });
  bool openWaits = false;
  PictureEditQueue::setWaitObserver([&openWaits] { openWaits = true; });
  const auto restore = qScopeGuard([&] {
    PictureEditQueue::setWaitObserver(nullptr);
    AppDelegate::projectBundlePrompt() = savedOpenPrompt;
  });
  bool openLetGo = false;
  const auto letOpenGo = [&] {
    if (!std::exchange(openLetGo, true)) releaseOpen.set_value();
  };
  ShownWindow shown;
  // (A failed step lets the open go on before the quit waits for it.)
  const auto letGoAtEnd = qScopeGuard(letOpenGo);
  OnePhotoWindow one;
  ASSERT_NO_FATAL_FAILURE(appendMarkedPhoto(shown, prompts, folder, *project, true, one));
  MainWindow* window = one.window;
  const SlideItemPtr slide = one.slide;
  // (Its names are joined with the open project's folder: kept before the switch.)
  const QString picture = slide->fileName();
  ASSERT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();

  // The turn is held in its picture, and fails on the background, which is gone.
  test::DecodeWatch decodes;
  decodes.hold(slide->fileName());
  ASSERT_TRUE(QFile::remove(slide->backgroudImageFileName()));
  QAction* rotate = test::menuAction(window, "Rotate");
  ASSERT_TRUE(rotate);
  rotate->trigger();
  ASSERT_TRUE(test::waitUntil([&] { return decodes.holding(); }, 60000));

  AppDelegate::projectBundlePrompt() = [other](QWidget*, const QString&) { return other; };
  QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
  test::menuAction(window, "Open Project")->trigger();
  const QPointer<ProjectOpenProgressWindow> progress = shownProgress(window);
  ASSERT_TRUE(progress);
  ASSERT_TRUE(test::waitUntil([&] { return openSteps.any(); }, 60000));

  // The alert's stand-in runs the main thread's events as the real one's
  // loop does: the open, let go on, finishes reading while it is up.
  struct Alert {
    QString text;
    QString projectShown;
    bool openWaitedUnderIt = false;
    QString projectWhenClosed;
    QString progressText;
  };
  std::vector<Alert> alerts;
  ShellPrompts::shared().alert = [&](QWidget*, const QString& title, const QString& message) {
    Alert alert;
    alert.text = title + "|" + message;
    alert.projectShown = SlideshowProject::currentProject()->strMacProjectBundleFullPath();
    letOpenGo();
    alert.openWaitedUnderIt = test::waitUntil([&] { return openWaits; }, 60000) && test::drainMainQueue();
    alert.projectWhenClosed = SlideshowProject::currentProject()->strMacProjectBundleFullPath();
    if (progress && progress->isVisible()) alert.progressText = progress->message()->text();
    alerts.push_back(alert);
  };
  decodes.release();
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
  ASSERT_TRUE(test::drainMainQueue());

  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0].text.startsWith(app::kTextSlideNotRotated)) << alerts[0].text.toStdString();
  EXPECT_EQ(alerts[0].projectShown, project->strMacProjectBundleFullPath()) << "shown over its own project";
  EXPECT_TRUE(alerts[0].openWaitedUnderIt);
  EXPECT_EQ(alerts[0].projectWhenClosed, project->strMacProjectBundleFullPath()) << "no switch under the alert";
  EXPECT_TRUE(alerts[0].progressText.contains(project->strProjectTitle())) << alerts[0].progressText.toStdString();
  EXPECT_TRUE(opened.first().at(1).toBool());
  EXPECT_EQ(SlideshowProject::currentProject()->strMacProjectBundleFullPath(), other) << "opened after it";
  EXPECT_TRUE(!progress || !progress->isVisible());
  EXPECT_EQ(QImage(picture).size(), QSize(640, 480)) << "the failed turn wrote nothing";
}

// File > New while a turn is held: the new project waits, under its
// progress window, with the main thread's events running, and is made once
// the turn is written into the project it was asked in. The Open key
// pressed under that window is neither dropped nor acted on in the middle
// of New: the open panel comes once the new project is made, over it.
TEST(RotateRoad, NewWaitsForATurnWithoutHoldingTheWindow) {
  PromptRecorder prompts;
  const QString folder = test::freshDir("turn-at-new");
  auto project = test::openFreshProject("TurnBeforeNew");
  const auto savedNewPrompt = AppDelegate::projectPropertiesPrompt();
  const auto savedOpenPrompt = AppDelegate::projectBundlePrompt();
  const auto restore = qScopeGuard([&] {
    AppDelegate::projectPropertiesPrompt() = savedNewPrompt;
    AppDelegate::projectBundlePrompt() = savedOpenPrompt;
  });
  QStringList panelsOver;  // the open project each panel opened over
  AppDelegate::projectBundlePrompt() = [&](QWidget*, const QString&) {
    panelsOver << SlideshowProject::currentProject()->strMacProjectBundleFullPath();
    return QString();
  };
  ShownWindow shown;
  OnePhotoWindow one;
  ASSERT_NO_FATAL_FAILURE(appendMarkedPhoto(shown, prompts, folder, *project, false, one));
  MainWindow* window = one.window;
  const SlideItemPtr slide = one.slide;
  const QString picture = slide->fileName();

  test::DecodeWatch decodes;
  decodes.hold(slide->fileName());
  test::menuAction(window, "Rotate")->trigger();
  ASSERT_TRUE(test::waitUntil([&] { return decodes.holding(); }, 60000));

  AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
    return std::optional<AppDelegate::NewProjectChoice>({"AfterTurn", false});
  };
  QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
  test::menuAction(window, "New Project")->trigger();
  const QPointer<ProjectOpenProgressWindow> progress = shownProgress(window);
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->message()->text().contains(project->strProjectTitle()));
  EXPECT_EQ(SlideshowProject::currentProject(), project) << "not before the turn is written";
  QTest::keyClick(progress, Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_TRUE(panelsOver.isEmpty()) << "the panel opened in the middle of New";
  EXPECT_TRUE(progress && progress->isVisible());
  decodes.release();
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
  const QString made = SlideshowProject::currentProject()->strMacProjectBundleFullPath();
  EXPECT_TRUE(made.contains("AfterTurn"));
  ASSERT_TRUE(test::waitUntil([&] { return !panelsOver.isEmpty(); }, 60000)) << "the Open key was dropped";
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_EQ(panelsOver, QStringList{made}) << "once, over the new project";
  EXPECT_EQ(QImage(picture).size(), QSize(480, 640)) << "turned in its own project";
  EXPECT_TRUE(!progress || !progress->isVisible());
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

}  // namespace
}  // namespace tessaly
