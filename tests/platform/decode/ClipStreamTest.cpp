// Clips played through helper processes: the frames are those decoded in
// this process, and a helper that crashes, stalls or answers what it was not
// asked mid-stream stops only that stream, with words naming the clip, while
// the clip plays (the preview's queue) and while it is exported (a clip
// slide's export reading); so does a clip whose pictures grow past its size.

#include "model/VideoSlideItem.h"
#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/decode/StreamSession.h"
#include "platform/media/ClipFrameQueue.h"
#include "platform/media/MediaStreamRoute.h"
#include "platform/Task.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include "HelperKill.h"
#include "StreamTestConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <functional>
#include <utility>
#include <vector>

using namespace tessaly;

namespace {

using test::streamTestConfig;

std::vector<ClipFrame> readAll(ClipStream& stream) {
  std::vector<ClipFrame> frames;
  ClipFrame frame;
  while (stream.readNextFrame(&frame)) frames.push_back(frame);
  return frames;
}

// The largest difference between two pictures' bytes; 256 when their sizes differ.
int largestDifference(const ClipFrame& a, const ClipFrame& b) {
  if (a.width != b.width || a.height != b.height || a.isNull() || b.isNull()) return 256;
  int most = 0;
  for (qsizetype i = 0; i < a.byteCount(); ++i) most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return most;
}

// The pictures of `clip` read in this process, to hold a helper's against.
std::vector<ClipFrame> readHere(const QString& clip) {
  QString error;
  auto here = MediaStreamRoute::openClip(clip, {}, 2, &error);
  EXPECT_TRUE(here) << qPrintable(error);
  return here ? readAll(*here) : std::vector<ClipFrame>{};
}

// Each of `got` is the picture read in process at its place, at its time.
void expectPicturesReadHere(const std::vector<ClipFrame>& got, const std::vector<ClipFrame>& local) {
  ASSERT_LE(got.size(), local.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_LE(largestDifference(got[i], local[i]), 2) << i;
    EXPECT_DOUBLE_EQ(got[i].seconds, local[i].seconds) << i;
  }
}

// Opening `clip` (two slots) through a helper and in process, by name.
using OpenClip = std::function<std::shared_ptr<ClipStream>(QString*)>;
std::vector<std::pair<const char*, OpenClip>> bothRoutes(const QString& clip) {
  return {
      {"helper", [clip](QString* error) { return openClipStreamInHelper(streamTestConfig(), clip, {}, 2, error); }},
      {"in process", [clip](QString* error) { return MediaStreamRoute::openClip(clip, {}, 2, error); }},
  };
}

class ClipStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QTemporaryDir dir_;
};

TEST_F(ClipStreamTest, AClipStreamedThroughAHelperGivesTheFramesDecodedInProcess) {
  const QString clip = test::makeStreamTestClip(dir_.path(), "clip.mp4");
  ASSERT_FALSE(clip.isEmpty());
  for (const QSize bound : {QSize(), QSize(80, 80)}) {
    SCOPED_TRACE(bound.width());
    QString error;
    auto there = openClipStreamInHelper(streamTestConfig(), clip, bound, 2, &error);
    ASSERT_TRUE(there) << qPrintable(error);
    auto here = MediaStreamRoute::openClip(clip, bound, 2, &error);  // the tests' route: in process
    ASSERT_TRUE(here) << qPrintable(error);
    EXPECT_EQ(there->info().width, 160);
    EXPECT_EQ(there->info().seconds, here->info().seconds);

    const std::vector<ClipFrame> helperFrames = readAll(*there), localFrames = readAll(*here);
    ASSERT_EQ(helperFrames.size(), 25u);
    ASSERT_EQ(helperFrames.size(), localFrames.size());
    for (size_t i = 0; i < helperFrames.size(); ++i) {
      EXPECT_LE(largestDifference(helperFrames[i], localFrames[i]), 2) << i;
      EXPECT_DOUBLE_EQ(helperFrames[i].seconds, localFrames[i].seconds) << i;
    }
    EXPECT_EQ(helperFrames[0].width, bound.isEmpty() ? 160 : 80);
    EXPECT_EQ(there->status(), ClipStream::Status::Completed);

    // Rewound after the end, and skipping as it plays.
    ASSERT_TRUE(there->rewind());
    ASSERT_TRUE(there->skipFrame() && there->skipFrame());
    ClipFrame third;
    ASSERT_TRUE(there->readNextFrame(&third));
    EXPECT_LE(largestDifference(third, localFrames[2]), 2);
    EXPECT_FALSE(there->readingStopped());
  }
}

