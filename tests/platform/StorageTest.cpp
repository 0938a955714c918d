// User defaults, bundle resources, the private temporary folder and bounded file reads.

#include "platform/BoundedFileRead.h"
#include "platform/Bundle.h"
#include "platform/TemporaryDirectory.h"
#include "platform/UserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace tessaly;

// The first store is synchronized and ends in its own scope before a second opens the same ini
// file, so what is read back came from the file.
TEST(UserDefaults, StoresTypedValuesAndPersists) {
  const QString ini = tessaly::test::freshDir("defaults") + "/prefs.ini";
  {
    UserDefaults d(ini);
    EXPECT_FALSE(d.hasKey("LastProjectBundlePath"));
    EXPECT_EQ(d.stringForKey("LastProjectBundlePath"), "");
    // A key never set reads as false or an empty string rather than failing.
    EXPECT_FALSE(d.boolForKey("Enable1080p"));
    d.setObject("LastProjectBundlePath", "/x/My Show.TessalyProject");
    // The integer 1 reads back both as true and as the integer 1.
    d.setObject("Enable1080p", 1);
    d.setObject("OutputVideoFormat", "MOV");
    // A key removed before synchronize is not found once the file is opened again.
    d.setObject("Gone", 5);
    d.removeObjectForKey("Gone");
    EXPECT_TRUE(d.synchronize());
  }
  UserDefaults again(ini);
  EXPECT_EQ(again.stringForKey("LastProjectBundlePath"), "/x/My Show.TessalyProject");
  EXPECT_TRUE(again.boolForKey("Enable1080p"));
  EXPECT_EQ(again.integerForKey("Enable1080p"), 1);
  EXPECT_EQ(again.stringForKey("OutputVideoFormat"), "MOV");
  EXPECT_FALSE(again.hasKey("Gone"));
}

TEST(UserDefaults, StandardStoreLivesUnderTheConfigFolder) {
  // Only the path's prefix is checked; nothing is written to the shared store.
  EXPECT_TRUE(UserDefaults::standard().filePath().startsWith(tessaly::test::scratchDir()));
}

TEST(Bundle, FindsResourcesAndFallsBackToKeyForMissingTranslations) {
  const QString root = tessaly::test::freshDir("bundle");
  QDir().mkpath(root + "/DVDMenu/menu1");
  QFile f(root + "/DVDMenu/menu1/thumb.png");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  QDir().mkpath(root + "/localization");
  QFile table(root + "/localization/app.json");
  ASSERT_TRUE(table.open(QIODevice::WriteOnly));
  table.write(R"({"ERROR": "Error!"})");
  table.close();

  Bundle bundle(root);
  // A resource is found only in the subfolder given: without "DVDMenu/menu1" the same name and
  // type give an empty path.
  EXPECT_EQ(bundle.pathForResource("thumb", "png", "DVDMenu/menu1"), root + "/DVDMenu/menu1/thumb.png");
  EXPECT_EQ(bundle.pathForResource("thumb", "png"), "");
  // A name that climbs out with ".." gives an empty path, though the file it names is there under
  // the root.
  EXPECT_EQ(bundle.pathForResource("../bundle/localization/app", "json"), "");
  EXPECT_EQ(bundle.localizedString("ERROR"), "Error!");
  // A key missing from the table comes back as itself.
  EXPECT_EQ(bundle.localizedString("No such key"), "No such key");
}

TEST(TemporaryDirectory, IsPrivateToTheUser) {
  const QString dir = TemporaryDirectory();
  EXPECT_TRUE(dir.startsWith(tessaly::test::scratchDir()));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(dir).constData(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may read, write or enter it: the mode bits are exactly 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // temporaryFilePath joins the name onto that folder.
  EXPECT_EQ(temporaryFilePath("v_fifo_1"), dir + "/v_fifo_1");
}

TEST(BoundedFileRead, ReadsWhatTheFileHoldsUpToTheLimit) {
  const QString dir = tessaly::test::freshDir("bounded");
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  const QByteArray hundred(100, 'a');
  const QString file = write("hundred", hundred);
  const QString empty = write("empty", {});
  const QString fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Row {
    const char* what;
    QString path;
    qint64 limit;
    BoundedReadResult result;
    QByteArray bytes;
  };
  // The limit is inclusive: 100 bytes pass with a limit of 100 and are TooLarge with a limit of
  // 99.
  const Row rows[] = {
      {"at the limit", file, 100, BoundedReadResult::Ok, hundred},
      {"far under a large limit", file, 64LL << 20, BoundedReadResult::Ok, hundred},
      {"one byte over", file, 99, BoundedReadResult::TooLarge, {}},
      {"empty", empty, 10, BoundedReadResult::Ok, {}},
      // A named pipe would wait for a writer for ever.
      {"named pipe", fifo, 10, BoundedReadResult::CannotOpen, {}},
      {"device that never ends", "/dev/zero", 10, BoundedReadResult::CannotOpen, {}},
      {"missing", dir + "/missing", 10, BoundedReadResult::CannotOpen, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The buffer starts as "stale", so each row proves it is replaced, and left empty on TooLarge
    // and CannotOpen.
    QByteArray out = "stale";
    QString error;
    EXPECT_EQ(readFileWithin(row.path, row.limit, &out, &error), row.result);
    EXPECT_EQ(out, row.bytes);
    // Only a file that cannot be opened must explain itself; the other rows leave the text
    // unchecked.
    if (row.result == BoundedReadResult::CannotOpen) {
      EXPECT_FALSE(error.isEmpty());
    }
  }
  // A small file never costs a buffer of the limit's size.
  QByteArray out;
  ASSERT_EQ(readFileWithin(file, 64LL << 20, &out), BoundedReadResult::Ok);
  // A 100-byte file read under a 64 MiB limit keeps less than 1 MiB of capacity, so the buffer is
  // not sized by the limit.
  EXPECT_LT(out.capacity(), 1 << 20);
}
