#include "views/dialogs/CopyFileProgressWindowController.h"

#include "DialogTestSupport.h"
#include "StalledPipe.h"
#include "platform/FileCopy.h"
#include "platform/RegularFileCheck.h"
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

#include <functional>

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
  // A named pipe nobody writes into: opening it to read would wait for ever.
  const QString pipe = folder + "/pipe.mp4";
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  struct Case {
    const char* name;
    QString source;
    QString destination;
    QString why;  // part of copyError()
  } cases[] = {
      {"unreadable source", folder + "/missing.mov", folder + "/out/a.mov", "No such file"},
      {"no destination folder", folder + "/clip.mov", folder + "/nowhere/a.mov", "No such file"},
      {"named pipe", pipe, folder + "/out/a.mov", "The clip \"pipe.mp4\" is a named pipe, not a file; it was not read."},
  };
  QDir().mkpath(folder + "/out");
  for (const Case& c : cases) {
    CopyFileProgressWindowController window;
    window.setStrSrcFilePath(c.source);
    window.setStrDstFilePath(c.destination);
    EXPECT_EQ(window.exec(), 0) << c.name;
    EXPECT_TRUE(window.copyError().contains(c.why)) << c.name << ": " << window.copyError().toStdString();
    EXPECT_FALSE(window.wasCancelled()) << c.name;
    EXPECT_FALSE(QFile::exists(c.destination)) << c.name;
  }
  EXPECT_TRUE(entries(folder + "/out").isEmpty());
}

// The source stalls: a named pipe (let through for the test) fed one block
// and then held open without a byte more, as a disk that stopped answering.
// Cancel, Escape and the close box each end the run at once, while the
// copy's read still waits, with no file left anywhere; the copy's thread,
// let go, ends once its read returns and makes nothing.
TEST_F(CopyFileProgressTest, CancellingAStalledCopyEndsTheRunAtOnceWithNoFileLeft) {
  letNamedPipesThroughForTesting(true);
  const struct {
    const char* name;
    std::function<void(CopyFileProgressWindowController&)> cancel;
  } roads[] = {
      {"Cancel", [](CopyFileProgressWindowController& window) {
         QTest::mouseClick(window.buttonCancel(), Qt::LeftButton);
       }},
      {"Escape", [](CopyFileProgressWindowController& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
      {"close box", [](CopyFileProgressWindowController& window) { window.close(); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const QString folder = test::freshDir(QString("stalled-%1").arg(road.name).replace(' ', '-'));
    const QString source = folder + "/feed.mov";
    ASSERT_EQ(mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    QDir().mkpath(folder + "/videos");
    const QStringList tempBefore = entries(TemporaryDirectory());
    test::StalledPipe feed(source, pattern(1048576 + 100));
    ASSERT_TRUE(feed.opened());

    CopyFileProgressWindowController window;
    window.setStrSrcFilePath(source);
    window.setStrDstFilePath(folder + "/videos/feed.mov");
    bool endedAtOnce = false;
    QStringList leftAtCancel{"not cancelled"};
    QObject::connect(&window, &CopyFileProgressWindowController::importProgressUpdated, &window,
                     [&](qint64 copied, qint64) {
                       if (copied < 1048576 || !leftAtCancel.contains("not cancelled")) return;
                       road.cancel(window);
                       endedAtOnce = !window.isVisible() && !window.isCopying();
                       leftAtCancel = entries(folder + "/videos");
                     });
    EXPECT_EQ(window.exec(), 0);
    // The pipe is still held open: the copy's read has not
    // returned, yet the run is over and the part file gone.
    EXPECT_TRUE(endedAtOnce);
    EXPECT_TRUE(leftAtCancel.isEmpty()) << leftAtCancel.join(' ').toStdString();
    EXPECT_TRUE(window.wasCancelled());
    EXPECT_TRUE(window.copyError().isEmpty());
    EXPECT_TRUE(project->bExportProgressCancelButtonClicked());
    feed.release();  // the copy's waiting read returns with the end of the file
    ASSERT_TRUE(AbandonableFileCopy::waitUntilNoThreadRuns(tessaly::test::hangGuardMs(30000)));
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(entries(folder + "/videos").isEmpty());
    EXPECT_EQ(entries(TemporaryDirectory()), tempBefore);
  }
  letNamedPipesThroughForTesting(false);
}

}  // namespace
}  // namespace tessaly
