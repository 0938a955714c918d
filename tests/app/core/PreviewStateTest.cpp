// What the preview shows after the roads that change it: the first slide
// after start-up and open, never a slide, a menu design or clocks that a
// road has left behind.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "app/TimelineGeometry.h"
#include "model/DVDMenuItem.h"
#include "model/ModelConstants.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include <QLabel>
#include <QProcess>
#include <QSignalSpy>

namespace tessaly {
namespace {

// Slides whose three pictures are written, added to `project`.
void addWrittenSlides(SlideshowProject& project, int count, const QString& tag) {
  const QString contents = project.strMacProjectBundleContentsPath();
  for (int i = 0; i < count; ++i) {
    auto slide = std::make_shared<SlideItem>();
    const QString name = QString("%1/%2%3").arg(contents, tag).arg(i);
    slide->setFileName(test::writePhoto(name + ".jpg", {320 + 16 * i, 180}));
    slide->setStrThumbFileName(test::writePhoto(name + "_th.jpg", {80, 70}));
    slide->setBackgroudImageFileName(test::writePhoto(name + "_bk.jpg", {160, 90}));
    project.slideshowArray().append(slide);
  }
  project.setBIsDirty(true);
  SlideshowProject::waitForPendingSaves();
}

bool showsPictureOf(SlideshowMainObject* controller, const SlideItemPtr& slide) {
  return slide && controller->stillSlide() == slide && controller->stillIsFinished();
}

bool showsFirstSlide(SlideshowMainObject* controller) {
  auto project = SlideshowProject::currentProject();
  return project && !project->slideshowArray().isEmpty() && controller->nCurrentSlideshowItemIndex() == 0 &&
         showsPictureOf(controller, project->slideshowArray().first());
}

TEST(PreviewStateTest, TheFirstSlideShowsAfterStartUpAndAfterOpen) {
  auto reopened = test::openFreshProject("Reopened");
  addWrittenSlides(*reopened, 2, "r");
  auto other = SlideshowProject::createNewBundleProject("Other");
  ASSERT_TRUE(other);
  SlideshowProject::retainProject(other);
  addWrittenSlides(*other, 3, "o");
  const QString otherPath = other->strMacProjectBundleFullPath();
  other.reset();
  // Start-up reopens the last project.
  SlideshowProject::retainProject(nullptr);
  SlideshowProject::setStrLastProjectBundlePath(reopened->strMacProjectBundleFullPath());
  reopened.reset();

  AppDelegate delegate(AppDelegate::Window::Shown);
  delegate.awakeFromNib();
  delegate.applicationDidFinishLaunching();
  SlideshowMainObject* controller = delegate.mainObject();
  EXPECT_TRUE(test::waitUntil([&] { return showsFirstSlide(controller); })) << "after start-up";

  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  delegate.openProject(otherPath);
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
  ASSERT_EQ(SlideshowProject::currentProject()->slideshowArray().size(), 3);
  EXPECT_TRUE(test::waitUntil([&] { return showsFirstSlide(controller); })) << "after File > Open";
}

TEST(PreviewStateTest, NoSlideMenuOrClockARoadLeftBehindStays) {
  test::PromptRecorder prompts;
  auto project = test::openFreshProject("Stale");
  addWrittenSlides(*project, 3, "s");
  AppDelegate delegate(AppDelegate::Window::Shown);
  delegate.awakeFromNib();
  delegate.applicationDidFinishLaunching();
  SlideshowMainObject* controller = delegate.mainObject();
  const QList<SlideItemPtr> slides = project->slideshowArray();

  // The selected slide deleted from the timeline: the preview shows the
  // slide selected now.
  controller->setNCurrentSlideshowItemIndex(2);
  ASSERT_TRUE(test::waitUntil([&] { return showsPictureOf(controller, slides.at(2)); }));
  controller->removeItemsAtIndexes({2});
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 1);
  EXPECT_TRUE(test::waitUntil([&] { return showsPictureOf(controller, slides.at(1)); })) << "after a delete";

  // The DVD menu design, then the export road ends (here refused: too few
  // slides for a movie): the selection's still comes back.
  auto menu = std::make_shared<DVDMenuItem>();
  menu->setImagesArray({test::writePhoto(test::freshDir("menu") + "/menu.png", {720, 480}, Qt::green)});
  NotificationCenter::defaultCenter().post(views::kNotifyShowDvdMenu, QVariant::fromValue(menu));
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Road);
  // Decoded off the GUI thread, shown when it comes.
  EXPECT_TRUE(test::waitUntil([&] { return controller->previousTextureObj().size() == QSize(720, 480); }));
  project->shareOptionsDict().insert(model::kShareServiceName, views::kServicePhotoLibrary);
  NotificationCenter::defaultCenter().post(views::kNotifyVideoInfoEditDone);
  ASSERT_EQ(prompts.alerts.size(), 1) << "two slides make no movie";
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Slide);
  EXPECT_TRUE(test::waitUntil([&] {
    return showsPictureOf(controller, slides.at(1)) && controller->previousTextureObj().size() != QSize(720, 480);
  })) << "after the export road";

  // Photos appended where some are refused: the first one kept is selected
  // and shown.
  const QString folder = test::freshDir("refusals");
  controller->importPhotos({QUrl::fromLocalFile(test::writeBrokenPhoto(folder + "/bad.jpg")),
                            QUrl::fromLocalFile(test::writePhoto(folder + "/good.jpg", {500, 250}))},
                           true);
  ASSERT_TRUE(test::waitUntil([&] { return prompts.alerts.size() == 2; }, 30000));
  ASSERT_EQ(project->slideshowArray().size(), 3);
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 2);
  EXPECT_TRUE(test::waitUntil([&] { return showsPictureOf(controller, project->slideshowArray().at(2)); }))
      << "after an import with refusals";
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(500, 250));

  // File > New: the welcome picture and clocks at zero.
  QLabel* clock = controller->outlets().timelineTimeText;
  QLabel* elapsed = controller->outlets().realTimeText;
  ASSERT_TRUE(clock && elapsed);
  controller->showTimelineTimeText(4 * SlideshowProject::ulFrameRate());
  elapsed->setText(elapsedTimeText(59));
  auto saved = AppDelegate::projectPropertiesPrompt();
  AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
    return std::optional<AppDelegate::NewProjectChoice>({"Fresh", false});
  };
  QSignalSpy made(&delegate, &AppDelegate::projectOpened);
  delegate.newProjectFile();
  AppDelegate::projectPropertiesPrompt() = saved;
  // New goes on once the default song's length is known (measured off the
  // window's thread at start-up).
  ASSERT_TRUE(test::waitUntil([&] { return made.count() == 1; }));
  EXPECT_EQ(clock->text(), showTimeText(0));
  EXPECT_EQ(elapsed->text(), elapsedTimeText(0));
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Welcome);
  EXPECT_EQ(controller->stillSlide(), nullptr);

  // A clip added to the empty project: no welcome picture over it, the clip
  // is selected and its poster picture shown.
  const QString clip = test::freshDir("clip") + "/walk.mp4";
  QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=64x48:rate=10", "-t", "0.5", "-c:v", "mpeg4", clip});
  controller->addVideoToProject({QUrl::fromLocalFile(clip)}, 0);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isAddingClips(); }, 30000));
  auto fresh = SlideshowProject::currentProject();
  ASSERT_EQ(fresh->slideshowArray().size(), 1);
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Slide);
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 0);
  EXPECT_TRUE(test::waitUntil([&] { return showsPictureOf(controller, fresh->slideshowArray().first()); }))
      << "after a clip in an empty project";
}

}  // namespace
}  // namespace tessaly
