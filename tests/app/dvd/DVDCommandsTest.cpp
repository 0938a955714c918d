// The DVD commands of the main window controller: the refusals of the
// stream starts, the burn set-up and the media it accepts, the menu slides
// and the hand-overs that replace the previous run's objects.

#include "app/SlideshowMainObject.h"
#include "dvd/DVDAuthorObject.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/MyBurnObject.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "dvd/DVDRunFiles.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "views/ViewsConstants.h"

#include "../commands/PromptRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <atomic>

namespace tessaly {
namespace {

class DVDCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = SlideshowProject::createNewBundleProject("Disc");
    ASSERT_TRUE(project_);
    SlideshowProject::retainProject(project_);
    controller_ = SlideshowMainObject::create();
  }
  void TearDown() override {
    controller_.reset();
    SlideshowProject::waitForPendingSaves();
    SlideshowProject::retainProject(nullptr);
  }
  void addSlides(int count) {
    for (int i = 0; i < count; ++i) project_->slideshowArray().push_back(std::make_shared<SlideItem>());
  }
  // Three slides of plain-coloured photos named "<prefix>N.jpg" in the bundle.
  void addPhotoSlides(const QString& prefix, float seconds = 0) {
    for (int i = 0; i < 3; ++i) {
      QImage photo(320, 200, QImage::Format_RGB32);
      photo.fill(QColor::fromHsv(i * 90, 200, 200));
      const QString name = QString("%1%2.jpg").arg(prefix).arg(i);
      ASSERT_TRUE(photo.save(project_->strMacProjectBundleContentsPath() + "/" + name));
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(name);
      if (seconds > 0) {
        slide->setFSecPhotoDuration(seconds);
        slide->setFSecTransitionDuration(seconds / 2);
      }
      project_->slideshowArray().append(slide);
    }
  }

  test::PromptRecorder prompts_;
  SlideshowProjectPtr project_;
  std::shared_ptr<SlideshowMainObject> controller_;
};

TEST_F(DVDCommandsTest, FewerThanThreeSlidesStartNoStream) {
  addSlides(2);
  EXPECT_FALSE(controller_->createDVDMenuAndSlideshowMPEGIIFile());
  EXPECT_FALSE(controller_->createDVDMenuMPEGIIFile());
  ASSERT_EQ(prompts_.alerts.size(), 2u);
  EXPECT_EQ(prompts_.alerts[0].title, "Please add at least 3 photos to get started!");
  EXPECT_EQ(prompts_.alerts[0].message, "ERROR");
  EXPECT_EQ(prompts_.alerts[1].title, "Please add at least 1 photos to encocde dvd menu!");
  EXPECT_EQ(controller_->dvdMpegIICreateObject(), nullptr);
}

// The streams switch the loop flag off while they draw the show; however the
// run ends (here it ends by itself, with no preview to draw with, or is
// cancelled), the user's "repeat" setting is back afterwards, and a
// cancelled road leaves none of its work files.
TEST_F(DVDCommandsTest, TheLoopFlagComesBackAtEveryEndOfTheStreams) {
  addSlides(3);
  const QStringList workFiles{DVDMenuTemplateItem::statePicturePath(DVDMenuTemplateItem::Normal),
                              temporaryFilePath("dvd.xml")};
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "ended by itself");
    for (const QString& path : workFiles) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    project_->setBPlayLoop(true);
    ASSERT_TRUE(controller_->createDVDMPEGIIFile());
    const auto run = controller_->dvdMpegIICreateObject();
    ASSERT_TRUE(run);
    EXPECT_FALSE(project_->bPlayLoop()) << "off while the streams draw";
    if (cancel) {
      project_->setBExportProgressCancelButtonClicked(true);
      NotificationCenter::defaultCenter().post(views::kNotifyCancelEncodingVideo);
    }
    ASSERT_TRUE(test::waitUntil([&] { return run->runFinished(); }, 240000));
    ASSERT_TRUE(test::waitUntil([&] { return project_->bPlayLoop(); }, test::kHangGuardMs));
    EXPECT_FALSE(project_->EncodingSlideshow());
    if (cancel) {
      for (const QString& path : workFiles) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
  }
}

