// The finished movie's copy in the output folder: its name, and that no file
// is ever replaced or reported copied when it was not.

#include "app/OutputMovieCopy.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessaly {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(OutputMovieCopyTest, NameTable) {
  struct Row {
    QStringList existing;
    QString title;
    QString ext;
    QString expected;  // file name inside the folder
  };
  const Row rows[] = {
      {{}, "Trip", "mp4", "Trip.mp4"},
      {{"Trip.mp4"}, "Trip", "mp4", "Trip-1.mp4"},
      {{"Trip.mp4", "Trip-1.mp4"}, "Trip", "mp4", "Trip-2.mp4"},
      {{"Trip.mp4", "Trip-2.mp4"}, "Trip", "mp4", "Trip-1.mp4"},
      {{"Trip.mp4"}, "Trip", "mov", "Trip.mov"},
      // A title never leads out of the folder or into a sub-folder.
      {{}, "../../escape", "mp4", "..-..-escape.mp4"},
      {{}, "Summer/Winter", "mov", "Summer-Winter.mov"},
      {{}, "..", "mp4", "New Project.mp4"},
      {{}, "  ", "mp4", "New Project.mp4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title.toStdString() + " " + row.existing.join(",").toStdString());
    const QString folder = test::freshDir("names");
    for (const QString& name : row.existing) writeFile(folder + "/" + name, "x");
    const QString path = outputMovieFilePath(folder, row.title, row.ext, "New Project");
    EXPECT_EQ(QFileInfo(path).fileName(), row.expected);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
  }
}

TEST(OutputMovieCopyTest, CopyTakesTheNextFreeNameAndKeepsExistingFiles) {
  const QString folder = test::freshDir("out");
  const QString source = test::freshDir("bundle") + "/video_640x360.mp4";
  writeFile(source, "new movie");
  writeFile(folder + "/Trip.mp4", "older movie");
  writeFile(folder + "/Trip-1.mp4", "oldest movie");

  QString error;
  const QString copy = copyMovieToOutputFolder(source, folder, "Trip", "mp4", "New Project", &error);
  EXPECT_EQ(copy, folder + "/Trip-2.mp4") << error.toStdString();
  EXPECT_EQ(readFile(copy), "new movie");
  EXPECT_EQ(readFile(folder + "/Trip.mp4"), "older movie");
  EXPECT_EQ(readFile(folder + "/Trip-1.mp4"), "oldest movie");
}

TEST(OutputMovieCopyTest, FailedCopyIsNeverASuccess) {
  const QString folder = test::freshDir("failing");
  QString error;
  // No movie to copy.
  EXPECT_TRUE(copyMovieToOutputFolder(folder + "/missing.mp4", folder, "Trip", "mp4", "New Project", &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

  // A folder that cannot be written.
  const QString source = test::freshDir("src") + "/video.mp4";
  writeFile(source, "movie");
  const QString locked = folder + "/locked";
  ASSERT_TRUE(QDir().mkpath(locked));
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  error.clear();
  if (!QFileInfo(locked).isWritable()) {  // root can write anyway
    EXPECT_TRUE(copyMovieToOutputFolder(source, locked, "Trip", "mp4", "New Project", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
  }
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A copy stopped between two blocks is no copy: nothing is left under any
// name, and it is not reported copied.
TEST(OutputMovieCopyTest, CancelledCopyLeavesNothing) {
  const QString folder = test::freshDir("cancelled");
  const QString source = test::freshDir("cancel-src") + "/video.mp4";
  writeFile(source, QByteArray(3 << 20, 'v'));
  int asked = 0;
  QString error;
  const QString copy = copyMovieToOutputFolder(source, folder, "Trip", "mp4", "New Project", &error,
                                               [&] { return ++asked > 1; });
  EXPECT_TRUE(copy.isEmpty());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace tessaly
