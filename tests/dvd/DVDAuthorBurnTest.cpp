// From streams to disc: the menu pictures of a template, the authoring run
// with and without a menu, the disc image and a burn to libburn's
// pseudo-drive file, the disc image file target; cancel and missing tools
// leave no half-made folder or file.
// The show and menu streams are made by ffmpeg from its test sources.

#include "dvd/DVDAuthorObject.h"
#include "dvd/DVDConstants.h"
#include "dvd/DVDImageCreatorObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#include "dvd/MKISOFSObject.h"
#include "dvd/MyBurnObject.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/TemporaryDirectory.h"
#include "views/ViewsConstants.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <atomic>

using namespace tessaly;

namespace {

bool makeStream(const QString& path, const char* picture) {
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QString("%1=size=720x480:rate=30000/1001:duration=1").arg(picture), "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=1", "-target", "ntsc-dvd", "-aspect", "16:9", path},
                           600000);
  return r.ok() && QFileInfo(path).size() > 0;
}

class DVDAuthorBurnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installDVDMenuTemplateFactory();
    // Streams made once for every test ("&" in the name: paths go into XML).
    bundle = test::freshDir("Trip & Co");
    QDir().mkpath(bundle + "/Contents");
    ASSERT_TRUE(makeStream(bundle + "/video_960x540.mpg", "testsrc"));
    ASSERT_TRUE(makeStream(bundle + "/video_960x540_dvdmenu.mpg", "smptebars"));
  }

  void SetUp() override {
    project = std::make_shared<SlideshowProject>();
    project->setStrMacProjectBundleFullPath(bundle);
    project->setStrMacProjectBundleContentsPath(bundle + "/Contents");
    SlideshowProject::retainProject(project);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
      QImage photo(320, 200, QImage::Format_RGB32);
      photo.fill(colours[i]);
      const QString name = QString("photo%1.jpg").arg(i);
      ASSERT_TRUE(photo.save(bundle + "/Contents/" + name));
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(name);
      slide->setFSecPhotoDuration(0.5f);
      slide->setFSecTransitionDuration(0.25f);
      project->slideshowArray().append(slide);
    }
    SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
    manager = SlideshowProjectManager::defaultSlideshowProjectManager();
    manager->setNCurrentDVDMenuSelected(1);
    manager->loadDVDMenuTemplate();
    manager->setDvdTitle("Trip");
    manager->setDvdSubtitle("Summer");
    menu = std::dynamic_pointer_cast<DVDMenuTemplateItem>(manager->currentDVDMenuTemplate());
    ASSERT_TRUE(menu);

    auto& center = NotificationCenter::defaultCenter();
    guards.emplace_back(center, center.addObserver(views::kNotifyDvdAuthorProgress,
                                                   [this](const Notification& n) { progress << n.object.toDouble(); }));
    guards.emplace_back(center, center.addObserver(views::kNotifyDvdAuthorFinishedOk,
                                                   [this](const Notification&) { ++finishedOk; }));
    guards.emplace_back(center, center.addObserver(dvd::kNotifyDvdAuthorFailed, [this](const Notification& n) {
      failures << n.userInfo.value("desc").toString();
    }));
  }
  void TearDown() override { SlideshowProject::retainProject(nullptr); }

  // Runs an author to its end; true when its run ended (whatever the end).
  bool author(const std::shared_ptr<DVDAuthorObject>& a, bool cancelAtOnce = false) {
    bool ended = false;
    a->setRunEndedHandler([&] { ended = true; });
    a->setVideoFilePath(bundle + "/video_960x540.mpg");
    a->AuthorDVD();
    if (cancelAtOnce) NotificationCenter::defaultCenter().post(views::kNotifyCancelEncodingVideo);
    // The handler and the end's notification run in one turn on the main
    // thread, after everything the run queued before its end.
    return test::waitUntil([&] { return ended; }, 60000);
  }

  static QString xmlText() {
    QFile f(temporaryFilePath("dvd.xml"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  static inline QString bundle;
  SlideshowProjectPtr project;
  SlideshowProjectManagerPtr manager;
  std::shared_ptr<DVDMenuTemplateItem> menu;
  std::vector<ObserverGuard> guards;
  QList<double> progress;
  int finishedOk = 0;
  QStringList failures;
};

}  // namespace

TEST_F(DVDAuthorBurnTest, MenuPicturesStateImagesAndButtons) {
  ASSERT_TRUE(menu->buildMenuImages()) << menu->lastError().toStdString();
  // Four slides give three pictures, each the slide's photo in the album area.
  ASSERT_EQ(menu->imagesArray().size(), 3);
  const QColor expected[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu->imagesArray()[i], bundle + QString("/Contents/menu_bk_%1.png").arg(i + 1));
    const QImage picture(menu->imagesArray()[i]);
    ASSERT_EQ(picture.size(), QSize(960, 540));
    const QColor centre = picture.pixelColor(80 + 240, 90 + 160);
    EXPECT_TRUE(std::abs(centre.red() - expected[i].red()) < 40 && std::abs(centre.green() - expected[i].green()) < 40 &&
                std::abs(centre.blue() - expected[i].blue()) < 40)
        << i << " " << centre.name().toStdString();
  }
  for (int state : {0, 1, 2}) {
    const QImage reduced(DVDMenuTemplateItem::quantizedPath(DVDMenuTemplateItem::statePicturePath(state)));
    ASSERT_EQ(reduced.size(), QSize(720, 480)) << state;
    EXPECT_LE(reduced.colorCount(), 4) << state;
    EXPECT_GT(reduced.colorCount(), 0) << state;
  }
  // 690, 330, 140 x 60 of the 960 x 540 picture on a 4:3 NTSC disc, whose
  // frame holds the picture in 720 x 360 from line 60.
  EXPECT_EQ(menu->stateButtonRectArray(), QList<QRectF>{QRectF(517, 280, 105, 40)});

  menu->buildMenuImagesForPreview();
  EXPECT_EQ(menu->imagesArray().size(), 1);
}

