// The clip copies in a project's bundle: a copy nothing refers to any more
// goes; a copy a slide, a song or a clip being added still names stays, and
// nothing outside the bundle's "videos" folder is ever touched.

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include "model/ClipCopies.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideshowProject.h"
#include "model/VideoSlideItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessaly {
namespace {

using test::ModelFixture;

class ClipCopiesTest : public ModelFixture {};

void writeFile(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("clip");
}

TEST_F(ClipCopiesTest, OnlyCopiesNothingNamesGo) {
  const auto project = SlideshowProject::mainProject();
  const QString videos = project->strProjectVideoFileDirectory();
  ASSERT_FALSE(videos.isEmpty());
  const QString outside = test::freshDir("clip-copies-outside");

  // name in the videos folder -> whether it stays
  struct Case {
    const char* name;
    bool stays;
  };
  const Case cases[] = {
      {"shown.mp4", true},      // a slide's clip, stored by its full path
      {"moved.mp4", true},      // a slide's clip, stored with another machine's folder
      {"sound.m4a", true},      // a slide's sound
      {"song.mp3", true},       // a song's copy
      {"adding.mov", true},     // a clip being added
      {"deleted.mp4", false},   // its slide was deleted
      {"deleted-1.mp4", false},
  };
  for (const Case& c : cases) writeFile(videos + "/" + c.name);
  QDir(videos).mkdir("folder");
  writeFile(outside + "/deleted.mp4");  // the person's own file of the same name
  ASSERT_TRUE(QFile::link(outside + "/deleted.mp4", videos + "/link.mp4"));

  auto shown = std::make_shared<VideoSlideItem>();
  shown->setStrVideoFilePath(videos + "/shown.mp4");
  auto moved = std::make_shared<VideoSlideItem>();
  moved->setStrVideoFilePath("/Users/someone/Movies/Project/Contents/videos/moved.mp4");
  auto photo = std::make_shared<SlideItem>();
  photo->setStrSoundFileName("sound.m4a");
  project->slideshowArray() << shown << moved << photo;
  auto song = std::make_shared<MusicItem>();
  song->setDictFileMediaItem({{model::kMusicPureFileName, "song.mp3"}});
  project->audioLayerArray() << song;

  QStringList removed = removeUnusedClipCopies(*project, {videos + "/adding.mov"});
  removed.sort();
  EXPECT_EQ(removed, QStringList({videos + "/deleted-1.mp4", videos + "/deleted.mp4"}));
  for (const Case& c : cases) EXPECT_EQ(QFileInfo::exists(videos + "/" + c.name), c.stays) << c.name;
  EXPECT_TRUE(QFileInfo(videos + "/folder").isDir());
  EXPECT_TRUE(QFileInfo(videos + "/link.mp4").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + "/deleted.mp4"));

  // Once its slide is gone and the clip being added is given up, their
  // copies go; the one still shown stays.
  project->slideshowArray().removeAll(moved);
  removed = removeUnusedClipCopies(*project);
  removed.sort();
  EXPECT_EQ(removed, QStringList({videos + "/adding.mov", videos + "/moved.mp4"}));
  EXPECT_TRUE(QFileInfo::exists(videos + "/shown.mp4"));
}

}  // namespace
}  // namespace tessaly
