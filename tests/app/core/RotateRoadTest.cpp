// Edit > Rotate pressed quickly several times: the slide's picture,
// thumbnail and background turn on the picture-edits worker (never on the
// GUI thread), one quarter turn per press in order; the preview and the
// timeline's thumbnail show the final angle; the quit writes a turn still
// queued.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/SlideshowMainObject.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAction>
#include <QImage>
#include <QPushButton>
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

TEST(RotateRoad, QuickTurnsEndAtTheirAngleWrittenOffTheGuiThread) {
  PromptRecorder prompts;
  const QString folder = test::freshDir("turns");
  auto project = test::openFreshProject("Turns");
  // Blue with a red top-left quarter.
  QImage marked(640, 480, QImage::Format_RGB32);
  marked.fill(QColor(30, 30, 220));
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) marked.setPixelColor(x, y, QColor(220, 30, 30));
  ASSERT_TRUE(marked.save(folder + "/marked.jpg"));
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
    const QSize turned[] = {{480, 640}, {70, 80}, {480, 640}};
    for (int i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].toStdString());
      const QImage written(files[i]);
      EXPECT_EQ(written.size(), turned[i]);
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

}  // namespace
}  // namespace tessaly
