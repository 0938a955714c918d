// The project archive: a round trip through our writer, a file in the
// original program's layout built here without our writer, and the
// upgrades of older files.

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/PropertyList.h"

#include <QColor>
#include <QDir>
#include <QFile>

#include <plist/plist.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace tessaly {
namespace {

using namespace model;
using test::ModelFixture;

class ArchiveTest : public ModelFixture {};

// An empty bundle folder with "Contents", to put a project file into.
QString bundleWith(const QString& name, const QByteArray& projectFile) {
  // The bundle is a fresh folder named after the test case with the ".TessalyProject" suffix. The
  // project file goes at the bundle's top, beside "Contents", not inside it. A failed open is only
  // recorded as a test failure: the path is still returned, so a later load in the same test fails
  // as well.
  const QString path = test::freshDir(name) + "/" + name + ".TessalyProject";
  // mkpath creates the bundle folder and its "Contents" in one call; the file opened next needs
  // the bundle folder to exist already.
  QDir().mkpath(path + "/Contents");
  QFile file(path + "/SlideshowProject.dat");
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(projectFile);
  return path;
}

// Builds a keyed archive in the original platform's layout directly with
// libplist: "$objects" with "$null" first, class dictionaries with
// "$classname"/"$classes", NSMutableArray/NSMutableDictionary containers
// ("NS.objects", "NS.keys") and NSColor with "NSColorSpace"/"NSRGB".
class OriginalArchive {
 public:
  // "$null" takes index 0, so the first real object gets UID 1, and UID 0 refers to null (the root
  // uses that for "projectFolderBase").
  OriginalArchive() : objects_(plist_new_array()) { plist_array_append_item(objects_, plist_new_string("$null")); }
  // objects_ is freed here only while this builder still owns it; finish hands the array to the
  // top dictionary and clears it, so it is not freed twice.
  ~OriginalArchive() { if (objects_) plist_free(objects_); }

  using Fill = std::function<void(plist_t dict)>;

  // classRef runs before the object's dictionary is added, so a class record always sits earlier
  // in "$objects" than the first object of that class. The fill callback writes the object's own
  // keys, and the returned index is the UID other entries use to point at it.
  uint64_t object(const char* className, std::vector<const char*> chain, const Fill& fill) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$class", plist_new_uid(classRef(className, std::move(chain))));
    fill(dict);
    return add(dict);
  }
  // Strings are separate "$objects" entries, reached through a UID, not stored inline in the
  // dictionaries that use them.
  uint64_t string(const char* text) { return add(plist_new_string(text)); }
  // Items must be indices this builder returned; "NS.objects" keeps them in the given order as
  // UIDs.
  uint64_t array(const std::vector<uint64_t>& items) {
    return object("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}, [&](plist_t d) {
      plist_t list = plist_new_array();
      for (uint64_t item : items) plist_array_append_item(list, plist_new_uid(item));
      plist_dict_set_item(d, "NS.objects", list);
    });
  }
  // The key strings are added to "$objects" before the container, and keys[i] pairs with
  // entries[i].second. An empty list gives empty "NS.keys" and "NS.objects", as the dates
  // dictionary in the test uses.
  uint64_t dictionary(const std::vector<std::pair<const char*, uint64_t>>& entries) {
    std::vector<uint64_t> keys;
    for (const auto& e : entries) keys.push_back(string(e.first));
    return object("NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"}, [&](plist_t d) {
      plist_t k = plist_new_array();
      plist_t v = plist_new_array();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        plist_array_append_item(k, plist_new_uid(keys[i]));
        plist_array_append_item(v, plist_new_uid(entries[i].second));
      }
      plist_dict_set_item(d, "NS.keys", k);
      plist_dict_set_item(d, "NS.objects", v);
    });
  }
  // The value is stored as libplist's unsigned integer node; the tests pass only non-negative
  // counts such as 60 or 150.
  uint64_t number(int64_t value) { return add(plist_new_uint(static_cast<uint64_t>(value))); }
  // NSRGB holds the components as space-separated text with its terminating NUL (strlen + 1
  // bytes). The test expects "0 1 0" to load as QColor::fromRgbF(0, 1, 0).
  uint64_t color(const char* rgb) {
    return object("NSColor", {"NSColor", "NSObject"}, [&](plist_t d) {
      plist_dict_set_item(d, "NSColorSpace", plist_new_uint(1));
      plist_dict_set_item(d, "NSRGB", plist_new_data(rgb, strlen(rgb) + 1));
    });
  }

  // Assembles the top dictionary ("$archiver", "$version", "$top" with "root" as a UID,
  // "$objects") and writes it as a binary property list. After this call objects_ is null, so it
  // must be the builder's last call.
  QByteArray finish(uint64_t root) {
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(top, "$version", plist_new_uint(100000));
    plist_t topRoot = plist_new_dict();
    plist_dict_set_item(topRoot, "root", plist_new_uid(root));
    plist_dict_set_item(top, "$top", topRoot);
    plist_dict_set_item(top, "$objects", objects_);
    // The top dictionary now owns the array; clearing the member keeps the destructor from freeing
    // it a second time.
    objects_ = nullptr;
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(top, &bin, &length);
    // The bytes are copied into the QByteArray before libplist's buffer is released with its own
    // free function.
    QByteArray out(bin, static_cast<qsizetype>(length));
    plist_to_bin_free(bin);
    plist_free(top);
    return out;
  }

 private:
  // The new node's index is the array size less one; with "$null" at 0, the first call returns 1.
  uint64_t add(plist_t node) {
    plist_array_append_item(objects_, node);
    return plist_array_get_size(objects_) - 1;
  }
  // Each class name gets one record, cached in classes_. A later request returns the first record
  // and ignores its chain, so both NSMutableArray containers share one "$classname" entry.
  uint64_t classRef(const char* name, std::vector<const char*> chain) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$classname", plist_new_string(name));
    plist_t list = plist_new_array();
    for (const char* c : chain) plist_array_append_item(list, plist_new_string(c));
    plist_dict_set_item(dict, "$classes", list);
    return classes_[name] = add(dict);
  }

  // Owned by this builder until finish passes it on.
  plist_t objects_;
  // Maps a class name to the index of its "$classes" record in objects_.
  std::map<std::string, uint64_t> classes_;
};

