// The ffmpeg movie route: a short show through the render thread, the frame
// pipe and the ffmpeg tool into a movie that ffprobe can read.

#include "encode/EncodeConstants.h"
#include "encode/FFMMP4CreateObject.h"
#include "platform/NotificationCenter.h"
#include "platform/fifo/NamedPipe.h"

#include "../platform/gl/GLDriverPin.h"
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace tessaly;

namespace {

class FFmpegMovieTest : public test::SolidShowExportTest {
 protected:
  void SetUp() override {
    setUpShow(0.5f, 0.25f);
  }

  std::shared_ptr<FFMMP4CreateObject> start() {
    auto encoder = std::make_shared<FFMMP4CreateObject>(host);
    EXPECT_TRUE(encoder->startEncodeMovie({{encode::kShareOptionOutputFullPath, output}}));
    return encoder;
  }
  static bool ended(const FFMMP4CreateObject& e) { return e.bFFMMEncodeFinished() && e.renderThreadFinished(); }
  // Waits until no thread of the encode runs, then delivers what they posted.
  static bool allDelivered(FFMMP4CreateObject& e) {
    const bool done = test::waitUntil([&] { return e.waitUntilThreadsEnd(std::chrono::milliseconds(10)); }, 60000);
    QCoreApplication::sendPostedEvents();
    return done;
  }
  static bool tempFilesGone() {
    return !QFileInfo::exists(FFMMCreateObjectBase::strVideoFIFOName()) &&
           !QFileInfo::exists(FFMMCreateObjectBase::strAudioFIFOName()) &&
           !QFileInfo::exists(FFMMCreateObjectBase::strTempM4AAudioFullPath());
  }

};

}  // namespace

TEST_F(FFmpegMovieTest, MakesAPlayableMovieAndSaysSoOnce) {
  ASSERT_GT(total, 30u);
  auto encoder = start();
  ASSERT_TRUE(test::waitUntil([&] { return finished >= 1 && ended(*encoder); }, 120000))
      << encoder->dictEncodeResult().value("desc").toString().toStdString();
  // Nothing of the encode runs any more, and what it posted is delivered.
  ASSERT_TRUE(allDelivered(*encoder));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(host->failures, 0);
  EXPECT_TRUE(tempFilesGone());
  EXPECT_FALSE(director->converterInstalled());

  const QJsonObject probe = test::probeMovie(output);
  const QJsonObject video = probe["streams"].toArray().first().toObject();
  EXPECT_EQ(video["codec_name"].toString(), "h264");
  EXPECT_EQ(video["width"].toInt(), 640);
  EXPECT_EQ(video["height"].toInt(), 360);
  EXPECT_EQ(video["pix_fmt"].toString(), "yuv420p");
  EXPECT_EQ(probe["frames"].toArray().size(), int(total - 1));
  const QJsonObject audio = probe["audio"].toArray().first().toObject();
  EXPECT_EQ(audio["codec_name"].toString(), "aac");
  EXPECT_EQ(audio["channels"].toInt(), 2);

  // The frames arrive whole and in order: the middle one shows its slide.
  const auto colours = test::centreColours(output);
  ASSERT_EQ(colours.size(), std::size_t(total - 1));
  const std::size_t k = colours.size() / 2;
  EXPECT_TRUE(test::near(colours[k], director->colourOfFrame(k + 1))) << colours[k].name().toStdString();
}

TEST_F(FFmpegMovieTest, CancelWhileEncodingLeavesNoMovieAndNoNotification) {
  director->setFrameDelayMs(30);
  auto encoder = start();
  ASSERT_TRUE(test::waitUntil([&] { return host->lastProgress > 0.2f; }, 60000));
  project->setBExportProgressCancelButtonClicked(true);
  ASSERT_TRUE(test::waitUntil([&] { return ended(*encoder); }, 60000));
  ASSERT_TRUE(allDelivered(*encoder));
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(host->failures, 0);
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_TRUE(tempFilesGone());
}

TEST_F(FFmpegMovieTest, AShowThatStopsEarlyIsAFailureNotAMovie) {
  // The director ends the show long before its announced length.
  struct Liar : test::SolidColourDirector {
    using SolidColourDirector::SolidColourDirector;
    quint64 nTotalFrames() override { return 40; }
  };
  auto liar = std::make_shared<Liar>(std::vector<QColor>{kRed}, 10);
  host->director_ = liar;
  auto encoder = start();
  ASSERT_TRUE(test::waitUntil([&] { return ended(*encoder) && host->failures == 1; }, 60000));
  ASSERT_TRUE(allDelivered(*encoder));
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_FALSE(encoder->dictEncodeResult().value("desc").toString().isEmpty());
}

// A clip whose reading stopped part-way ends the movie with its words
// naming the clip, not with the short frame count.
TEST_F(FFmpegMovieTest, AClipThatStopsPartWayEndsTheMovieWithItsName) {
  const QString stopped = "The clip \"/trip/victim.mp4\" could not be read: its reader stopped on it.";
  director->failFromFrame(5, stopped);
  auto encoder = start();
  ASSERT_TRUE(test::waitUntil([&] { return ended(*encoder) && host->failures == 1; }, 60000));
  ASSERT_TRUE(allDelivered(*encoder));
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(host->failure.value("desc").toString(), stopped);
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_TRUE(tempFilesGone());
}

TEST(FFmpegMovieArguments, NamesCannotReadAsOptionsAndTheEncodersExist) {
  const QStringList args =
      FFMMP4CreateObject::ffmpegArguments(QSize(960, 540), "/tmp/x/v", "/tmp/x/a.m4a", "-i pipe:1.mp4");
  EXPECT_EQ(args.mid(args.indexOf("-s"), 2), (QStringList{"-s", "960x540"}));
  EXPECT_TRUE(args.contains("aac"));
  EXPECT_FALSE(args.contains("libfaac"));
  const int outputPixFmt = int(args.lastIndexOf("-pix_fmt"));
  EXPECT_EQ(args.value(outputPixFmt + 1), "yuv420p");
  EXPECT_GT(outputPixFmt, int(args.lastIndexOf("-i")));
  EXPECT_EQ(args.value(args.indexOf("-i") + 1), "file:/tmp/x/v");
  // A relative name that looks like an option is a file in the current folder.
  EXPECT_TRUE(args.last().startsWith("file:/"));
  EXPECT_TRUE(args.last().endsWith("/-i pipe:1.mp4"));
}