// A frame holds the slot it was lent: the stream never writes into it while
// the frame is held (past its slots it hands out frames of their own), takes
// it again once the frame goes, and a frame held past the stream's end keeps
// its picture. Through a helper and in process alike.
TEST_F(ClipStreamTest, AHeldFrameKeepsItsSlotUntilItGoesAndOutlivesItsStream) {
  const QString clip = test::makeStreamTestClip(dir_.path(), "clip.mp4");
  ASSERT_FALSE(clip.isEmpty());
  for (const auto& [name, open] : bothRoutes(clip)) {
    SCOPED_TRACE(name);
    QString error;
    std::shared_ptr<ClipStream> stream = open(&error);
    ASSERT_TRUE(stream) << qPrintable(error);
    ClipFrame first, second, third;
    ASSERT_TRUE(stream->readNextFrame(&first) && stream->readNextFrame(&second));
    EXPECT_TRUE(first.lent && second.lent);
    EXPECT_NE(first.pixels, second.pixels);
    const ClipFrame firstCopy = first.detached(), secondCopy = second.detached();
    EXPECT_FALSE(firstCopy.lent);

    // Both slots held: the next frames come with pixels of their own, and
    // the held ones are not written.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(stream->readNextFrame(&third));
      EXPECT_FALSE(third.lent);
      EXPECT_NE(third.pixels, first.pixels);
      EXPECT_NE(third.pixels, second.pixels);
    }
    EXPECT_EQ(largestDifference(first, firstCopy), 0);
    EXPECT_EQ(largestDifference(second, secondCopy), 0);
    EXPECT_GT(largestDifference(first, second), 0) << "the test pictures move";

    // Let go, the first slot is lent again; the second stays held.
    const unsigned char* firstSlot = first.pixels;
    first = {};
    ASSERT_TRUE(stream->readNextFrame(&third));
    EXPECT_TRUE(third.lent);
    EXPECT_EQ(third.pixels, firstSlot);
    EXPECT_EQ(largestDifference(second, secondCopy), 0);

    // The stream (and its helper) gone, the held frames keep their pictures.
    const ClipFrame thirdCopy = third.detached();
    stream.reset();
    EXPECT_EQ(largestDifference(second, secondCopy), 0);
    EXPECT_EQ(largestDifference(third, thirdCopy), 0);
  }
}

using test::StreamFault;

TEST_F(ClipStreamTest, AHelperThatFailsMidStreamStopsThatStreamAlone) {
  const QString victim = test::makeStreamTestClip(dir_.path(), "victim.mp4");
  ASSERT_FALSE(victim.isEmpty());
  for (const StreamFault& row : test::kStreamFaults) {
    SCOPED_TRACE(row.fault);
    QString error;
    auto stream = openClipStreamInHelper(streamTestConfig(QString(row.fault) + ":victim"), victim, {}, 2, &error);
    ASSERT_TRUE(stream) << qPrintable(error);
    ClipFrame frame;
    ASSERT_TRUE(stream->readNextFrame(&frame));
    ASSERT_TRUE(stream->readNextFrame(&frame));
    EXPECT_FALSE(stream->readNextFrame(&frame));
    EXPECT_EQ(stream->status(), ClipStream::Status::Failed);
    EXPECT_TRUE(stream->readingStopped());
    EXPECT_TRUE(stream->errorString().contains(victim) && stream->errorString().contains(row.words))
        << qPrintable(stream->errorString());
    // Stopped for good: no helper is asked again.
    EXPECT_FALSE(stream->rewind());
    EXPECT_FALSE(stream->readNextFrame(&frame));
  }
}

