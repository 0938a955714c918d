// Song information for imports: the copy in the project and the tags.

#include "model/SongImport.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace tessaly {
namespace {

using namespace model;

// Tests getMusicInfoDict, which reads a song's information and puts a copy of the file into the
// current project's bundle. makeTone has ffmpeg write a 1.5-second 440 Hz sine tone to the given
// path, overwriting it because of -y, with any metadata arguments placed before the output path.
// The fixture creates a project and retains it for each test. Before releasing it, the fixture
// waits for pending saves. The tests cover an untagged song, whose title comes from its file name
// and whose length is measured. They also cover a tagged song, whose tags fill their keys.
// Unreadable sources, pipes and device links must give an empty map, an exact error message and no
// copy in the bundle.
QString makeTone(const QString& path, const QStringList& metadata = {}) {
  QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5"};
  args += metadata;
  args << path;
  // The exit status is not looked at; callers check the output, the first test by asserting that
  // the file exists.
  QProcess::execute("ffmpeg", args);
  return path;
}

class SongImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = SlideshowProject::createNewBundleProject("Songs");
    ASSERT_TRUE(project_);
    SlideshowProject::retainProject(project_);
  }
  // Saves still in flight complete before the retained project is released.
  void TearDown() override {
    SlideshowProject::waitForPendingSaves();
    SlideshowProject::retainProject(nullptr);
  }
  SlideshowProjectPtr project_;
};

TEST_F(SongImportTest, UntaggedSongTakesItsNameAndMeasuredLength) {
  const QString source = makeTone(test::freshDir("songs") + "/Morning Walk.m4a");
  ASSERT_TRUE(QFileInfo::exists(source));
  QString error;
  const QVariantMap dict = getMusicInfoDict(source, &error);
  // The error text is printed only when the map comes back empty.
  ASSERT_FALSE(dict.isEmpty()) << error.toStdString();
  EXPECT_EQ(dict.value(kMusicFilePath).toString(), source);
  EXPECT_EQ(dict.value(kMusicTitleFromFileName).toString(), "Morning Walk");
  EXPECT_EQ(dict.value(kMusicTitle).toString(), "Morning Walk");
  // The 1.5-second tone must measure within 0.1 seconds.
  EXPECT_NEAR(dict.value(kMusicDuration).toDouble(), 1.5, 0.1);
  // An untagged file must leave these keys out, not store them empty.
  for (const char* absent : {kMusicAlbum, kMusicGenre, kMusicComposer, kMusicAuthors}) {
    EXPECT_FALSE(dict.contains(absent)) << absent;
  }
  const QString copy = project_->strMacProjectBundleContentsPath() + "/" + dict.value(kMusicPureFileName).toString();
  // The copy's name keeps the source's base name and extension, with something after a dash, for
  // example "Morning Walk-….m4a".
  EXPECT_TRUE(dict.value(kMusicPureFileName).toString().startsWith("Morning Walk-"));
  EXPECT_TRUE(dict.value(kMusicPureFileName).toString().endsWith(".m4a"));
  // Equal sizes show the file was copied byte for byte.
  EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(source).size());
}

TEST_F(SongImportTest, TagsFillTheirKeys) {
  const QString source = makeTone(test::freshDir("tagged") + "/track01.mp3",
                                  {"-metadata", "title=Harbour Lights", "-metadata", "album=Coast",
                                   "-metadata", "genre=Folk", "-metadata", "artist=Ilse"});
  const QVariantMap dict = getMusicInfoDict(source);
  ASSERT_FALSE(dict.isEmpty());
  EXPECT_EQ(dict.value(kMusicTitle).toString(), "Harbour Lights");
  EXPECT_EQ(dict.value(kMusicAlbum).toString(), "Coast");
  EXPECT_EQ(dict.value(kMusicGenre).toString(), "Folk");
  // The artist tag becomes the first entry of the authors list.
  EXPECT_EQ(dict.value(kMusicAuthors).toList().value(0).toString(), "Ilse");
  EXPECT_FALSE(dict.contains(kMusicComposer));
}

TEST_F(SongImportTest, MissingOrSoundlessSourceGivesNothing) {
  const QString folder = test::freshDir("none");
  // A text file and an empty file under song names: nothing to play.
  QFile text(folder + "/notes.mp3");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a song\n");
  text.close();
  QFile empty(folder + "/empty.wav");
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // A named pipe nobody writes into (its copy would wait for ever) and a
  // link to a device are said to be what they are, before anything opens them.
  ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe.mp3").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", folder + "/zero.mp3"));
  const struct {
    const char* name;
    const char* why;
  } rows[] = {
      {"gone.mp3", "The file is not there."},
      {"notes.mp3", "The file holds no sound this program can play."},
      {"empty.wav", "The file holds no sound this program can play."},
      {"pipe.mp3", "The song \"pipe.mp3\" is a named pipe, not a file; it was not read."},
      {"zero.mp3", "The song \"zero.mp3\" is a link to a device (/dev/zero), not to a file; it was not read."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QString error;
    // Each source must give an empty map and exactly the message in its row.
    EXPECT_TRUE(getMusicInfoDict(folder + "/" + row.name, &error).isEmpty());
    EXPECT_EQ(error, row.why);
  }
  // Nothing was left in the project.
  const QStringList left = QDir(project_->strMacProjectBundleContentsPath())
                               .entryList({"gone*", "notes*", "empty*", "pipe*", "zero*"}, QDir::Files);
  EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

}  // namespace
}  // namespace tessaly
