// Edit > Rotate pressed quickly several times: the slide's picture,
// thumbnail and background turn on the picture-edits worker (never on the
// GUI thread), one quarter turn per press in order; the preview and the
// timeline's thumbnail show the final angle; the quit writes a turn still
// queued, and so does File > Open, into the project the turns were asked in.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/PictureEditQueue.h"
#include "app/SlideshowMainObject.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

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

TEST(RotateRoad, QuickTurnsEndAtTheirAngleWrittenOffTheGuiThread) {
  PromptRecorder prompts;
  const QString folder = test::freshDir("turns");
  auto project = test::openFreshProject("Turns");
  ASSERT_TRUE(markedPicture().save(folder + "/marked.jpg"));
  SlideItemPtr slide;
  QStringList files;
  {
    ShownWindow shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window()));
    auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
    ASSERT_TRUE(window);
    SlideshowMainObject* controller = shown.controller();
    prompts.files = {folder + "/marked.jpg"};
    ASSERT_TRUE(test::appendPhotos(window, controller));
    ASSERT_EQ(project->slideshowArray().size(), 1);
    slide = project->slideshowArray().first();
    files = QStringList{slide->fileName(), slide->strThumbFileName(), slide->backgroudImageFileName()};
    auto* timeline = dynamic_cast<TimelineScrollView*>(controller->outlets().scrollView1);
    ASSERT_TRUE(timeline);
    QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, test::slideCellCentre(timeline, 0).toPoint());
    const auto showsStill = [&] { return controller->stillSlide() == slide && controller->stillIsFinished(); };
    ASSERT_TRUE(test::waitUntil(showsStill, 60000));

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
    // The timeline draws each cell from its thumbnail file; the preview's still:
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
  ASSERT_TRUE(markedPicture().save(folder + "/marked.jpg"));
  const auto savedOpenPrompt = AppDelegate::projectBundlePrompt();
  QStringList files, copyFiles;
  {
    ShownWindow shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window()));
    shown.delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::drainMainQueue());
    auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
    ASSERT_TRUE(window);
    SlideshowMainObject* controller = shown.controller();
    prompts.files = {folder + "/marked.jpg"};
    ASSERT_TRUE(test::appendPhotos(window, controller));
    ASSERT_EQ(project->slideshowArray().size(), 1);
    const SlideItemPtr slide = project->slideshowArray().first();
    files = QStringList{slide->fileName(), slide->strThumbFileName(), slide->backgroudImageFileName()};
    auto* timeline = dynamic_cast<TimelineScrollView*>(controller->outlets().scrollView1);
    ASSERT_TRUE(timeline);
    QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, test::slideCellCentre(timeline, 0).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return controller->stillSlide() == slide && controller->stillIsFinished(); },
                                60000));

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
    test::DecodeWatch decodes;
    decodes.hold(files[0]);
    PictureEditQueue::setFinishWaitObserver([&decodes] { decodes.release(); });
    const auto restore = qScopeGuard([&] {
      PictureEditQueue::setFinishWaitObserver(nullptr);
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

}  // namespace
}  // namespace tessaly