// A helper killed from outside mid-picture is replaced: the stream goes on
// from the picture it had reached, and so it does after a later kill (here
// while idle, between two pictures). A loop of kills (each fresh helper
// killed before the stream moves on) stops the stream in words saying its
// reading was stopped from outside, not that the clip is damaged. No killed
// helper is left a zombie.
TEST_F(ClipStreamTest, AHelperKilledFromOutsideIsReplacedWhereItWasUntilKillsComeInALoop) {
  const QString victim = test::makeStreamTestClip(dir_.path(), "victim.mp4");
  ASSERT_FALSE(victim.isEmpty());
  const std::vector<ClipFrame> local = readHere(victim);
  ASSERT_EQ(local.size(), 25u);
  QString error;

  test::makeGate(victim);
  auto stream = openClipStreamInHelper(streamTestConfig("stream-stall:victim"), victim, {}, 2, &error);
  ASSERT_TRUE(stream) << qPrintable(error);
  std::vector<ClipFrame> got(5);
  ASSERT_TRUE(stream->readNextFrame(&got[0]) && stream->readNextFrame(&got[1]));
  bool third = false;
  const pid_t first = test::killHelperMidRequest(victim, SIGKILL, false, [&] { third = stream->readNextFrame(&got[2]); });
  EXPECT_TRUE(third) << qPrintable(stream->errorString());
  EXPECT_EQ(test::processStat(first).state, 0) << "reaped: no zombie is left";
  ASSERT_TRUE(stream->readNextFrame(&got[3]));

  std::vector<pid_t> helpers = test::childHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  ::kill(helpers.front(), SIGKILL);
  ASSERT_TRUE(stream->readNextFrame(&got[4])) << qPrintable(stream->errorString());
  EXPECT_EQ(test::processStat(helpers.front()).state, 0) << "reaped: no zombie is left";
  expectPicturesReadHere(got, local);

  // A loop: a fresh stream's helper killed mid-picture, and its
  // replacement killed too before it answers that picture (it stops at the
  // same picture, on a gate of its own).
  test::makeGate(victim);
  stream = openClipStreamInHelper(streamTestConfig("stream-stall:victim"), victim, {}, 2, &error);
  ASSERT_TRUE(stream) << qPrintable(error);
  ASSERT_TRUE(stream->readNextFrame(&got[0]) && stream->readNextFrame(&got[1]));
  const QByteArray gate = QFile::encodeName(victim + ".gate");
  bool read = true;
  std::thread requester([&] { read = stream->readNextFrame(&got[2]); });
  std::vector<pid_t> killed;
  for (const bool gateAgain : {true, false}) {
    // Returns once a helper waits on the gate: it is mid-picture.
    const int writer = ::open(gate.constData(), O_WRONLY | O_CLOEXEC);
    if (writer < 0) {
      ADD_FAILURE() << "no helper waits on the gate";
      ::unlink(gate.constData());
      break;
    }
    helpers = test::childHelpers();
    ::unlink(gate.constData());
    if (gateAgain) ::mkfifo(gate.constData(), 0600);
    EXPECT_EQ(helpers.size(), 1u);
    for (const pid_t helper : helpers) ::kill(helper, SIGKILL);
    killed.insert(killed.end(), helpers.begin(), helpers.end());
    ::close(writer);
  }
  requester.join();
  EXPECT_FALSE(read);
  EXPECT_TRUE(stream->readingStopped());
  EXPECT_EQ(stream->errorString().toStdString(),
            ("The clip \"" + victim +
             "\" was not read to its end: its reading was stopped from outside the application (its reader was "
             "ended by another program or by the system), not by anything in the file.")
                .toStdString());
  for (const pid_t helper : killed) EXPECT_EQ(test::processStat(helper).state, 0) << "reaped: no zombie is left";
}