TEST_F(DVDAuthorBurnTest, AuthorsAMenuDVDThenBurnsItsImage) {
  ASSERT_TRUE(menu->buildMenuImages()) << menu->lastError().toStdString();
  auto a = std::make_shared<DVDAuthorObject>();
  ASSERT_TRUE(author(a));
  ASSERT_EQ(finishedOk, 1) << failures.join("\n").toStdString();
  EXPECT_TRUE(failures.isEmpty());
  ASSERT_FALSE(progress.isEmpty());
  for (double p : progress) EXPECT_TRUE(p >= 0.0 && p <= 100.0) << p;
  EXPECT_EQ(progress.last(), 100.0);

  const QString folder = a->strOutputDVDFolder();
  EXPECT_TRUE(QFileInfo::exists(folder + "/VIDEO_TS/VTS_01_0.VOB"));  // the menu
  EXPECT_TRUE(QFileInfo::exists(folder + "/VIDEO_TS/VTS_01_1.VOB"));  // the show
  const QString xml = xmlText();
  EXPECT_TRUE(xml.contains("<button> jump title 1; </button>"));
  EXPECT_TRUE(xml.contains("Trip &amp; Co/video_960x540.mpg"));
  EXPECT_FALSE(xml.contains("MENU_SECTION_DATA"));

  // The image the burn reads: 16 empty blocks, then the volume descriptor.
  DVDImageCreatorObject creator;
  QString why;
  const auto track = creator.getTrackForFolder(folder, dvd::kDiscLabel, &why);
  ASSERT_GT(track.blocks, 32) << why.toStdString();
  ASSERT_TRUE(creator.prepareTrack(&why)) << why.toStdString();
  QByteArray head(32 * 2048, '\x55');
  EXPECT_EQ(creator.produceData(reinterpret_cast<unsigned char*>(head.data()), head.size()), head.size());
  EXPECT_EQ(creator.lastPieceCount(), 32);
  EXPECT_EQ(head.left(16 * 2048), QByteArray(16 * 2048, '\0'));
  EXPECT_EQ(head.mid(16 * 2048, 6), QByteArray("\x01" "CD001"));
  creator.cleanupTrackAfterBurn();

  // The burn, to a pseudo-drive file.
  const QString disc = test::freshDir("disc") + "/dvd.iso";
  auto burn = std::make_shared<MyBurnObject>();
  burn->setBurnObject({"stdio:" + disc, false});
  burn->setStrInputDVDFolder(folder);
  burn->setStrDVDLabel(dvd::kDiscLabel);
  int ended = 0;
  bool ok = false;
  QString message;
  burn->setFinishedHandler([&](bool good, const QString& m) {
    ++ended;
    ok = good;
    message = m;
  });
  ASSERT_TRUE(burn->BurnDisc());
  ASSERT_TRUE(test::waitUntil([&] { return ended == 1; }, 60000));
  ASSERT_TRUE(ok) << message.toStdString();
  EXPECT_FALSE(burn->burning());
  EXPECT_EQ(QFileInfo(disc).size(), track.blocks * 2048);
  const auto info = Task::run(Task::findExecutable("isoinfo"), {"-d", "-i", disc}, 600000);
  EXPECT_TRUE(info.standardOutput.contains("Volume id: Fenwarra")) << info.standardOutput.toStdString();
}

