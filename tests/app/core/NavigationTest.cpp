#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include <QFile>
#include <QImageReader>
#include <QTest>
#include <QWidget>

namespace tessaly {
namespace {

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project = test::openFreshProject("Navigate");
    delegate = std::make_unique<AppDelegate>(AppDelegate::Window::None);
    delegate->awakeFromNib();
    controller = delegate->mainObject();
    const QString contents = project->strMacProjectBundleContentsPath();
    for (int i = 0; i < 3; ++i) {
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(test::writePhoto(QString("%1/pic%2.jpg").arg(contents).arg(i), {320, 180}));
      slide->setStrThumbFileName(test::writePhoto(QString("%1/th%2.jpg").arg(contents).arg(i), {80, 70}));
      project->slideshowArray().append(slide);
    }
  }
  void TearDown() override { delegate.reset(); }

  std::shared_ptr<SlideshowProject> project;
  std::unique_ptr<AppDelegate> delegate;
  SlideshowMainObject* controller = nullptr;
};

TEST_F(NavigationTest, PreviewButtonsMoveTheSelectionAndBounceAtTheEnds) {
  const auto press = [this](const QString& button) {
    if (button == "first") controller->showFirsttImage();
    if (button == "previous") controller->showPreviousImage();
    if (button == "next") controller->showNextImage();
    if (button == "last") controller->showLastImage();
  };
  const struct {
    const char* name;
    int from;
    const char* button;
    int to;
  } rows[] = {
      {"next without a selection does nothing", -1, "next", -1},
      {"previous without a selection does nothing", -1, "previous", -1},
      {"first without a selection goes to slide 0", -1, "first", 0},
      {"last goes to the last slide", 0, "last", 2},
      {"next", 0, "next", 1},
      {"previous", 2, "previous", 1},
      {"next on the last slide bounces and stays", 2, "next", 2},
      {"previous on slide 0 bounces and stays", 0, "previous", 0},
      {"first on slide 0 bounces and stays", 0, "first", 0},
      {"last on the last slide bounces and stays", 2, "last", 2},
  };
  for (const auto& row : rows) {
    controller->setNCurrentSlideshowItemIndex(row.from);
    press(row.button);
    EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), row.to) << row.name;
    if (row.to >= 0) {
      EXPECT_FALSE(controller->previousTextureObj().isNull()) << row.name;
      ASSERT_TRUE(controller->panZoomTempItem()) << row.name;
      EXPECT_EQ(controller->panZoomTempItem()->fileName(), project->slideshowArray().at(row.to)->fileName());
    }
  }
}

TEST_F(NavigationTest, ASlideStillBeingImportedShowsItsThumbnailThenItsPicture) {
  const SlideItemPtr slide = project->slideshowArray().at(1);
  const QString picture = slide->fileName();
  ASSERT_TRUE(QFile::rename(picture, picture + ".later"));
  controller->setNCurrentSlideshowItemIndex(1);
  controller->showCurrentItemPhoto(slide);
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(80, 70)) << "the thumbnail shows first";
  ASSERT_TRUE(QFile::rename(picture + ".later", picture));
  EXPECT_TRUE(test::waitUntil([&] { return controller->previousTextureObj().size() != QSize(80, 70); }));
  const QSize selectedShown = controller->previousTextureObj().size();

  // A slide that leaves the project before its picture exists ends the
  // wait, and the preview shows the selected slide instead of its thumbnail.
  const SlideItemPtr gone = project->slideshowArray().at(2);
  ASSERT_TRUE(QFile::remove(gone->fileName()));
  ASSERT_TRUE(QFile::remove(gone->strThumbFileName()));  // a photo that could not be read
  controller->showCurrentItemPhoto(gone);
  EXPECT_TRUE(controller->previousTextureObj().isNull()) << "nothing to show yet";
  project->slideshowArray().removeAll(gone);
  test::writePhoto(gone->fileName(), {640, 360});
  EXPECT_TRUE(test::waitUntil([&] { return !controller->previousTextureObj().isNull(); }));
  QTest::qWait(400);
  EXPECT_EQ(controller->previousTextureObj().size(), selectedShown) << "the selected slide, not the one that left";
}