// A stream's helper ends at its processor lifetime (here two seconds, each
// picture costing a tenth of one, the clip 25 pictures): a fresh helper
// takes over where it was as often as that comes, and the stream reads to
// its end with the pictures read in process. The lifetime leaves a fresh
// helper room for its start and its winding on past what was read, which a
// sanitizer build beside other programs makes slow.
TEST_F(ClipStreamTest, AStreamOutlivesTheProcessorLifetimeOfSeveralHelpers) {
  const QString clip = test::makeStreamTestClip(dir_.path(), "long.mp4");
  ASSERT_FALSE(clip.isEmpty());
  const std::vector<ClipFrame> local = readHere(clip);
  ASSERT_EQ(local.size(), 25u);
  QString error;

  DecodeHelperPool::Config config = streamTestConfig("stream-busy:long");
  config.bounds.streamLifetimeSeconds = 2;
  auto stream = openClipStreamInHelper(config, clip, {}, 2, &error);
  ASSERT_TRUE(stream) << qPrintable(error);
  std::set<pid_t> helpers;
  std::vector<ClipFrame> got;
  ClipFrame frame;
  while (stream->readNextFrame(&frame)) {
    got.push_back(frame.detached());
    for (const pid_t helper : test::childHelpers()) helpers.insert(helper);
  }
  EXPECT_EQ(stream->status(), ClipStream::Status::Completed) << qPrintable(stream->errorString());
  EXPECT_FALSE(stream->readingStopped());
  ASSERT_EQ(got.size(), local.size());
  expectPicturesReadHere(got, local);
  EXPECT_GE(helpers.size(), 2u) << "the stream passed its helper's lifetime";
}

// Killed deep into the clip (here while idle), the fresh helper winds on
// past every picture read so far and gives the same next picture.
TEST_F(ClipStreamTest, AHelperKilledDeepInAClipResumesAtTheSameNextPicture) {
  const QString clip = test::makeStreamTestClip(dir_.path(), "clip.mp4");
  ASSERT_FALSE(clip.isEmpty());
  QString error;
  auto here = MediaStreamRoute::openClip(clip, {}, 2, &error);
  ASSERT_TRUE(here) << qPrintable(error);
  const std::vector<ClipFrame> local = readAll(*here);
  ASSERT_EQ(local.size(), 25u);

  auto stream = openClipStreamInHelper(streamTestConfig(), clip, {}, 2, &error);
  ASSERT_TRUE(stream) << qPrintable(error);
  ClipFrame frame;
  for (int i = 0; i < 19; ++i) ASSERT_TRUE(stream->readNextFrame(&frame)) << i;
  ASSERT_TRUE(stream->skipFrame());
  const std::vector<pid_t> helpers = test::childHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  ::kill(helpers.front(), SIGKILL);
  ASSERT_TRUE(stream->readNextFrame(&frame)) << qPrintable(stream->errorString());
  EXPECT_LE(largestDifference(frame, local[20]), 2);
  EXPECT_DOUBLE_EQ(frame.seconds, local[20].seconds);
  EXPECT_EQ(test::processStat(helpers.front()).state, 0) << "reaped: no zombie is left";
  EXPECT_EQ(readAll(*stream).size(), 4u) << "and reads on to the end";
}

// Through the route the application installs: the preview's queue takes the
// pictures before the crash and then the end, with the clip's name; a clip
// slide being exported reports the stop as the error that ends the export.
TEST_F(ClipStreamTest, ACrashWhileAClipPlaysOrIsExportedIsReportedByName) {
  const QString victim = test::makeStreamTestClip(dir_.path(), "victim.mp4");
  ASSERT_FALSE(victim.isEmpty());
  IsolatedDecoding isolated(streamTestConfig("stream-crash:victim"));

  ClipFrameQueue queue(victim, 3, QSize(80, 80));
  int pictures = 0;
  ClipFrameQueue::Take take = ClipFrameQueue::Take::NotYet;
  ASSERT_TRUE(test::waitUntil([&] {
    std::shared_ptr<const ClipFrame> picture;
    take = queue.take(0, &picture);
    if (take == ClipFrameQueue::Take::Picture) ++pictures;
    return take == ClipFrameQueue::Take::End;
  }, 30000));
  EXPECT_EQ(pictures, 2);
  EXPECT_TRUE(queue.errorString().contains(victim)) << qPrintable(queue.errorString());

  QString error;
  auto slide = VideoSlideItem::makeWithClip(victim, &error);
  ASSERT_TRUE(slide) << qPrintable(error);
  for (quint64 frame = 0; frame < 10; ++frame) slide->loadFrameAtShowTime(frame, double(frame) / 30.0, true);
  EXPECT_TRUE(slide->readingStoppedError().contains(victim)) << qPrintable(slide->readingStoppedError());
  EXPECT_NE(slide->currentPicture().frame, nullptr) << "the last good picture stays";

  // A clip that plays on is no export failure.
  const QString good = test::makeStreamTestClip(dir_.path(), "good.mp4");
  auto goodSlide = VideoSlideItem::makeWithClip(good, &error);
  ASSERT_TRUE(goodSlide) << qPrintable(error);
  for (quint64 frame = 0; frame < 40; ++frame) goodSlide->loadFrameAtShowTime(frame, double(frame) / 30.0, true);
  EXPECT_TRUE(goodSlide->readingStoppedError().isEmpty());
}