TEST_F(DVDCommandsTest, OnlyWritableDVDsSuit) {
  struct Case {
    int profile;
    bool ok;
  };
  const Case cases[] = {{0x11, true}, {0x14, true}, {0x1b, true}, {0x1a, true}, {0x09, false}, {0x10, false}};
  for (const Case& c : cases) {
    QString prompt;
    BurnDrive drive;
    drive.profile = c.profile;
    EXPECT_EQ(SlideshowMainObject::deviceContainsSuitableMedia(drive, &prompt), c.ok) << c.profile;
    EXPECT_EQ(prompt, c.ok ? QString() : QString("That's not a writable DVD!")) << c.profile;
  }
}

TEST_F(DVDCommandsTest, BurnSetUpStartsTheRoadOnlyWhenConfirmed) {
  int editDone = 0, asked = 0;
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard guard(center, center.addObserver(views::kNotifyVideoInfoEditDone, [&](const Notification&) { ++editDone; }));
  // Too few slides: told at once, the set-up is not asked for.
  addSlides(2);
  controller_->burnSetupRunner = [&](QWidget*) {
    ++asked;
    return BurnSetup{"/dev/sr0", true};
  };
  controller_->BurnDVDButtonClicked();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(editDone, 0);
  ASSERT_EQ(prompts_.alerts.size(), 1u);
  EXPECT_EQ(prompts_.alerts[0].title, "Please add at least 3 photos to get started!");

  addSlides(1);
  controller_->burnSetupRunner = [](QWidget*) { return BurnSetup{}; };
  controller_->BurnDVDButtonClicked();
  EXPECT_EQ(editDone, 0);
  EXPECT_FALSE(controller_->burnObject().isValid());

  controller_->burnSetupRunner = [](QWidget*) { return BurnSetup{"/dev/sr0", true}; };
  controller_->BurnDVDButtonClicked();
  EXPECT_EQ(editDone, 1);
  EXPECT_EQ(controller_->burnObject().driveAddress, "/dev/sr0");
  EXPECT_EQ(project_->shareOptionsDict().value(model::kShareServiceName).toString(), "BurnDVD");
}

TEST_F(DVDCommandsTest, MenuSlidesGetTheirOwnPictures) {
  const QString source = test::freshDir("menu") + "/menu_bk_1.png";
  QImage picture(960, 540, QImage::Format_ARGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(source));
  // Made from what the run's worker holds: the project, the run's files.
  DVDRunFiles files;
  const int maxSide = SlideshowProjectManager::defaultSlideshowProjectManager()->nMaxImageWidth();
  const auto a = SlideshowMainObject::addImageToSlideItem_thread(QUrl::fromLocalFile(source), *project_, maxSide, files);
  const auto b = SlideshowMainObject::addImageToSlideItem_thread(QUrl::fromLocalFile(source), *project_, maxSide, files);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->fileName(), b->fileName());
  for (const SlideItemPtr& slide : {a, b}) {
    for (const QString& file : {slide->fileName(), slide->backgroudImageFileName(), slide->strThumbFileName()}) {
      EXPECT_TRUE(QFileInfo::exists(file));
      EXPECT_TRUE(files.paths().contains(file)) << "the run removes it at its end";
    }
    EXPECT_FLOAT_EQ(slide->fSecPhotoDuration(), project_->fltPhotoDuration());
  }
  files.removeAll();
}

