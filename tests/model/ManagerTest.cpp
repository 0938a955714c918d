// DVD-menu settings: defaults, the upgrade of older files, the menu song and
// the menu templates.

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include "model/Clock.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/UserDefaults.h"
#include "platform/archive/KeyedArchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace tessaly {
namespace {

using namespace model;
using test::ModelFixture;

class ManagerTest : public ModelFixture {};

// A settings file as an older or current program wrote it.
class SettingsFile : public Coding {
 public:
  std::map<QString, qint64> ints;
  std::map<QString, bool> bools;
  std::map<QString, QVariant> objects;
  QString archiveClassName() const override { return kClassProjectManager; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    for (const auto& [key, value] : ints) coder.encodeInt(key, value);
    for (const auto& [key, value] : bools) coder.encodeBool(key, value);
    for (const auto& [key, value] : objects) coder.encodeObject(key, value);
  }
  bool initWithCoder(KeyedUnarchiver&) override { return false; }
};

std::shared_ptr<SlideshowProjectManager> load(const SettingsFile& file) {
  const QString path = test::scratchDir() + "/settings.dat";
  QString error;
  EXPECT_TRUE(KeyedArchiver::archiveRootObject(CodingPtr(std::make_shared<SettingsFile>(file)), path, &error))
      << error.toStdString();
  EXPECT_TRUE(SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile(path));
  return SlideshowProjectManager::defaultSlideshowProjectManager();
}

TEST_F(ManagerTest, Defaults) {
  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  EXPECT_TRUE(manager->bUseDVDMenu());
  EXPECT_EQ(manager->nCurrentDVDMenuSelected(), 1);
  EXPECT_EQ(manager->nMaxImageWidth(), 1280);
  EXPECT_EQ(manager->nMaxImageHeight(), 960);
  ASSERT_EQ(manager->dvdMenuBackgroundMusicArray().size(), 1);
  EXPECT_EQ(manager->dvdMenuBackgroundMusicArray().first()->strFilePath(), MusicItem::defaultSongResourcePath());

  UserDefaults::standard().setObject(kDefaultsEnable1080p, 1);
  SlideshowProjectManager bigger;
  EXPECT_EQ(bigger.nMaxImageWidth(), 1920);
  EXPECT_EQ(bigger.nMaxImageHeight(), 1080);
  EXPECT_TRUE(bigger.bEnable1080p());
  UserDefaults::standard().setObject(kDefaultsEnable1080p, 0);
  EXPECT_EQ(SlideshowProjectManager().nMaxImageWidth(), 1280);
  UserDefaults::standard().removeObjectForKey(kDefaultsEnable1080p);
}

TEST_F(ManagerTest, OlderFilesGetTheMenuIndexRaisedAndTheMenuSwitchedOn) {
  const struct {
    qint64 version, selected;
    bool useMenu;
    int expectedIndex;
    bool expectedUse;
  } rows[] = {
      {100, 0, false, 1, true},  // before 120 index 0 was the first real menu
      {119, 2, false, 3, true},
      {120, 0, true, 0, false},  // "nomenu" switches the menu off
      {120, 2, false, 2, false},
      {120, 2, true, 2, true},
  };
  for (const auto& row : rows) {
    SettingsFile file;
    file.ints = {{kKeyProjectVersion, row.version}, {kKeyCurrentDVDMenuSelected, row.selected}};
    file.bools = {{kKeyUseDVDMenu, row.useMenu}};
    const auto manager = load(file);
    EXPECT_EQ(manager->nCurrentDVDMenuSelected(), row.expectedIndex) << row.version << "/" << row.selected;
    EXPECT_EQ(manager->bUseDVDMenu(), row.expectedUse) << row.version << "/" << row.selected;
  }
}

TEST_F(ManagerTest, LegacyProjectListAndTexts) {
  SettingsFile file;
  QVariantList items;
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_shared<SlideshowProjectManagerItem>();
    item->projectTitle = QString("P%1").arg(i);
    items.append(QVariant::fromValue(CodingPtr(item)));
  }
  file.ints = {{kKeyNextProjectID, 1}, {kKeyProjectVersion, 120}};
  file.objects = {{kKeySlideshowProjectArray, items}, {kKeyDVDTitle, QString("Holiday")}, {kKeyDVDSubtitle, QString()}};
  const auto manager = load(file);
  EXPECT_EQ(manager->nNextProjectID(), 4);
  ASSERT_EQ(manager->slideshowProjectArray().size(), 3);
  EXPECT_EQ(manager->slideshowProjectArray()[2]->projectTitle, "P2");
  EXPECT_EQ(manager->dvdTitle(), "Holiday");
  EXPECT_TRUE(manager->dvdSubtitle().isNull());