// A clip whose pictures grow past the size its stream declares (an AV1
// stream of 320 x 240 whose last two pictures are 4000 x 4000, past what its
// decoder is let hold) stops there in words naming the clip, through a
// helper and in process alike, and an export's clip slide ends the export
// with them: it does not end as a complete clip of five pictures.
TEST_F(ClipStreamTest, AClipWhosePicturesGrowPastWhatItDeclaresStopsInWords) {
  const auto encode = [&](const QString& source, const QString& name) {
    const QString path = dir_.path() + "/" + name;
    const auto r = Task::run(Task::findExecutable("ffmpeg"),
                             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v",
                              "libaom-av1", "-usage", "realtime", "-cpu-used", "8", "-pix_fmt", "yuv420p", path},
                             600000);
    return r.ok() ? path : QString();
  };
  const QString small = encode("testsrc=size=320x240:rate=25:duration=0.2", "small.ivf");
  const QString large = encode("color=c=blue:size=4000x4000:rate=25:duration=0.08", "large.ivf");
  if (small.isEmpty() || large.isEmpty()) GTEST_SKIP() << "no AV1 encoder";
  QFile list(dir_.path() + "/parts.txt");
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write(QString("file '%1'\nfile '%2'\n").arg(small, large).toUtf8());
  list.close();
  const QString clip = dir_.path() + "/growing.mkv";
  ASSERT_TRUE(Task::run(Task::findExecutable("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "concat",
                                                         "-safe", "0", "-i", list.fileName(), "-c", "copy", clip},
                        600000)
                  .ok());

  for (const auto& [name, open] : bothRoutes(clip)) {
    SCOPED_TRACE(name);
    QString error;
    std::shared_ptr<ClipStream> stream = open(&error);
    ASSERT_TRUE(stream) << qPrintable(error);
    EXPECT_EQ(stream->info().width, 320);
    EXPECT_EQ(readAll(*stream).size(), 5u);
    EXPECT_EQ(stream->status(), ClipStream::Status::Failed);
    EXPECT_TRUE(stream->readingStopped());
    EXPECT_TRUE(stream->errorString().contains("\"" + clip + "\"") &&
                stream->errorString().contains("larger than the 320 x 240 its stream declares"))
        << qPrintable(stream->errorString());
    EXPECT_FALSE(stream->rewind()) << "stopped for good";
  }

  IsolatedDecoding isolated(streamTestConfig());
  QString error;
  auto slide = VideoSlideItem::makeWithClip(clip, &error);
  ASSERT_TRUE(slide) << qPrintable(error);
  for (quint64 frame = 0; frame < 20; ++frame) slide->loadFrameAtShowTime(frame, double(frame) / 30.0, true);
  EXPECT_TRUE(slide->readingStoppedError().contains(clip)) << qPrintable(slide->readingStoppedError());
}

}  // namespace


