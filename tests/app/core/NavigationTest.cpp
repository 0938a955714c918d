#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"

#include <QFile>
#include <QTest>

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

  // A slide that leaves the project before its picture exists ends the wait.
  const SlideItemPtr gone = project->slideshowArray().at(2);
  ASSERT_TRUE(QFile::remove(gone->fileName()));
  controller->showCurrentItemPhoto(gone);
  project->slideshowArray().removeAll(gone);
  const QImage shown = controller->previousTextureObj();
  test::writePhoto(gone->fileName(), {640, 360});
  QTest::qWait(400);
  EXPECT_EQ(controller->previousTextureObj().size(), shown.size());
}

}  // namespace
}  // namespace tessaly