TEST_F(DVDAuthorBurnTest, WithoutAMenuTheDiscPlaysTheShowAtOnce) {
  manager->setBUseDVDMenu(false);
  auto a = std::make_shared<DVDAuthorObject>();
  ASSERT_TRUE(author(a));
  ASSERT_EQ(finishedOk, 1) << failures.join("\n").toStdString();
  EXPECT_FALSE(xmlText().contains("<menus>"));
  EXPECT_TRUE(xmlText().contains("jump title 1;"));
  EXPECT_FALSE(QFileInfo::exists(a->strOutputDVDFolder() + "/VIDEO_TS/VTS_01_0.VOB"));
  EXPECT_TRUE(QFileInfo::exists(a->strOutputDVDFolder() + "/VIDEO_TS/VTS_01_1.VOB"));
}

TEST_F(DVDAuthorBurnTest, CancelAndFailuresLeaveNoFolderAndNoSuccess) {
  ASSERT_TRUE(menu->buildMenuImages()) << menu->lastError().toStdString();
  // Cancelled as it starts (during the subpicture step or the tool).
  auto a = std::make_shared<DVDAuthorObject>();
  ASSERT_TRUE(author(a, true));
  EXPECT_TRUE(a->bTaskCancelled());
  EXPECT_EQ(finishedOk, 0);
  EXPECT_TRUE(failures.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(a->strOutputDVDFolder()));

  // The tools are not installed.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", test::freshDir("empty-path").toUtf8());
  a = std::make_shared<DVDAuthorObject>();
  const bool done = author(a);
  qputenv("PATH", path);
  ASSERT_TRUE(done);
  EXPECT_EQ(finishedOk, 0);
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].contains("dvdauthor")) << failures[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(a->strOutputDVDFolder()));

  // The menu stream is missing: spumux cannot run.
  QFile::rename(bundle + "/video_960x540_dvdmenu.mpg", bundle + "/menu.keep");
  a = std::make_shared<DVDAuthorObject>();
  ASSERT_TRUE(author(a));
  QFile::rename(bundle + "/menu.keep", bundle + "/video_960x540_dvdmenu.mpg");
  EXPECT_EQ(finishedOk, 0);
  ASSERT_EQ(failures.size(), 2);
  EXPECT_FALSE(QFileInfo::exists(a->strOutputDVDFolder()));

  // A folder that is no DVD-Video gives no burn: the size query fails on the
  // burn's thread (never the main one) and the failure is reported.
  std::atomic<int> toolsOnMain{0}, sizeQueries{0};
  Task::setLaunchObserverForTesting([&](const QString& program) {
    if (program.endsWith("mkisofs") || program.endsWith("genisoimage")) ++sizeQueries;
    if (Dispatch::isMainThread()) ++toolsOnMain;
  });
  auto burn = std::make_shared<MyBurnObject>();
  burn->setBurnObject({"stdio:" + test::freshDir("disc2") + "/dvd.iso", false});
  burn->setStrInputDVDFolder(test::freshDir("not-a-dvd"));
  burn->setStrDVDLabel(dvd::kDiscLabel);
  QString message;
  int ended = 0;
  bool ok = true;
  burn->setFinishedHandler([&](bool good, const QString& m) {
    ++ended;
    ok = good;
    message = m;
  });
  EXPECT_TRUE(burn->BurnDisc());
  ASSERT_TRUE(test::waitUntil([&] { return ended == 1; }, 60000));
  Task::setLaunchObserverForTesting({});
  EXPECT_FALSE(ok);
  EXPECT_TRUE(message.contains("mkisofs")) << message.toStdString();
  EXPECT_GE(sizeQueries.load(), 1);
  EXPECT_EQ(toolsOnMain.load(), 0);

  // No burner: refused at once.
  auto none = std::make_shared<MyBurnObject>();
  none->setStrInputDVDFolder(test::freshDir("not-a-dvd"));
  message.clear();
  none->setFinishedHandler([&](bool, const QString& m) { message = m; });
  EXPECT_FALSE(none->BurnDisc());
  EXPECT_FALSE(message.isEmpty());
}