// An H.264 clip whose pictures change size part-way (ten pictures of
// 320 x 240, then ten of 4096 x 4096), as a bare stream and in a container:
// its stream stops at the change in words naming the clip, through a helper
// and in process alike; it does not end as a complete clip of ten pictures.
TEST_F(ClipStreamTest, AnH264ClipWhosePicturesChangeSizeStopsInWords) {
  const auto encode = [&](const QString& source, const QString& name) {
    const QString path = dir_.path() + "/" + name;
    const auto r = Task::run(Task::findExecutable("ffmpeg"),
                             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "h264", path},
                             test::hangGuardMs(600000));
    return r.ok() ? path : QString();
  };
  const QString small = encode("testsrc=size=320x240:rate=10:duration=1", "small.h264");
  const QString large = encode("color=c=blue:size=4096x4096:rate=10:duration=1", "large.h264");
  ASSERT_FALSE(small.isEmpty() || large.isEmpty());
  QFile first(small), second(large);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
  const QString bare = dir_.path() + "/grows.h264";
  QFile joined(bare);
  ASSERT_TRUE(joined.open(QIODevice::WriteOnly));
  joined.write(first.readAll() + second.readAll());
  joined.close();
  const QString contained = dir_.path() + "/grows.mkv";
  ASSERT_TRUE(Task::run(Task::findExecutable("ffmpeg"),
                        {"-hide_banner", "-loglevel", "error", "-y", "-f", "h264", "-i", bare, "-c", "copy", contained},
                        test::hangGuardMs(600000))
                  .ok());

  for (const QString& clip : {bare, contained}) {
    for (const auto& [name, open] : bothRoutes(clip)) {
      SCOPED_TRACE(qPrintable(clip + " " + name));
      QString error;
      std::shared_ptr<ClipStream> stream = open(&error);
      ASSERT_TRUE(stream) << qPrintable(error);
      const std::vector<ClipFrame> frames = readAll(*stream);
      EXPECT_LE(frames.size(), 10u);
      for (const ClipFrame& frame : frames) EXPECT_EQ(QSize(frame.width, frame.height), QSize(320, 240));
      EXPECT_EQ(stream->status(), ClipStream::Status::Failed) << frames.size() << " pictures";
      EXPECT_TRUE(stream->readingStopped());
      EXPECT_TRUE(stream->errorString().contains("\"" + clip + "\"")) << qPrintable(stream->errorString());
    }
  }
}

// A bare Motion JPEG stream whose pictures grow part-way (four of 320 x 240,
// then three of 4096 x 4096): each picture is a JPEG of its own, whose
// decoder refuses the larger size as it reads its header. The stream stops
// in words saying the clip's pictures changed size, through a helper and in
// process alike, not in the words of a file that may not be read.
TEST_F(ClipStreamTest, AMotionJpegStreamThatGrowsStopsSayingItChangedSize) {
  const auto encode = [&](const QString& source, const QString& name) {
    const QString path = dir_.path() + "/" + name;
    const auto r = Task::run(Task::findExecutable("ffmpeg"),
                             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "mjpeg",
                              "-f", "mjpeg", path},
                             test::hangGuardMs(600000));
    return r.ok() ? path : QString();
  };
  const QString small = encode("testsrc=size=320x240:rate=25:duration=0.16", "small.mjpeg");
  const QString large = encode("testsrc=size=4096x4096:rate=25:duration=0.12", "large.mjpeg");
  ASSERT_FALSE(small.isEmpty() || large.isEmpty());
  QFile first(small), second(large);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
  const QString clip = dir_.path() + "/grows.mjpeg";
  QFile joined(clip);
  ASSERT_TRUE(joined.open(QIODevice::WriteOnly));
  joined.write(first.readAll() + second.readAll());
  joined.close();

  for (const auto& [name, open] : bothRoutes(clip)) {
    SCOPED_TRACE(name);
    QString error;
    std::shared_ptr<ClipStream> stream = open(&error);
    ASSERT_TRUE(stream) << qPrintable(error);
    EXPECT_EQ(stream->info().width, 320);
    const std::vector<ClipFrame> frames = readAll(*stream);
    EXPECT_LE(frames.size(), 4u);
    for (const ClipFrame& frame : frames) EXPECT_EQ(QSize(frame.width, frame.height), QSize(320, 240));
    EXPECT_EQ(stream->status(), ClipStream::Status::Failed);
    EXPECT_TRUE(stream->readingStopped());
    const QString words = stream->errorString();
    EXPECT_TRUE(words.contains("The clip \"" + clip + "\" changes its picture size part-way, from 320 x 240")) << qPrintable(words);
    EXPECT_FALSE(words.contains("may not be read")) << qPrintable(words);
  }
}
