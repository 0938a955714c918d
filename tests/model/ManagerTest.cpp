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

TEST_F(ManagerTest, TheMenuSongIsCopiedIntoTheProjectAtEachLoad) {
  const auto project = SlideshowProject::mainProject();
  const QString song = test::scratchDir() + "/theme.mp3";
  ASSERT_TRUE(test::makeTone(song, 1.0, {"title=Theme", "artist=Band"}));
  auto clock = std::make_shared<ManualClock>(12.5);
  ScopedClock pinned(clock);

  SettingsFile file;
  file.ints = {{kKeyProjectVersion, 120}};
  file.objects = {{kKeyDVDBackgroundMusicPath, song}};
  const QString contents = project->strMacProjectBundleContentsPath();
  auto manager = load(file);
  EXPECT_EQ(manager->dvdBackgroundMusicPath(), song);
  ASSERT_EQ(manager->dvdMenuBackgroundMusicArray().size(), 1);
  EXPECT_EQ(manager->dvdMenuBackgroundMusicArray().first()->strFilePath(), contents + "/theme-12.50.mp3");
  EXPECT_EQ(manager->dvdMenuBackgroundMusicArray().first()->strTitle(), "Theme");
  manager = load(file);
  EXPECT_TRUE(QFileInfo(contents + "/theme-12.51.mp3").isFile());

  // A menu song that is gone keeps the default one.
  file.objects = {{kKeyDVDBackgroundMusicPath, song + ".gone"}};
  manager = load(file);
  EXPECT_EQ(manager->dvdMenuBackgroundMusicArray().first()->strFilePath(), MusicItem::defaultSongResourcePath());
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