  // Written back, the list survives.
  const QString path = test::scratchDir() + "/written.dat";
  QString error;
  ASSERT_TRUE(manager->saveToFile(path, &error)) << error.toStdString();
  ASSERT_TRUE(SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile(path));
  EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->slideshowProjectArray().size(), 3);

  // A missing file leaves fresh settings for the next use.
  EXPECT_FALSE(SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile(path + ".missing"));
  EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->nNextProjectID(), 1);
}

// The file written into the bundle and read as the open project's settings.
std::shared_ptr<SlideshowProjectManager> loadInBundle(const SettingsFile& file, const QString& bundle) {
  const QString path = bundle + "/" + SlideshowProjectManager::shortFileName();
  QString error;
  EXPECT_TRUE(KeyedArchiver::archiveRootObject(CodingPtr(std::make_shared<SettingsFile>(file)), path, &error))
      << error.toStdString();
  EXPECT_TRUE(SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile(path));
  return SlideshowProjectManager::defaultSlideshowProjectManager();
}

// Every file of a folder, links included.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// The settings of a bundle are read from the bundle alone: the menu song is
// the project's own copy, found by its name in "Contents" whatever path was
// stored; its title is the chosen song's (the copy's name without its time
// stamp). Reading it again copies nothing.
TEST_F(ManagerTest, TheMenuSongIsTheBundlesOwnCopyFoundByItsName) {
  const auto project = SlideshowProject::mainProject();
  const QString bundle = project->strMacProjectBundleFullPath();
  const QString contents = project->strMacProjectBundleContentsPath();
  ASSERT_TRUE(test::makeTone(contents + "/theme-12.50.wav", 2.0));
  // Stored by the program on another machine, or before the bundle moved.
  const QString stored = "/home/someone/Videos/Old.TessalyProject/Contents/theme-12.50.wav";
  SettingsFile file;
  file.ints = {{kKeyProjectVersion, 120}};
  file.objects = {{kKeyDVDBackgroundMusicPath, stored}};
  const QStringList before = filesIn(contents);

  for (int load = 0; load < 2; ++load) {
    const auto manager = loadInBundle(file, bundle);
    EXPECT_EQ(manager->dvdBackgroundMusicPath(), stored);
    ASSERT_EQ(manager->dvdMenuBackgroundMusicArray().size(), 1);
    EXPECT_EQ(manager->dvdMenuBackgroundMusicArray().first()->strFilePath(), contents + "/theme-12.50.wav");
    EXPECT_EQ(manager->dvdMenuBackgroundMusicArray().first()->strTitle(), "theme");
  }
  const auto read = SlideshowProjectManager::readFromBundle(bundle);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->dvdMenuBackgroundMusicArray().size(), 1);
  const QVariantMap info = read->dvdMenuBackgroundMusicArray().first()->dictFileMediaItem();
  EXPECT_EQ(info.value(kMusicTitle).toString(), "theme");
  EXPECT_EQ(info.value(kMusicTitleFromFileName).toString(), "theme");
  EXPECT_NEAR(info.value(kMusicDuration).toDouble(), 2.0, 0.1);
  EXPECT_EQ(filesIn(contents), before);
}