void setUid(plist_t dict, const char* key, uint64_t uid) { plist_dict_set_item(dict, key, plist_new_uid(uid)); }

// The whole file is made with libplist, not the program's archiver, so the reader is checked
// against keys and shapes it did not write itself.
TEST_F(ArchiveTest, AFileInTheOriginalLayoutOpens) {
  OriginalArchive a;
  // Theme 13 is stored on purpose; the load is expected to fall back to theme 0.
  const uint64_t theme = a.object("SlideshowThemeManager", {"SlideshowThemeManager", "NSObject"},
                                  [](plist_t d) { plist_dict_set_item(d, "nThemeID", plist_new_uint(13)); });
  const uint64_t caption = a.dictionary({{"FontName", a.string("Vandera")},
                                         {"FontSize", a.number(60)},
                                         {"FontColor", a.color("0 1 0")},
                                         {"Text", a.string("Hello")}});
  // A name that climbs out of the bundle; the check below expects only its last part to be kept,
  // under the bundle's "Contents".
  const uint64_t fileName = a.string("../../../.ssh/id_rsa");
  const uint64_t thumb = a.string("thumb_354000000.25.jpg");
  // The photo has no "itemType" key; it is expected to load as kItemTypePhoto.
  const uint64_t photo = a.object("SlideItem", {"SlideItem", "NSObject"}, [&](plist_t d) {
    setUid(d, "fileName", fileName);
    setUid(d, "thumbFileName", thumb);
    // Double values that are the nearest doubles to float zoom factors, as a float field written
    // in double precision would give.
    plist_dict_set_item(d, "zoomStart", plist_new_real(1.2000000476837158));
    plist_dict_set_item(d, "zoomEnd", plist_new_real(0.800000011920929));
    plist_dict_set_item(d, "nSlideEffect", plist_new_uint(2));
    plist_dict_set_item(d, "bPanZoomCustomized", plist_new_bool(0));
    setUid(d, "textInfo", caption);
    plist_dict_set_item(d, "fSecPhotoDuration", plist_new_real(5.5));
    plist_dict_set_item(d, "fSecTransitionDuration", plist_new_real(1.0));
    plist_dict_set_item(d, "bCustomDurationFlag", plist_new_bool(1));
  });
  // An absolute path under another machine's home folder; the test only checks that the slide
  // loads as a video.
  const uint64_t clipPath = a.string("/Users/mary/Movies/Tessaly Vizarevodori/Trip.TessalyProject/Contents/videos/clip.mov");
  const uint64_t clip = a.object("VideoSlideItem", {"VideoSlideItem", "SlideItem", "NSObject"}, [&](plist_t d) {
    plist_dict_set_item(d, "itemType", plist_new_uint(3));
    plist_dict_set_item(d, "fSecPhotoDuration", plist_new_real(8.0));
    setUid(d, "strVideoFilePath", clipPath);
  });
  // A song inside an application bundle: on load it is expected to point at
  // MusicItem::defaultSongResourcePath(), while the save must keep this stored string.
  const char* originalSong = "/Applications/Slideshow.app/Contents/Resources/default.mp3";
  const uint64_t songInfo = a.dictionary({{"filePath", a.string(originalSong)},
                                          {"pureFileName", a.string("default-354000000.50.mp3")},
                                          {"titleFromFileName", a.string("default")},
                                          {"musicSource", a.string("bundleDefaultMusic")}});
  const uint64_t song = a.object("MusicItem", {"MusicItem", "NSObject"},
                                 [&](plist_t d) { setUid(d, "fileMediaItem", songInfo); });
  const uint64_t slides = a.array({photo, clip});
  const uint64_t songs = a.array({song});
  const uint64_t dates = a.dictionary({});
  const uint64_t title = a.string("Old trip");
  const uint64_t version = a.string("1.0.0");
  const uint64_t root = a.object("SlideshowProject", {"SlideshowProject", "NSObject"}, [&](plist_t d) {
    setUid(d, "strFileVersion", version);
    // UID 0 refers to the "$null" entry, so this key reads as null.
    setUid(d, "projectFolderBase", 0);
    setUid(d, "projectTitle", title);
    plist_dict_set_item(d, "bPlayLoop", plist_new_bool(0));
    // The key is spelled as the model's accessor spells it, "themeManger".
    setUid(d, "themeManger", theme);
    setUid(d, "slideshowArray", slides);
    setUid(d, "musicArray", songs);
    // The file has no "nTransitionDuration"; the transition is expected to load as 2 seconds, the
    // same value as the missing-key row in the upgrade test.
    plist_dict_set_item(d, "nPhotoDuration", plist_new_uint(150));  // older files: frames at 60/s
    plist_dict_set_item(d, "bIsMusicSideshow", plist_new_bool(1));
    setUid(d, "dictFileRefreshDate", dates);
    plist_dict_set_item(d, "bDVDVideoAspect16_9", plist_new_bool(1));
  });
  const QString bundle = bundleWith("Original", a.finish(root));

  QString error;
  const auto project = SlideshowProject::loadBundleProject(bundle, &error);
  ASSERT_TRUE(project) << error.toStdString();
  // The project is retained for the checks and the save, then set to nullptr before the file is
  // read again.
  SlideshowProject::retainProject(project);
  EXPECT_EQ(project->strProjectTitle(), "Old trip");
  EXPECT_FALSE(project->bPlayLoop());
  EXPECT_EQ(project->themeManger()->currentThemeID(), 0);  // 13 is not offered
  EXPECT_FLOAT_EQ(project->fltPhotoDuration(), 2.0f);      // 150 / 60, whole seconds
  EXPECT_FLOAT_EQ(project->fltTransitionDuration(), 2.0f);
  EXPECT_TRUE(project->bIsMusicSideshow());
  // Keys the file lacks, such as the PAL flag and the theme background, are expected at their
  // defaults: false and empty.
  EXPECT_FALSE(project->bTVSystemPAL());
  EXPECT_TRUE(project->bDVDVideoAspect16_9());
  EXPECT_TRUE(project->strThemeBackground().isEmpty());

  ASSERT_EQ(project->slideshowArray().size(), 2);
  const SlideItem& first = *project->slideshowArray()[0];
  EXPECT_EQ(first.fileName(), bundle + "/Contents/id_rsa");  // never outside the bundle
  EXPECT_EQ(first.strThumbFileName(), bundle + "/Contents/thumb_354000000.25.jpg");
  EXPECT_EQ(first.itemType(), SlideItem::kItemTypePhoto);
  EXPECT_EQ(first.nSlideEffect(), 2);
  EXPECT_FLOAT_EQ(first.fSecPhotoDuration(), 5.5f);
  EXPECT_TRUE(first.bCustomDurationFlag());
  EXPECT_EQ(first.textInfo().value(kFontText).toString(), "Hello");
  EXPECT_EQ(first.textInfo().value(kFontSize).toInt(), 60);
  // The "0 1 0" text stored as NSRGB is expected to read as green at full intensity.
  EXPECT_EQ(first.textInfo().value(kFontColor).value<QColor>(), QColor::fromRgbF(0, 1, 0));
  EXPECT_EQ(project->slideshowArray()[1]->itemType(), SlideItem::kItemTypeVideo);

  ASSERT_EQ(project->musicArray().size(), 1);
  const MusicItemPtr defaultSong = project->musicArray().first();
  EXPECT_EQ(defaultSong->strFilePath(), MusicItem::defaultSongResourcePath());

  // Saved back, the stored strings are as they were.
  ASSERT_TRUE(project->saveProjectToFile(&error)) << error.toStdString();
  SlideshowProject::retainProject(nullptr);
  const auto again = SlideshowProject::loadBundleProject(bundle, &error);
  ASSERT_TRUE(again) << error.toStdString();
  // The song's loaded path is the resource path, yet the dictionary written back holds the path
  // the file stored.
  EXPECT_EQ(again->musicArray().first()->dictFileMediaItem().value(kMusicFilePath).toString(), originalSong);
  EXPECT_EQ(again->slideshowArray().size(), 2);
}