TEST_F(DVDCommandsTest, EachRunReplacesThePreviousObjects) {
  controller_->StartDVDAuthorWithMPEGIIFile("");
  EXPECT_EQ(controller_->dvdAuthorObj(), nullptr);

  controller_->StartDVDAuthorWithMPEGIIFile(test::freshDir("none") + "/missing.mpg");
  const auto first = controller_->dvdAuthorObj();
  ASSERT_TRUE(first);
  ASSERT_TRUE(test::waitUntil([&] { return first->runFinished(); }, 30000));
  controller_->StartDVDAuthorWithMPEGIIFile(test::freshDir("none2") + "/missing.mpg");
  EXPECT_NE(controller_->dvdAuthorObj(), first);
  ASSERT_TRUE(test::waitUntil([&] { return controller_->dvdAuthorObj()->runFinished(); }, 30000));
  ASSERT_TRUE(test::drainMainQueue());  // the run's end, queued before it finished, has been handled
  // Both runs failed (no stream) and said so.
  EXPECT_EQ(prompts_.alerts.size(), 2u);

  // A burn that cannot start still ends the road: the DVD folder an
  // authoring made goes, a file the run did not make stays.
  const QString folder = controller_->dvdAuthorObj()->strOutputDVDFolder();
  ASSERT_TRUE(QDir().mkpath(folder + "/VIDEO_TS"));
  controller_->dvdRunFiles()->note(folder);
  const QString other = test::freshDir("not-the-run") + "/keep.txt";
  ASSERT_TRUE(QFile(other).open(QIODevice::WriteOnly));
  controller_->StartBurnDVDDisc();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(QFileInfo::exists(other));
  const auto burn = controller_->myburnObj();
  ASSERT_TRUE(burn);
  controller_->StartBurnDVDDisc();
  EXPECT_NE(controller_->myburnObj(), burn);
}

// A new project's manager (or one read from an opened project) has loaded
// no templates: the disc still gets the menu it has chosen, drawn into menu
// slides, so the menu stream and its soundtrack have a length (with no
// slides the soundtrack is empty and the run fails).
TEST_F(DVDCommandsTest, AFreshManagerStillDrawsItsChosenMenu) {
  installDVDMenuTemplateFactory();
  SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
  auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  ASSERT_TRUE(manager->dvdMenuTemplateArray().isEmpty());
  ASSERT_TRUE(manager->bUseDVDMenu());
  manager->dvdMenuBackgroundMusicArray().clear();
  addPhotoSlides("fresh");

  ASSERT_TRUE(controller_->startDVDStreams());
  ASSERT_TRUE(test::waitUntil([&] { return controller_->dvdMpegIICreateObject() || !prompts_.alerts.empty(); }, 240000));
  ASSERT_TRUE(prompts_.alerts.empty()) << prompts_.alerts[0].title.toStdString();
  ASSERT_TRUE(manager->currentDVDMenuTemplate());
  EXPECT_FALSE(manager->dvdMenuSlideArray().isEmpty());
  EXPECT_GT(manager->dvdMenuSlideTotalDuration(), 1.0);
  // The streams run on without a director here: stop them.
  project_->setBExportProgressCancelButtonClicked(true);
  ASSERT_TRUE(test::waitUntil([&] { return controller_->dvdMpegIICreateObject()->runFinished(); }, 240000));
  project_->setBExportProgressCancelButtonClicked(false);
}

// The menu pictures (drawn, written, run through pngquant) and their menu
// slides are made on a worker, so the window stays live and can cancel: the
// main thread starts no tool. The streams start afterwards, on the main
// thread, with the menu slides in place.
TEST_F(DVDCommandsTest, MenuPicturesAreMadeOffTheMainThreadBeforeTheStreams) {
  installDVDMenuTemplateFactory();
  addPhotoSlides("photo", 0.4f);
  auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  manager->setBUseDVDMenu(true);
  manager->setNCurrentDVDMenuSelected(1);
  manager->loadDVDMenuTemplate();
  manager->setDvdTitle("Trip");

  std::atomic<int> toolsOnMain{0}, tools{0};
  Task::setLaunchObserverForTesting([&](const QString&) {
    ++tools;
    if (Dispatch::isMainThread()) ++toolsOnMain;
  });
  ASSERT_TRUE(controller_->startDVDStreams());
  ASSERT_TRUE(test::waitUntil([&] { return controller_->dvdMpegIICreateObject() || !prompts_.alerts.empty(); }, 240000));
  ASSERT_TRUE(prompts_.alerts.empty()) << prompts_.alerts[0].title.toStdString();
  EXPECT_FALSE(manager->dvdMenuSlideArray().isEmpty());
  EXPECT_GE(tools.load(), 1);  // pngquant
  // The streams run on without a director here: stop them.
  project_->setBExportProgressCancelButtonClicked(true);
  ASSERT_TRUE(test::waitUntil([&] { return controller_->dvdMpegIICreateObject()->runFinished(); }, 240000));
  Task::setLaunchObserverForTesting({});
  EXPECT_EQ(toolsOnMain.load(), 0);
  project_->setBExportProgressCancelButtonClicked(false);

  // A menu picture that cannot be made (no pngquant) is told to the person,
  // and no stream starts.
  controller_->setDvdMpegIICreateObject(nullptr);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", test::freshDir("empty-path").toUtf8());
  ASSERT_TRUE(controller_->startDVDStreams());
  auto toldOfPngquant = [&] {
    for (const auto& alert : prompts_.alerts)
      if (alert.title.contains("pngquant")) return true;
    return false;
  };
  const bool told = test::waitUntil(toldOfPngquant, 240000);
  qputenv("PATH", path);
  ASSERT_TRUE(told);
  EXPECT_FALSE(controller_->dvdMpegIICreateObject());
}

