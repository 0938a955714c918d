// The DVD road with a clip slide whose stream helper fails part-way, with
// the decode helpers installed as the application installs them: the run
// ends with a message naming the clip (a crash, and a stall that the
// helper's watchdog ends), leaves nothing of its own in the project's folder
// or the private temporary folder and no image, and the next run makes its
// image.

#include "dvd/DVDMPEGIICreateObject.h"
#include "model/VideoSlideItem.h"
#include "platform/Task.h"
#include "platform/decode/IsolatedDecoding.h"

#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"

#include "../../platform/decode/HelperKill.h"
#include "../../platform/decode/StreamTestConfig.h"
#include "DVDRoadFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace tessaly {
namespace {

// A clip of five tiny moving pictures, no sound.
QString makeClip(const QString& path) {
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=64x48:rate=10:duration=0.5", "-c:v", "mpeg4", "-q:v", "3", path},
                           120000);
  return r.ok() ? path : QString();
}

class DVDClipStopTest : public test::DVDRoadFixture {};

// Each fault strikes at the clip's third picture.
struct ClipFault {
  const char* fault;
  const char* words;
};

TEST_F(DVDClipStopTest, AClipWhoseHelperFailsEndsTheRunNamingItAndTheNextRunWorks) {
  chooseMenu("");
  // As an added clip: copied into the project, its stills beside the photos.
  const QString clips = project_->strProjectVideoFileDirectory();
  const QString contents = project_->strMacProjectBundleContentsPath();
  const QString victim = makeClip(clips + "/victim.mp4");
  const QString good = makeClip(clips + "/holiday.mp4");
  ASSERT_FALSE(victim.isEmpty() || good.isEmpty());
  for (const ClipFault& row : {ClipFault{"stream-crash", "could not be read"},
                               ClipFault{"stream-hang", "longer than the 4 seconds"}}) {
    SCOPED_TRACE(row.fault);
    IsolatedDecoding isolated(test::streamTestConfig(QString(row.fault) + ":victim"));
    QString error;
    auto slide = VideoSlideItem::makeWithClipAndPictures(victim, contents, &error);
    ASSERT_TRUE(slide) << error.toStdString();
    project_->slideshowArray().insert(1, slide);
    const QString folder = test::freshDir(QString("clip-stop-") + row.fault);
    QStringList before = folders();
    const std::size_t alerts = prompts_.alerts.size();

    ASSERT_TRUE(runImageRoad(folder + "/Trip.iso"));
    ASSERT_EQ(prompts_.alerts.size(), alerts + 1);
    const QString told = prompts_.alerts.back().title;
    EXPECT_TRUE(told.contains(victim) && told.contains(row.words)) << told.toStdString();
    // The stream step's own threads may still be ending: wait for the
    // folders, then compare them.
    // A decode helper alive in the sanitizer builds keeps its report file
    // in the private temporary folder until it ends: not the run's.
    const auto runFiles = [&] {
      QStringList all = folders();
      all.removeIf([](const QString& path) { return path.contains("/decode-helper-report."); });
      return all;
    };
    before.removeIf([](const QString& path) { return path.contains("/decode-helper-report."); });
    test::waitUntil([&] { return runFiles() == before; }, 30000);
    EXPECT_EQ(runFiles(), before);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(project_->EncodingSlideshow());

    // The application goes on: the same show with a clip its helper reads
    // becomes an image.
    auto readable = VideoSlideItem::makeWithClipAndPictures(good, contents, &error);
    ASSERT_TRUE(readable) << error.toStdString();
    project_->slideshowArray()[1] = readable;
    EXPECT_TRUE(makeImage(folder + "/Trip.iso"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/Trip.iso"));
    project_->slideshowArray().removeAt(1);
    QFile::remove(folder + "/Trip.iso");
  }
}

// Cancelled while the clip's helper stalls mid-stream (its watchdog far
// beyond the test's time), the run ends at once: the clip's reading is
// ended, not waited for, nothing is told (a cancel is no failure), and the
// run leaves nothing of its own behind.
TEST_F(DVDClipStopTest, ARunCancelledWhileItsClipStallsEndsAtOnceAndLeavesNothing) {
  chooseMenu("");
  const QString clips = project_->strProjectVideoFileDirectory();
  const QString contents = project_->strMacProjectBundleContentsPath();
  const QString victim = makeClip(clips + "/victim.mp4");
  ASSERT_FALSE(victim.isEmpty());
  DecodeHelperPool::Config config = test::streamTestConfig("stream-stall:victim");
  config.bounds.seconds = 3600;
  IsolatedDecoding isolated(config);
  QString error;
  auto slide = VideoSlideItem::makeWithClipAndPictures(victim, contents, &error);
  ASSERT_TRUE(slide) << error.toStdString();
  project_->slideshowArray().insert(1, slide);
  const auto withoutReports = [](QStringList all) {
    all.removeIf([](const QString& path) { return path.contains("/decode-helper-report."); });
    return all;
  };
  const QStringList before = withoutReports(folders());
  test::makeGate(victim);
  const std::size_t alerts = prompts_.alerts.size();
  // The show's stream alone, as the burn road starts it (the slides drawn
  // as an export draws them).
  project_->setEncodingSlideshow(true);
  ASSERT_TRUE(controller_->createDVDMPEGIIFile());
  const auto run = controller_->dvdMpegIICreateObject();
  ASSERT_TRUE(run);

  // Opens once the clip's helper waits on the gate, at its third picture.
  int writer = -1;
  const bool stalledInTime = test::waitUntil([&] {
    writer = ::open(QFile::encodeName(victim + ".gate").constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0;
  }, 240000);
  EXPECT_TRUE(stalledInTime);
  const pid_t stalled = test::helperWaitingOn(victim);
  EXPECT_NE(stalled, 0);
  // As the progress window's Cancel.
  project_->setBExportProgressCancelButtonClicked(true);
  NotificationCenter::defaultCenter().post(views::kNotifyCancelEncodingVideo);
  EXPECT_TRUE(test::waitUntil([&] { return run->runFinished(); }, 15000)) << "the cancel waited on the stalled clip";
  EXPECT_TRUE(test::waitUntil([&] { return test::processStat(stalled).state == 0; }, 15000)) << "ended and reaped";
  // Whatever happened, no helper waits on the gate from here: the run ends.
  if (writer < 0) writer = ::open(QFile::encodeName(victim + ".gate").constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  QFile::remove(victim + ".gate");
  ASSERT_TRUE(test::waitUntil([&] { return run->runFinished(); }, 240000));
  EXPECT_EQ(prompts_.alerts.size(), alerts) << "a cancel is no failure";
  test::waitUntil([&] { return withoutReports(folders()) == before; }, 30000);
  EXPECT_EQ(withoutReports(folders()), before);
  project_->setEncodingSlideshow(false);
  project_->setBExportProgressCancelButtonClicked(false);
  project_->slideshowArray().removeAt(1);
}

}  // namespace
}  // namespace tessaly