TEST_F(ArchiveTest, RoundTripOfEverySlideKindAndASong) {
  QString error;
  // The new bundle's path is read back from strMacProjectBundleFullPath for the second load.
  const auto project = SlideshowProject::createNewBundleProject("RoundTrip", &error);
  ASSERT_TRUE(project) << error.toStdString();
  SlideshowProject::retainProject(project);
  project->setStrProjectTitle("Round trip");
  project->setBPlayLoop(false);
  project->themeManger()->setCurrentThemeID(6);
  project->setFltPhotoDuration(5.0f);
  project->setFltTransitionDuration(1.5f);
  project->setBIsMusicSideshow(true);
  project->setStrThemeBackground("/home/u/Pictures/sky.jpg");
  project->setBTVSystemPAL(true);
  // The date is compared in whole seconds since the epoch, so the round trip must keep the exact
  // second.
  project->dictFileRefreshDate().insert("video_1280x720_mp4", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
  project->setFltSlideshowFadeIn(3.0f);  // not stored

  // The type goes into both the file name and the duration (3 + type seconds), so a slide read
  // back at the wrong index shows a different duration.
  for (qint32 type : {SlideItem::kItemTypePhoto, SlideItem::kItemTypeQuartzComposer, SlideItem::kItemTypeVideo}) {
    auto slide = std::make_shared<SlideItem>();
    slide->setItemType(type);
    slide->setFileName(QString("qmr_%1.jpg").arg(type));
    slide->setFSecPhotoDuration(3.0f + type);
    slide->setTransitionInfo({{kTransitionName, "Door"}, {kTransitionIndex, 2}});
    project->slideshowArray().append(slide);
  }
  auto song = std::make_shared<MusicItem>();
  // The whole dictionary is compared after the load, so each value type here (double, int, list)
  // must survive the archive.
  song->addEntriesFromDictionary({{kMusicFilePath, "/home/u/Music/song.mp3"},
                                  {kMusicPureFileName, "song-1.00.mp3"},
                                  {kMusicTitle, "Song"},
                                  {kMusicDuration, 123.5},
                                  {kMusicSampleRate, 44100},
                                  {kMusicAuthors, QVariantList{"A", "B"}}});
  project->musicArray().append(song);
  // No save call follows: the load below reads what is on disk after this call, and the call must
  // return true.
  ASSERT_TRUE(project->setBIsDirty(true));

  // The project is released before the bundle is read back, as in the first test.
  SlideshowProject::retainProject(nullptr);
  const auto read = SlideshowProject::loadBundleProject(project->strMacProjectBundleFullPath(), &error);
  ASSERT_TRUE(read) << error.toStdString();
  EXPECT_EQ(read->strProjectTitle(), "Round trip");
  EXPECT_FALSE(read->bPlayLoop());
  EXPECT_EQ(read->themeManger()->currentThemeID(), 6);
  EXPECT_FLOAT_EQ(read->fltPhotoDuration(), 5.0f);
  EXPECT_FLOAT_EQ(read->fltTransitionDuration(), 1.5f);
  EXPECT_TRUE(read->bIsMusicSideshow());
  // A picture that is neither the application's nor the bundle's is not
  // shown; its path is kept as stored.
  EXPECT_EQ(read->strThemeBackground(), "");
  EXPECT_EQ(read->storedThemeBackground(), "/home/u/Pictures/sky.jpg");
  EXPECT_TRUE(read->bTVSystemPAL());
  EXPECT_EQ(read->dictFileRefreshDate().value("video_1280x720_mp4").toDateTime().toSecsSinceEpoch(), 1700000000);
  EXPECT_FLOAT_EQ(read->fltSlideshowFadeIn(), 0.0f);
  ASSERT_EQ(read->slideshowArray().size(), 3);
  for (int i = 0; i < 3; ++i) {
    const SlideItem& slide = *read->slideshowArray()[i];
    EXPECT_EQ(slide.itemType(), project->slideshowArray()[i]->itemType());
    EXPECT_FLOAT_EQ(slide.fSecPhotoDuration(), project->slideshowArray()[i]->fSecPhotoDuration());
    EXPECT_EQ(slide.transitionInfo().value(kTransitionName).toString(), "Door");
  }
  ASSERT_EQ(read->musicArray().size(), 2);  // the default song and ours
  // The second entry is ours; its dictionary must come back equal entry for entry.
  EXPECT_EQ(read->musicArray()[1]->dictFileMediaItem(), song->dictFileMediaItem());
  EXPECT_EQ(read->musicArray()[1]->strTitle(), "Song");
}

// Writes chosen keys under a stored class name, as an older program did.
class KeysFile : public Coding {
 public:
  // Writes only the given integer and object keys under a chosen class name, which stands in for a
  // file from an older program.
  KeysFile(QString name, std::map<QString, qint64> ints, std::map<QString, QVariant> objects = {})
      : name_(std::move(name)), ints_(std::move(ints)), objects_(std::move(objects)) {}
  // The stored class name is what the loader matches, so "SlideshowProject" makes this record read
  // as a project.
  QString archiveClassName() const override { return name_; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    // std::map iterates in key order, so the keys are written sorted, integers first, then
    // objects.
    for (const auto& [key, value] : ints_) coder.encodeInt(key, value);
    for (const auto& [key, value] : objects_) coder.encodeObject(key, value);
  }
  // Used only for writing; it is never decoded.
  bool initWithCoder(KeyedUnarchiver&) override { return false; }

 private:
  QString name_;
  std::map<QString, qint64> ints_;
  std::map<QString, QVariant> objects_;
};

// Archives one KeysFile as the root object; empty data means the archiver failed and is recorded
// as a test failure.
QByteArray keysFile(const QString& name, std::map<QString, qint64> ints, std::map<QString, QVariant> objects = {}) {
  QString error;
  const QByteArray data = KeyedArchiver::archivedData(
      CodingPtr(std::make_shared<KeysFile>(name, std::move(ints), std::move(objects))), &error);
  EXPECT_FALSE(data.isEmpty()) << error.toStdString();
  return data;
}

TEST_F(ArchiveTest, OlderDurationsUpgradeToWholeSeconds) {
  // Frames at 60 a second are cut down to whole seconds: 300 gives 5, 90 gives 1.5 and loads as 1.
  // A missing key or 0 falls back to 4 seconds for photos and 2 for transitions.
  const struct {
    std::map<QString, qint64> keys;
    float photo, transition;
  } rows[] = {
      {{{"nPhotoDuration", 150}}, 2.0f, 2.0f},
      {{}, 4.0f, 2.0f},
      {{{"nPhotoDuration", 0}, {"nTransitionDuration", 0}}, 4.0f, 2.0f},
      {{{"nPhotoDuration", 300}, {"nTransitionDuration", 90}}, 5.0f, 1.0f},
  };
  int n = 0;
  for (const auto& row : rows) {
    // Each row gets its own bundle (Legacy0, Legacy1, and so on), so no row reads another's file.
    const QString bundle = bundleWith(QString("Legacy%1").arg(n++), keysFile("SlideshowProject", row.keys));
    QString error;
    const auto project = SlideshowProject::loadBundleProject(bundle, &error);
    ASSERT_TRUE(project) << error.toStdString();
    EXPECT_FLOAT_EQ(project->fltPhotoDuration(), row.photo);
    EXPECT_FLOAT_EQ(project->fltTransitionDuration(), row.transition);
    // Keys an older file lacks keep the defaults; the lists are empty.
    EXPECT_FALSE(project->bTVSystemPAL());
    // A file without "strFileVersion" is expected to report "1.0.0".
    EXPECT_EQ(project->strFileVersion(), "1.0.0");
    EXPECT_TRUE(project->slideshowArray().isEmpty());
    ASSERT_TRUE(project->themeManger());
  }
}

TEST_F(ArchiveTest, DurationsOutsideAShowsRangeAreClampedOnLoad) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // One day, 86400 seconds, is the largest duration a load keeps.
  constexpr float kDay = 86400.0f;
  // NaN falls back to the 4 s and 2 s defaults, values past a day (including infinity) become a
  // day, and negatives become 0. The same stored value is used for the project, both slides and
  // the song.
  const struct {
    const char* what;
    float stored;
    float photo, transition;  // as loaded, for slides and project defaults
  } rows[] = {
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 4.0f, 2.0f},
      {"infinity", kInf, kDay, kDay},
      {"minus infinity", -kInf, 0.0f, 0.0f},
      {"negative", -5.0f, 0.0f, 0.0f},
      {"3e9 seconds", 3e9f, kDay, kDay},
      {"an ordinary time", 2.5f, 2.5f, 2.5f},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto project = std::make_shared<SlideshowProject>();
    project->setFltPhotoDuration(row.stored);
    project->setFltTransitionDuration(row.stored);
    for (int i = 0; i < 2; ++i) {
      auto slide = std::make_shared<SlideItem>();
      slide->setFSecPhotoDuration(row.stored);
      slide->setFSecTransitionDuration(row.stored);
      project->slideshowArray().append(slide);
    }
    // A song whose stored length is the same value: a bad one is measured
    // again (here: no file, so 0).
    auto song = std::make_shared<MusicItem>();
    song->addEntriesFromDictionary({{kMusicDuration, double(row.stored)}, {kMusicPureFileName, "gone.mp3"}});
    project->musicArray().append(song);
    QString error;
    // The project is archived directly, with no bundle of its own, and the bytes are placed in a
    // new bundle for loading.
    const QByteArray data = KeyedArchiver::archivedData(CodingPtr(project), &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();

    const auto read = SlideshowProject::loadBundleProject(bundleWith(QString("Durations%1").arg(n++), data), &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_FLOAT_EQ(read->fltPhotoDuration(), row.photo);
    EXPECT_FLOAT_EQ(read->fltTransitionDuration(), row.transition);
    for (const SlideItemPtr& slide : read->slideshowArray()) {
      EXPECT_FLOAT_EQ(slide->fSecPhotoDuration(), row.photo);
      EXPECT_FLOAT_EQ(slide->fSecTransitionDuration(), row.transition);
    }
    // Two photos and one played transition, at 30 frames a second.
    const quint64 frames = quint64(std::llround(row.photo * 30.0)) * 2 + quint64(std::llround(row.transition * 30.0));
    // The fade-in and fade-out frames are taken out so that only the two slides and their
    // transition are compared.
    EXPECT_EQ(read->totalFrameCountFromArray(read->slideshowArray()) - read->nFrameSlideshowFadeIn() -
                  read->nFrameSlideshowFadeOut(),
              frames);
    // The frame count truncates: a day gives 2592000 frames, and 2.5 s gives 75.
    EXPECT_EQ(read->nPhotoDurationFrameCount(), int(row.photo * 30.0f));
    // A song length that is negative or not finite is expected to read as 0.
    const double songSeconds = std::isfinite(row.stored) && row.stored >= 0 ? row.stored : 0.0;
    ASSERT_EQ(read->musicArray().size(), 1);
    // Lengths past a day are also treated as bad; with no "gone.mp3" file, measuring again gives
    // 0. So 2.5 stays 2.5 and 3e9 becomes 0.
    EXPECT_DOUBLE_EQ(read->musicArray()[0]->duration(), row.stored > kDay ? 0.0 : songSeconds);
  }

  // A number stored in double precision beyond a float's range reads as a
  // day, not as an undefined conversion.
  const QString bundle = bundleWith("WideDouble", keysFile("SlideshowProject", {}, {{"fltPhotoDuration", 1e300}}));
  // The "fltPhotoDuration" object holds 1e300, far past a float's range, and must load as a day.
  QString error;
  const auto project = SlideshowProject::loadBundleProject(bundle, &error);
  ASSERT_TRUE(project) << error.toStdString();
  EXPECT_FLOAT_EQ(project->fltPhotoDuration(), kDay);
}

// A song stored without its length is measured as the project is read
// (on the open's worker), from the copy in that project's own bundle, not
// the open project's: the window laying out its bar then probes nothing.
TEST_F(ArchiveTest, ASongStoredWithoutItsLengthIsMeasuredAsTheProjectIsRead) {
  auto project = std::make_shared<SlideshowProject>();
  auto song = std::make_shared<MusicItem>();
  // The song has a file name but no "kMusicDuration" entry, so its length is unknown when the file
  // is read.
  song->addEntriesFromDictionary({{kMusicPureFileName, "tune.wav"}});
  project->musicArray().append(song);
  QString error;
  const QByteArray data = KeyedArchiver::archivedData(CodingPtr(project), &error);
  ASSERT_FALSE(data.isEmpty()) << error.toStdString();
  const QString bundle = bundleWith("Unmeasured", data);
  // A 1.5-second tone is placed in this bundle's "Contents"; the duration loaded must match it
  // within 0.05 s.
  ASSERT_TRUE(test::writeToneWav(bundle + "/Contents/tune.wav", 1.5));

  const auto read = SlideshowProject::loadBundleProject(bundle, &error);
  ASSERT_TRUE(read) << error.toStdString();
  ASSERT_EQ(read->musicArray().size(), 1);
  EXPECT_NEAR(read->musicArray()[0]->dictFileMediaItem().value(kMusicDuration).toDouble(), 1.5, 0.05);
}

TEST_F(ArchiveTest, AnEmptyThemeBackgroundIsNotWritten) {
  auto project = std::make_shared<SlideshowProject>();
  QString error;
  // Each call archives the project's current state again and decodes it as a generic property
  // list. It follows the "CF$UID" of "$top"/"root" to the root object's dictionary of stored keys.
  auto stored = [&] {
    const QVariantMap top = PropertyList::fromData(KeyedArchiver::archivedData(CodingPtr(project), &error)).toMap();
    const int root = top.value("$top").toMap().value("root").toMap().value("CF$UID").toInt();
    return top.value("$objects").toList().value(root).toMap();
  };
  // The PAL flag is written even at its default, but an empty background is not written at all.
  EXPECT_FALSE(stored().contains(kKeyThemeBackground));
  EXPECT_TRUE(stored().contains(kKeyTVSystemPAL));
  project->setStrThemeBackground("/x.jpg");
  EXPECT_TRUE(stored().contains(kKeyThemeBackground));
}

// A project holds at most kMaxSlides slides: a full one, each slide with a
// caption and the project with songs, opens (so the archive's reference
// budget is far above a real show); one slide more is refused with the
// reason, even when every entry is the same slide.
TEST_F(ArchiveTest, AProjectOpensWithAtMostTheSlideLimit) {
  // Slides each carry a caption with a colour, and twenty songs are added, so the archive holds
  // many more objects than slides.
  auto project = std::make_shared<SlideshowProject>();
  for (int i = 0; i < SlideshowProject::kMaxSlides; ++i) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(QString("qmr_%1.jpg").arg(i));
    slide->setStrThumbFileName(QString("thumb_%1.jpg").arg(i));
    slide->setTextInfo({{"Text", QString("Day %1").arg(i)}, {"FontSize", 60}, {"FontColor", QColor(Qt::yellow)}});
    project->slideshowArray().append(slide);
  }
  for (int i = 0; i < 20; ++i) {
    auto song = std::make_shared<MusicItem>();
    song->addEntriesFromDictionary({{kMusicPureFileName, QString("song-%1.mp3").arg(i)}, {kMusicDuration, 180.0}});
    project->musicArray().append(song);
  }
  QString error;
  const QByteArray full = KeyedArchiver::archivedData(CodingPtr(project), &error);
  ASSERT_FALSE(full.isEmpty()) << error.toStdString();
  const auto read = SlideshowProject::loadBundleProject(bundleWith("Full", full), &error);
  ASSERT_TRUE(read) << error.toStdString();
  EXPECT_EQ(read->slideshowArray().size(), SlideshowProject::kMaxSlides);
  // The last slide's caption checks that order is kept to the end of a full list.
  EXPECT_EQ(read->slideshowArray().last()->textInfo().value("Text"), QString("Day %1").arg(SlideshowProject::kMaxSlides - 1));

  // Every entry becomes the first slide's object, and one more is appended: kMaxSlides + 1 entries
  // that are all one object. The message must give the count, "10001 slides", rather than a
  // repeat.
  project->slideshowArray().fill(project->slideshowArray().first());
  project->slideshowArray().append(project->slideshowArray().first());
  const QByteArray over = KeyedArchiver::archivedData(CodingPtr(project), &error);
  ASSERT_FALSE(over.isEmpty()) << error.toStdString();
  EXPECT_FALSE(SlideshowProject::loadBundleProject(bundleWith("OverFull", over), &error));
  EXPECT_TRUE(error.contains("10001 slides")) << error.toStdString();
}