TEST_F(NavigationTest, ClickingTheCellOfASlideStillBeingImportedShowsItsPictureOnceWritten) {
  const SlideItemPtr slide = project->slideshowArray().at(1);
  const QString picture = slide->fileName();
  ASSERT_TRUE(QFile::rename(picture, picture + ".later"));
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 1);
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 1);
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(80, 70)) << "the thumbnail shows first";
  // The wait follows the project's slide, not the cell's working copy.
  ASSERT_TRUE(QFile::rename(picture + ".later", picture));
  EXPECT_TRUE(test::waitUntil([&] { return controller->previousTextureObj().size() != QSize(80, 70); }));
}

// Counts the paints of a widget standing in for the timeline's document view.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(NavigationTest, RotateTurnsAllThreePicturesTogetherAndRedrawsTheTimeline) {
  const QString contents = project->strMacProjectBundleContentsPath();
  for (int i = 0; i < 3; ++i) {
    project->slideshowArray().at(i)->setBackgroudImageFileName(
        test::writePhoto(QString("%1/bk%2.jpg").arg(contents).arg(i), {160, 90}));
  }
  QWidget timeline;
  timeline.resize(400, 100);
  PaintCounter counter;
  timeline.installEventFilter(&counter);
  SlideshowMainObject::Outlets outlets = controller->outlets();
  outlets.scrollContentView = &timeline;
  controller->setOutlets(outlets);
  struct Unhook {
    SlideshowMainObject* controller;
    ~Unhook() {
      SlideshowMainObject::Outlets none = controller->outlets();
      none.scrollContentView = nullptr;
      controller->setOutlets(none);
    }
  } unhook{controller};
  timeline.show();
  const auto sizes = [](const SlideItemPtr& slide) {
    return QList<QSize>{QImageReader(slide->fileName()).size(), QImageReader(slide->strThumbFileName()).size(),
                        QImageReader(slide->backgroudImageFileName()).size()};
  };
  const QList<QSize> upright{{320, 180}, {80, 70}, {160, 90}};
  const QList<QSize> turned{{180, 320}, {70, 80}, {90, 160}};

  // A written slide turns at once, and the timeline draws its cell again.
  controller->setNCurrentSlideshowItemIndex(0);
  QTest::qWait(100);
  counter.paints = 0;
  controller->rotateImageButtonClicked();
  EXPECT_EQ(sizes(project->slideshowArray().at(0)), turned);
  EXPECT_TRUE(test::waitUntil([&] { return counter.paints > 0; })) << "the timeline was not redrawn";

  // A slide whose picture and background are not written yet keeps its
  // thumbnail as it is, and all three turn once the import has written them.
  const SlideItemPtr importing = project->slideshowArray().at(1);
  for (const QString& path : {importing->fileName(), importing->backgroudImageFileName()})
    ASSERT_TRUE(QFile::rename(path, path + ".later"));
  controller->setNCurrentSlideshowItemIndex(1);
  controller->rotateImageButtonClicked();
  QTest::qWait(300);
  EXPECT_EQ(QImageReader(importing->strThumbFileName()).size(), QSize(80, 70));
  for (const QString& path : {importing->fileName(), importing->backgroudImageFileName()})
    ASSERT_TRUE(QFile::rename(path + ".later", path));
  EXPECT_TRUE(test::waitUntil([&] { return sizes(importing) == turned; }));
  const QImage shown = controller->previousTextureObj();
  EXPECT_GT(shown.height(), shown.width()) << "the preview shows the turned picture";
  QTest::qWait(300);
  EXPECT_EQ(sizes(importing), turned) << "turned once only";
  EXPECT_EQ(sizes(project->slideshowArray().at(2)), upright);
}

}  // namespace
}  // namespace tessaly
