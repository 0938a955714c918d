#include "views/dialogs/CopyFileProgressWindowController.h"

#include "DialogTestSupport.h"
#include "platform/TemporaryDirectory.h"
#include "views/ViewsConstants.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace tessaly {
namespace {

class CopyFileProgressTest : public test::DialogTest {
 protected:
  static QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
    return bytes;
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  // Everything in a folder, hidden files included.
  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(CopyFileProgressTest, CopiesInMebibyteChunksAndEndsAtAHundredPercent) {
  const QString folder = test::freshDir("copy");
  const QByteArray bytes = pattern(2 * 1048576 + 524288);  // 2.5 MiB
  write(folder + "/clip.mov", bytes);
  QDir().mkpath(folder + "/videos");

  CopyFileProgressWindowController window;
  window.setStrSrcFilePath(folder + "/clip.mov");
  window.setStrDstFilePath(folder + "/videos/clip.mov");
  std::vector<std::pair<qint64, qint64>> records;
  QObject::connect(&window, &CopyFileProgressWindowController::importProgressUpdated,
                   [&](qint64 copied, qint64 size) { records.emplace_back(copied, size); });
  EXPECT_EQ(window.exec(), 1);

  const qint64 size = bytes.size();
  const std::vector<std::pair<qint64, qint64>> expected{
      {1048576, size}, {2097152, size}, {size, size}, {size, size}};  // the last read is empty
  EXPECT_EQ(records, expected);
  EXPECT_EQ(window.myField1()->text(), "Importing video: clip.mov, please wait ...\n 100.00% [ 2M / 2M ]");
  EXPECT_EQ(window.progressIndicator()->value(), 100);
  QFile copy(folder + "/videos/clip.mov");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), bytes);
  EXPECT_EQ(entries(folder + "/videos"), QStringList{"clip.mov"});
  EXPECT_FALSE(window.isVisible());
}

TEST_F(CopyFileProgressTest, ACopyThatCannotStartEndsAtOnceWithNothingMade) {
  const QString folder = test::freshDir("broken");
  write(folder + "/clip.mov", pattern(4096));
  struct Case {
    const char* name;
    QString source;
    QString destination;
  } cases[] = {
      {"unreadable source", folder + "/missing.mov", folder + "/out/a.mov"},
      {"no destination folder", folder + "/clip.mov", folder + "/nowhere/a.mov"},
  };
  QDir().mkpath(folder + "/out");
  for (const Case& c : cases) {
    CopyFileProgressWindowController window;
    window.setStrSrcFilePath(c.source);
    window.setStrDstFilePath(c.destination);
    EXPECT_EQ(window.exec(), 0) << c.name;
    EXPECT_FALSE(QFile::exists(c.destination)) << c.name;
  }
  EXPECT_TRUE(entries(folder + "/out").isEmpty());
}

// The source is a named pipe the test feeds, so the copy is caught in the
// middle: Cancel (or the close box) leaves no file anywhere and the run ends
// only once the copy has stopped.
TEST_F(CopyFileProgressTest, CancellingMidwayLeavesNoFileAndEndsTheRun) {
  for (const bool closeBox : {false, true}) {
    const QString folder = test::freshDir(closeBox ? "cancel-close" : "cancel-button");
    const QString source = folder + "/feed.mov";
    ASSERT_EQ(mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    QDir().mkpath(folder + "/videos");
    const QStringList tempBefore = entries(TemporaryDirectory());

    std::atomic<bool> release{false};
    std::thread feeder([&] {
      QFile pipe(source);
      if (!pipe.open(QIODevice::WriteOnly)) return;
      pipe.write(pattern(1048576 + 100));
      pipe.flush();
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Wakes a read still waiting, which then sees the cancel; a copy that
      // saw it first has closed its end, and this write just fails.
      pipe.write(pattern(4096));
    });

    CopyFileProgressWindowController window;
    window.setStrSrcFilePath(source);
    window.setStrDstFilePath(folder + "/videos/feed.mov");
    bool stillRunningAfterCancel = false;
    QObject::connect(&window, &CopyFileProgressWindowController::importProgressUpdated, &window,
                     [&](qint64 copied, qint64) {
                       if (copied < 1048576 || release) return;
                       if (closeBox)
                         window.close();
                       else
                         QTest::mouseClick(window.buttonCancel(), Qt::LeftButton);
                       stillRunningAfterCancel = window.isVisible() && window.isCopying();
                       release = true;
                     });
    EXPECT_EQ(window.exec(), 0);
    feeder.join();
    // Cancel keeps the window up until the copy has let go; a close (the
    // close box, or the application quitting) ends the run at once, and the
    // copy left running is removed when it stops.
    EXPECT_EQ(stillRunningAfterCancel, !closeBox) << closeBox;
    EXPECT_TRUE(project->bExportProgressCancelButtonClicked()) << closeBox;
    EXPECT_TRUE(entries(folder + "/videos").isEmpty()) << closeBox;
    EXPECT_EQ(entries(TemporaryDirectory()), tempBefore) << closeBox;
  }
}

}  // namespace
}  // namespace tessaly