// A slide or song object listed more than once would load as aliases (an
// edit of one listing changing the others). No road of the program lists one
// object twice, so such a file is refused as damaged with the listings named;
// equal but separate objects open as they are.
TEST_F(ArchiveTest, AnObjectListedTwiceIsRefusedAsDamaged) {
  struct Case {
    const char* what;
    int slides;                       // distinct slides first
    QList<int> slideRepeats;          // then these slides again (by index)
    QList<int> songRepeats;           // two distinct songs, then these again
    const char* reason;               // nullptr: opens
  };
  // Listings are counted from 1. Three slides with slide 2 appended again give "slide 2 again as
  // slide 4", and two songs with song 2 appended again give "song 2 again as song 3".
  const Case cases[] = {
      {"one slide listed three times", 1, {0, 0}, {}, "slide 1 again as slide 2"},
      {"a slide listed again further on", 3, {1}, {}, "slide 2 again as slide 4"},
      {"one slide listed 10,000 times", 1, QList<int>(SlideshowProject::kMaxSlides - 1, 0), {}, "slide 1 again"},
      {"a song listed twice", 2, {}, {1}, "song 2 again as song 3"},
      {"equal slides and songs, each its own object", 3, {}, {}, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto project = std::make_shared<SlideshowProject>();
    for (int i = 0; i < c.slides; ++i) {
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName("same.jpg");
      project->slideshowArray().append(slide);
    }
    // The same shared pointer is appended, so the archive stores one object referenced from two
    // positions.
    for (int i : c.slideRepeats) project->slideshowArray().append(project->slideshowArray()[i]);
    for (int i = 0; i < 2; ++i) {
      auto song = std::make_shared<MusicItem>();
      song->addEntriesFromDictionary({{kMusicPureFileName, "same.mp3"}, {kMusicDuration, 60.0}});
      project->musicArray().append(song);
    }
    for (int i : c.songRepeats) project->musicArray().append(project->musicArray()[i]);
    QString error;
    const QByteArray data = KeyedArchiver::archivedData(CodingPtr(project), &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    const auto read = SlideshowProject::loadBundleProject(bundleWith(QString("Twice%1").arg(n++), data), &error);
    if (c.reason) {
      EXPECT_FALSE(read);
      EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
      continue;
    }
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(read->slideshowArray().size(), c.slides);
    // Editing the first slide must leave the second unchanged: equal slides load as separate
    // objects.
    read->slideshowArray()[0]->setFSecPhotoDuration(9.0f);
    EXPECT_NE(read->slideshowArray()[1]->fSecPhotoDuration(), 9.0f);
    EXPECT_EQ(read->musicArray().size(), 2);
  }
}

}  // namespace
}  // namespace tessaly