// A stored design index past the list of designs (a damaged or foreign
// project) still gives the disc a menu: the first design that draws one,
// with its menu slides, so the menu stream has a length.
TEST_F(DVDCommandsTest, AStoredMenuPastTheDesignsUsesTheFirstDesign) {
  installDVDMenuTemplateFactory();
  addPhotoSlides("past");
  SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
  auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  manager->setBUseDVDMenu(true);
  manager->setNCurrentDVDMenuSelected(99);
  manager->loadDVDMenuTemplate();
  ASSERT_FALSE(manager->currentDVDMenuTemplate());

  ASSERT_TRUE(controller_->startDVDStreams());
  ASSERT_TRUE(test::waitUntil([&] { return controller_->dvdMpegIICreateObject() || !prompts_.alerts.empty(); }, 240000));
  ASSERT_TRUE(prompts_.alerts.empty()) << prompts_.alerts[0].title.toStdString();
  ASSERT_TRUE(manager->currentDVDMenuTemplate());
  EXPECT_NE(manager->currentDVDMenuTemplate()->menuStyle(), model::kMenuStyleNoMenu);
  EXPECT_EQ(manager->currentDVDMenuTemplate(), manager->dvdMenuTemplateArray().value(manager->nCurrentDVDMenuSelected()));
  EXPECT_GT(manager->dvdMenuSlideTotalDuration(), 1.0);
  project_->setBExportProgressCancelButtonClicked(true);
  ASSERT_TRUE(test::waitUntil([&] { return controller_->dvdMpegIICreateObject()->runFinished(); }, 240000));
  project_->setBExportProgressCancelButtonClicked(false);
}

// Menu pictures that all fail to become menu slides are told to the person,
// by name, and no stream starts (it would have no length).
TEST_F(DVDCommandsTest, MenuPicturesThatAllFailAreReported) {
  struct BrokenPictures : DVDMenuTemplateItem {
    QStringList pictures;
    bool buildMenuImages() override {
      setImagesArray(pictures);
      return true;
    }
  };
  addSlides(3);
  auto menu = std::make_shared<BrokenPictures>();
  const QString folder = test::freshDir("broken-menu");
  for (const char* name : {"menu-a.jpg", "menu-b.jpg"}) {
    const QString path = folder + "/" + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    menu->pictures << path;
  }
  auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  manager->setBUseDVDMenu(true);
  manager->setCurrentDVDMenuTemplate(menu);

  ASSERT_TRUE(controller_->startDVDStreams());
  ASSERT_TRUE(test::waitUntil([&] { return !prompts_.alerts.empty(); }, 240000));
  test::drainMainQueue();
  EXPECT_TRUE(prompts_.alerts[0].title.contains("menu-a.jpg")) << prompts_.alerts[0].title.toStdString();
  EXPECT_TRUE(prompts_.alerts[0].title.contains("menu-b.jpg"));
  EXPECT_FALSE(controller_->dvdMpegIICreateObject());
  EXPECT_TRUE(manager->dvdMenuSlideArray().isEmpty());
  EXPECT_TRUE(controller_->dvdRunFiles()->paths().isEmpty());
}

}  // namespace
}  // namespace tessaly
