// File names of a project: stored names, titles made into file names,
// numbered and time-stamped names.

#include "model/Clock.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"

#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(MediaFileNamesTest, StoredNamesAndTitles) {
  const struct {
    const char* given;
    const char* stored;
  } names[] = {{"qmr_1.jpg", "qmr_1.jpg"}, {"/a/b/qmr_1.jpg", "qmr_1.jpg"}, {"../x", "x"},
               {"..", ""},                 {".", ""},                     {"a/..", ""},
               {"dir/", ""},               {"", ""}};
  for (const auto& row : names) EXPECT_EQ(storedFileName(row.given), row.stored) << row.given;

  const struct {
    QString title;
    QString component;
  } titles[] = {{"Trip", "Trip"},
                {"../../etc/x", "..-..-etc-x"},
                {"  Summer 2012 ", "Summer 2012"},
                {"a\nb\tc", "a-b-c"},
                {"..", ""},
                {"/", "-"},
                {"", ""}};
  for (const auto& row : titles) EXPECT_EQ(safeFileNameComponent(row.title), row.component) << row.title.toStdString();
  const QString longTitle(300, QChar(0x00e9));  // two UTF-8 bytes each
  const QString cut = safeFileNameComponent(longTitle);
  EXPECT_LE(cut.toUtf8().size(), 200);
  EXPECT_GT(cut.size(), 90);
}

TEST(MediaFileNamesTest, NumberedNamesTakeTheFirstFreeNumber) {
  const QString dir = test::freshDir("numbered");
  EXPECT_EQ(firstFreeNumberedPath(dir, "Trip", "mp4"), dir + "/Trip.mp4");
  for (const char* name : {"Trip.mp4", "Trip-1.mp4", "Trip-3.mp4"}) {
    QFile f(dir + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(firstFreeNumberedPath(dir, "Trip", "mp4"), dir + "/Trip-2.mp4");
  EXPECT_EQ(firstFreeNumberedPath(dir, "Trip", "mov"), dir + "/Trip.mov");
}

TEST(MediaFileNamesTest, TimeStampedNamesNeverCollide) {
  const QString dir = test::freshDir("stamped");
  auto clock = std::make_shared<ManualClock>(12.5);
  ScopedClock pinned(clock);
  EXPECT_EQ(uniqueSongCopyName(dir, "/music/theme.mp3"), "theme-12.50.mp3");

  // Three pictures made within the same hundredth of a second.
  clock->setSeconds(400000000.123);
  const QString first = uniqueTimestampedName(dir, model::kSlideImageNameFormat);
  const QString second = uniqueTimestampedName(dir, model::kSlideImageNameFormat);
  const QString third = uniqueTimestampedName(dir, model::kSlideImageNameFormat);
  EXPECT_EQ(first, "qmr_400000000.12.jpg");
  EXPECT_EQ(second, "qmr_400000000.13.jpg");
  EXPECT_EQ(third, "qmr_400000000.14.jpg");
  // Other kinds of names count separately.
  EXPECT_EQ(uniqueTimestampedName(dir, model::kSlideThumbNameFormat), "thumb_400000000.12.jpg");

  // A name that exists on disk (left by an earlier run) is skipped too.
  const QString other = test::freshDir("stamped-other");
  QFile existing(other + "/qmr_bk_500.00.jpg");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  clock->setSeconds(500.0);
  EXPECT_EQ(uniqueTimestampedName(other, model::kSlideBackgroundNameFormat), "qmr_bk_500.01.jpg");
  // Later times are used as they are.
  clock->setSeconds(600.0);
  EXPECT_EQ(uniqueTimestampedName(other, model::kSlideBackgroundNameFormat), "qmr_bk_600.00.jpg");
}

// A song copy's name gives back the chosen song's: the time stamp the copy
// added goes, and nothing else.
TEST(MediaFileNamesTest, ASongCopysNameGivesTheChosenSongsName) {
  struct Row {
    const char* copy;
    const char* source;
  };
  const Row rows[] = {
      {"songA-819089683.68.mp3", "songA.mp3"},
      {"/x/Contents/songA-819089683.68.mp3", "songA.mp3"},
      {"my-song-1-12.50.wav", "my-song-1.wav"},
      {"a.b-12.50.ogg", "a.b.ogg"},
      {"bare-12.50.", "bare"},
      {"plain.mp3", "plain.mp3"},
      {"-12.50.mp3", "-12.50.mp3"},
      {"song-12.5.mp3", "song-12.5.mp3"},
  };
  for (const Row& row : rows) EXPECT_EQ(songCopySourceName(row.copy), row.source) << row.copy;
}

}  // namespace
}  // namespace tessaly