// A received bundle whose settings name a file of the person's outside it
// as the menu song, or whose "Contents" holds a link leading out: nothing
// outside is copied or read, the default song stays, nothing is added to
// the bundle, and the stored text is written back as it was.
TEST_F(ManagerTest, AMenuSongOutsideTheBundleIsNeitherCopiedNorRead) {
  const auto project = SlideshowProject::mainProject();
  const QString bundle = project->strMacProjectBundleFullPath();
  const QString contents = project->strMacProjectBundleContentsPath();
  const QString outside = test::freshDir("private");
  QFile key(outside + "/id_test");
  ASSERT_TRUE(key.open(QIODevice::WriteOnly));
  key.write("-----BEGIN PRIVATE KEY-----\n");
  key.close();
  ASSERT_TRUE(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  ASSERT_TRUE(test::makeTone(outside + "/tune.wav", 1.0));
  ASSERT_TRUE(QFile::link(outside + "/tune.wav", contents + "/tune-1.00.wav"));
  ASSERT_TRUE(QFile::link(outside + "/id_test", contents + "/id_test-2.00"));

  struct Row {
    const char* what;
    QString stored;
  };
  const Row rows[] = {
      {"a file outside", outside + "/id_test"},
      {"a song outside", outside + "/tune.wav"},
      {"a link in Contents leading out", contents + "/tune-1.00.wav"},
      {"a link named by another path", "/elsewhere/id_test-2.00"},
      {"a file not there", contents + "/gone-3.00.mp3"},
  };
  const QStringList before = filesIn(contents);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SettingsFile file;
    file.ints = {{kKeyProjectVersion, 120}};
    file.objects = {{kKeyDVDBackgroundMusicPath, row.stored}};
    const auto loaded = loadInBundle(file, bundle);
    for (const auto& manager : {SlideshowProjectManager::readFromBundle(bundle), loaded}) {
      ASSERT_TRUE(manager);
      EXPECT_EQ(manager->dvdBackgroundMusicPath(), row.stored);
      ASSERT_EQ(manager->dvdMenuBackgroundMusicArray().size(), 1);
      EXPECT_EQ(manager->dvdMenuBackgroundMusicArray().first()->strFilePath(), MusicItem::defaultSongResourcePath());
    }
    EXPECT_TRUE(SlideshowProjectManager::storedMenuSongInfo(row.stored, bundle, contents).isEmpty());
    EXPECT_EQ(filesIn(contents), before);

    // Saved, the stored text is kept.
    const QString written = test::scratchDir() + "/written.dat";
    QString error;
    ASSERT_TRUE(SlideshowProjectManager::defaultSlideshowProjectManager()->saveToFile(written, &error));
    ASSERT_TRUE(SlideshowProjectManager::defaultSlideshowProjectManager()->loadFromFile(written));
    EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->dvdBackgroundMusicPath(), row.stored);
  }
}

class CustomMenuItem : public DVDMenuItem {};

TEST_F(ManagerTest, MenuTemplatesComeFromTheResourceList) {
  auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  SlideshowProjectManager::setDVDMenuItemFactory([] { return std::make_shared<CustomMenuItem>(); });
  manager->loadDVDMenuTemplate();
  SlideshowProjectManager::setDVDMenuItemFactory(nullptr);
  const auto& templates = manager->dvdMenuTemplateArray();
  ASSERT_GE(templates.size(), 2);
  EXPECT_EQ(templates[0]->menuStyle(), "nomenu");
  EXPECT_FALSE(templates[0]->menuThumbnail().isNull());
  EXPECT_NE(templates[1]->menuStyle(), "nomenu");
  EXPECT_EQ(templates[1]->folder(), "classic");
  EXPECT_FALSE(templates[1]->menuThumbnail().isNull());
  EXPECT_TRUE(QFileInfo(templates[1]->menuBackgroundImagePath()).isFile());
  EXPECT_TRUE(templates[1]->menuDictionary().contains("ButtonRectArray"));
  EXPECT_TRUE(std::dynamic_pointer_cast<CustomMenuItem>(templates[1]));
  EXPECT_EQ(manager->currentDVDMenuTemplate(), templates[1]);

  manager->setNCurrentDVDMenuSelected(-1);
  manager->loadDVDMenuTemplate();
  EXPECT_FALSE(manager->currentDVDMenuTemplate());
  EXPECT_FALSE(std::dynamic_pointer_cast<CustomMenuItem>(manager->dvdMenuTemplateArray()[1]));
}

TEST_F(ManagerTest, MenuShowLength) {
  SlideshowProjectManager manager;
  EXPECT_DOUBLE_EQ(manager.dvdMenuSlideTotalDuration(), 0.0);
  manager.setFltDVDMenuFadeIn(1.0f);
  for (int i = 0; i < 3; ++i) manager.dvdMenuSlideArray().append(std::make_shared<SlideItem>());
  EXPECT_DOUBLE_EQ(manager.dvdMenuSlideTotalDuration(), 1.0 + 3 * 4.0 + 2 * 2.0);
}

}  // namespace
}  // namespace tessaly