TEST_F(DVDAuthorBurnTest, DiscImageFileIsReplacedOnlyWhenComplete) {
  manager->setBUseDVDMenu(false);
  auto a = std::make_shared<DVDAuthorObject>();
  ASSERT_TRUE(author(a));
  ASSERT_EQ(finishedOk, 1) << failures.join("\n").toStdString();
  const QString folder = a->strOutputDVDFolder();
  const QString dir = test::freshDir("images");
  const QString image = dir + "/Trip.iso";
  auto writeOlder = [&] {
    QFile older(image);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an older image");
  };
  auto olderIsThere = [&] {
    QFile f(image);
    return f.open(QIODevice::ReadOnly) && f.readAll() == "an older image";
  };
  auto partFiles = [&] { return QDir(dir).entryList({"*.part"}, QDir::Files); };

  // mkisofs writing its own file: the size it announced, over the older file.
  MKISOFSObject mkisofs(folder, dvd::kDiscLabel);
  QString why;
  const qint64 blocks = mkisofs.imageSize(&why);
  ASSERT_GT(blocks, 0) << why.toStdString();
  writeOlder();
  mkisofs.setStrOutputISOPath(image);
  mkisofs.cancel();
  EXPECT_FALSE(mkisofs.BuildISO(&why));
  EXPECT_TRUE(olderIsThere());
  mkisofs.clearCancel();
  ASSERT_TRUE(mkisofs.BuildISO(&why)) << why.toStdString();
  EXPECT_EQ(QFileInfo(image).size(), blocks * 2048);
  EXPECT_TRUE(partFiles().isEmpty());

  // The burn road to a disc image file.
  auto imageBurn = [&](const QString& path, const QString& dvdFolder, std::function<void(MyBurnObject&)> hook = {}) {
    auto burn = std::make_shared<MyBurnObject>();
    burn->setBurnObject({{}, false, path});
    burn->setStrInputDVDFolder(dvdFolder);
    burn->setStrDVDLabel(dvd::kDiscLabel);
    if (hook) burn->setBeforeImageReplacedForTesting([b = burn.get(), hook] { hook(*b); });
    burn->BurnDisc();
    EXPECT_TRUE(test::waitUntil([&] { return burn->ended(); }, 60000));
    return burn;
  };
  writeOlder();
  // Cancelled after the last block: the older file stays, nothing else is left.
  auto burn = imageBurn(image, folder, [](MyBurnObject& b) { b.cancel(); });
  EXPECT_FALSE(burn->succeeded());
  EXPECT_TRUE(olderIsThere());
  EXPECT_TRUE(partFiles().isEmpty());
  // A folder that is no DVD-Video, or a folder that is not there: no file.
  burn = imageBurn(image, test::freshDir("not-a-dvd-either"));
  EXPECT_FALSE(burn->succeeded());
  EXPECT_TRUE(olderIsThere());
  const QString nowhere = dir + "/missing/Trip.iso";
  QString message;
  auto lost = std::make_shared<MyBurnObject>();
  lost->setBurnObject({{}, false, nowhere});
  lost->setStrInputDVDFolder(folder);
  lost->setStrDVDLabel(dvd::kDiscLabel);
  lost->setFinishedHandler([&](bool, const QString& m) { message = m; });
  EXPECT_FALSE(lost->BurnDisc());
  EXPECT_TRUE(message.contains("missing/Trip.iso")) << message.toStdString();
  EXPECT_FALSE(QFileInfo::exists(nowhere));
  EXPECT_TRUE(partFiles().isEmpty());

  // Written whole: it replaces the older file.
  burn = imageBurn(image, folder);
  ASSERT_TRUE(burn->succeeded());
  EXPECT_EQ(QFileInfo(image).size(), blocks * 2048);
  EXPECT_TRUE(partFiles().isEmpty());
  const auto info = Task::run(Task::findExecutable("isoinfo"), {"-d", "-i", image}, 600000);
  EXPECT_TRUE(info.standardOutput.contains("Volume id: Fenwarra")) << info.standardOutput.toStdString();
}
