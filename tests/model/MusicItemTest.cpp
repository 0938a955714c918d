// Songs: where their file is, titles, lengths read once, and the tags read
// from the file.

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/SongImport.h"

#include <QFile>
#include <QFileInfo>

namespace tessaly {
namespace {

using namespace model;
using test::ModelFixture;

class MusicItemTest : public ModelFixture {};

TEST_F(MusicItemTest, FilePaths) {
  auto project = std::make_shared<SlideshowProject>();
  project->setStrMacProjectBundleContentsPath("/b/Contents");
  SlideshowProject::retainProject(project);

  MusicItem song;
  song.addEntriesFromDictionary({{kMusicFilePath, "/home/u/Music/a.mp3"}, {kMusicPureFileName, "a-1.00.mp3"}});
  EXPECT_EQ(song.strFilePath(), "/b/Contents/a-1.00.mp3");
  song.addEntriesFromDictionary({{kMusicPureFileName, "../../outside.mp3"}});
  EXPECT_EQ(song.strFilePath(), "/b/Contents/outside.mp3");

  MusicItem bundled;
  bundled.addEntriesFromDictionary({{kMusicFilePath, "/Applications/Old.app/Contents/Resources/default.mp3"},
                                    {kMusicSource, kMusicSourceBundleDefault}});
  EXPECT_EQ(bundled.strFilePath(), MusicItem::defaultSongResourcePath());
  EXPECT_TRUE(QFileInfo(bundled.strFilePath()).isFile());
}

TEST_F(MusicItemTest, Titles) {
  const struct {
    const char* path;
    const char* title;
  } rows[] = {{"/m/Song.MP3", "Song"}, {"/m/a.mp3.b.MP3", "a.b"}, {"/m/noext", "noext"}, {"x.wav", "x"}};
  for (const auto& row : rows) EXPECT_EQ(MusicItem::musicItemTitleFromFileName(row.path), row.title) << row.path;

  MusicItem song;
  song.addEntriesFromDictionary({{kMusicTitleFromFileName, "From name"}, {kMusicTitle, ""}});
  EXPECT_EQ(song.strTitle(), "From name");
  song.addEntriesFromDictionary({{kMusicTitle, "Tagged"}});
  EXPECT_EQ(song.strTitle(), "Tagged");
  EXPECT_EQ(MusicItem::musicItemTitleFromItemFileName(nullptr), "");
  EXPECT_DOUBLE_EQ(MusicItem::musicItemDuration(nullptr), 0.0);
}

TEST_F(MusicItemTest, LengthIsMeasuredOnceAndCached) {
  const auto project = SlideshowProject::mainProject();
  const QString contents = project->strMacProjectBundleContentsPath();
  ASSERT_TRUE(test::makeTone(contents + "/tone-1.00.wav", 2.0));

  MusicItem song;
  song.addEntriesFromDictionary({{kMusicPureFileName, "tone-1.00.wav"}, {kMusicSource, "somewhere"}});
  EXPECT_NEAR(song.duration(), 2.0, 0.05);
  EXPECT_EQ(song.durationStr(), "00:02");
  QFile::remove(contents + "/tone-1.00.wav");
  EXPECT_NEAR(song.duration(), 2.0, 0.05);  // cached, the file is not read again

  MusicItem missing;
  missing.addEntriesFromDictionary({{kMusicPureFileName, "gone.mp3"}});
  EXPECT_DOUBLE_EQ(missing.duration(), 0.0);
  EXPECT_TRUE(missing.dictFileMediaItem().contains(kMusicDuration));  // 0 is cached too

  EXPECT_DOUBLE_EQ(MusicItem::songDuration(""), 0.0);
  EXPECT_DOUBLE_EQ(MusicItem::songDuration(contents + "/nothing.mp3"), 0.0);
  QFile junk(contents + "/junk.mp3");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not audio at all");
  junk.close();
  EXPECT_DOUBLE_EQ(MusicItem::songDuration(contents + "/junk.mp3"), 0.0);
}

TEST_F(MusicItemTest, SongInformationFromTheFilesTags) {
  const auto project = SlideshowProject::mainProject();
  const QString source = test::freshDir("music") + "/Road Song.mp3";
  ASSERT_TRUE(test::makeTone(source, 3.0,
                             {"title=On the Road", "artist=The Band", "album=Travels", "genre=Folk",
                              "composer=Someone"}));
  const QVariantMap info = getMusicInfoDict(source);
  EXPECT_EQ(info.value(kMusicFilePath).toString(), source);
  EXPECT_EQ(info.value(kMusicTitleFromFileName).toString(), "Road Song");
  EXPECT_EQ(info.value(kMusicTitle).toString(), "On the Road");
  EXPECT_NEAR(info.value(kMusicDuration).toDouble(), 3.0, 0.1);
  EXPECT_EQ(info.value(kMusicAlbum).toString(), "Travels");
  EXPECT_EQ(info.value(kMusicGenre).toString(), "Folk");
  EXPECT_EQ(info.value(kMusicComposer).toString(), "Someone");
  EXPECT_EQ(info.value(kMusicAuthors).toList(), QVariantList{"The Band"});
  EXPECT_EQ(info.value(kMusicSampleRate).toInt(), 44100);
  const QString copy = info.value(kMusicPureFileName).toString();
  EXPECT_TRUE(copy.startsWith("Road Song-"));
  EXPECT_TRUE(QFileInfo(project->strMacProjectBundleContentsPath() + "/" + copy).isFile());

  // Without tags: the title from the file name, no empty texts.
  const QString plain = test::freshDir("music2") + "/plain.wav";
  ASSERT_TRUE(test::makeTone(plain, 1.0));
  const QVariantMap bare = getMusicInfoDict(plain);
  EXPECT_EQ(bare.value(kMusicTitle).toString(), "plain");
  EXPECT_FALSE(bare.contains(kMusicAlbum));
  EXPECT_FALSE(bare.contains(kMusicGenre));
  EXPECT_FALSE(bare.contains(kMusicAuthors));
  EXPECT_NEAR(bare.value(kMusicDuration).toDouble(), 1.0, 0.05);
}

}  // namespace
}  // namespace tessaly
