#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/media/ClipDecodeRoute.h"
#include "platform/media/ClipStill.h"
#include "platform/Task.h"

#include "PeakResident.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::test;
using decode_helper::kMiB;

namespace {

// A bound that a normal clip's still fits with room to spare, and that the
// crafted clip below passes with one picture. The time limit only guards
// against a hang: no reading here comes near it, however crowded the machine.
constexpr long long kTestMemory = 64 * kMiB;

DecodeHelperPool::Config testConfig(QStringList environment = {}) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 2;
  config.bounds = {kTestMemory, 3600};
  // A fault asked for is the tests' helper's.
  if (!environment.isEmpty()) config.executable = faultingDecodeHelper();
  config.extraEnvironment = std::move(environment);
  return config;
}

QString ffmpeg(const QStringList& args) {
  const auto r = Task::run(Task::findExecutable("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args,
                           600000);
  return r.ok() ? QString() : QString::fromUtf8(r.standardError) + r.error;
}

bool samePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.format() == b.format() && a == b;
}

class ClipDecodeTest : public ::testing::Test {
 protected:
  // Two seconds of a moving test picture, 320 x 240, optionally marked to
  // be shown turned a quarter.
  QString clip(const QString& name, bool turned = false) {
    const QString path = dir_.filePath(name), upright = turned ? dir_.filePath("upright-" + name) : path;
    EXPECT_EQ(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v", "mpeg4", upright}), "");
    if (turned) {
      EXPECT_EQ(ffmpeg({"-i", upright, "-c", "copy", "-metadata:s:v:0", "rotate=90", path}), "");
    }
    return path;
  }
  // A clip of one 4600 x 4600 picture of 16-bit colour (121 MiB decoded): its
  // reader takes it (two such pictures fit a clip's budget), and a few
  // hundred kilobytes of file cost whoever decodes it that much.
  QString craftedClip(const QString& name) {
    const QString path = dir_.filePath(name);
    EXPECT_EQ(ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=4600x4600:rate=25:duration=0.04", "-c:v", "png",
                      "-pix_fmt", "rgb48be", path}),
              "");
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(ClipDecodeTest, StillsAndChecksAnswerAsTheReaderDoesHere) {
  DecodeHelperPool pool(testConfig());
  const QString upright = clip("clip.mp4"), turned = clip("turned.mov", true);
  struct Row {
    QString path;
    double seconds;
    QSize bound;
    QSize expected;  // fitted inside the bound, upright, never enlarged
  };
  const std::vector<Row> rows = {
      {upright, 1.0, {96, 72}, {96, 72}},
      {upright, 0.0, {}, {320, 240}},
      {upright, 99.0, {160, 160}, {160, 120}},  // past the end: the last picture
      {turned, 1.0, {96, 72}, {54, 72}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(qPrintable(QString("%1 at %2").arg(row.path).arg(row.seconds)));
    QString error;
    const QImage there = pool.clipStill(row.path, row.seconds, row.bound, &error);
    ASSERT_FALSE(there.isNull()) << qPrintable(error);
    EXPECT_EQ(there.size(), row.expected);
    EXPECT_TRUE(samePixels(there, ClipStill::read(row.path, row.seconds, row.bound, nullptr)));
  }

  const ClipInfo info = pool.openClip(turned, nullptr), here = ClipStill::open(turned, nullptr);
  EXPECT_TRUE(info.hasVideo);
  EXPECT_EQ(QSize(info.width, info.height), QSize(320, 240));
  EXPECT_EQ(info.seconds, here.seconds);
  EXPECT_EQ(info.frameRate, here.frameRate);
  EXPECT_EQ(info.rotation, here.rotation);

  // The reader's own refusals come through in its words.
  QFile notes(dir_.filePath("notes.mp4"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("not a clip at all") > 0);
  notes.close();
  for (const QString& path : {notes.fileName(), dir_.filePath("missing.mp4")}) {
    QString there, here;
    EXPECT_FALSE(pool.openClip(path, &there).hasVideo);
    ClipStill::open(path, &here);
    EXPECT_EQ(there, here);
    EXPECT_FALSE(there.isEmpty());
    EXPECT_TRUE(pool.clipStill(path, 1.0, {96, 72}, &there).isNull());
    ClipStill::read(path, 1.0, {96, 72}, &here);
    EXPECT_EQ(there, here);
  }
  EXPECT_EQ(pool.helpersStarted(), 1);
}

// A clip whose picture takes more than a helper may is refused in words that
// name it, whether it is opened or a still is asked of it; this process never
// holds the picture, and the next clip is read.
TEST_F(ClipDecodeTest, ACraftedClipCostsItsHelperAndNotThisProcess) {
  DecodeHelperPool pool(testConfig());
  const QString crafted = craftedClip("holiday.mov"), normal = clip("clip.mp4");
  const QString words = QString("more than the %1 MiB").arg(kTestMemory / kMiB);
  const std::vector<std::pair<const char*, std::function<bool(QString*)>>> roads = {
      {"open", [&](QString* error) { return pool.openClip(crafted, error).hasVideo; }},
      {"still", [&](QString* error) { return !pool.clipStill(crafted, 1.0, {96, 72}, error).isNull(); }},
  };
  for (const auto& [road, read] : roads) {
    SCOPED_TRACE(road);
    resetPeakResident();
    const long long before = peakResidentMiB();
    QString error;
    EXPECT_FALSE(read(&error));
    EXPECT_TRUE(error.contains(crafted) && error.contains(words)) << qPrintable(error);
    EXPECT_LT(peakResidentMiB() - before, 48) << "the picture stayed in the helper";
    EXPECT_FALSE(pool.clipStill(normal, 1.0, {96, 72}, &error).isNull()) << qPrintable(error);
  }
}

// An H.264 clip whose pictures grow part-way (a second of 64 x 48, then a
// second of 1024 x 768), as a bare stream and in a container: a still of its
// larger part (or past its end) is refused in words naming the clip, through
// a helper and in process alike, as its stream stops at the change; a still
// of its first part is its picture.
TEST_F(ClipDecodeTest, AStillOfAClipWhosePicturesGrowIsRefused) {
  const QString small = dir_.filePath("small.h264"), large = dir_.filePath("large.h264");
  for (const auto& [source, path] : {std::pair{"testsrc=size=64x48:rate=10:duration=1", small},
                                     std::pair{"testsrc=size=1024x768:rate=10:duration=1", large}})
    ASSERT_EQ(ffmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                      "-f", "h264", path}),
              "");
  QFile first(small), second(large);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
  const QString bare = dir_.filePath("grows.h264"), contained = dir_.filePath("grows.mkv");
  QFile joined(bare);
  ASSERT_TRUE(joined.open(QIODevice::WriteOnly));
  joined.write(first.readAll() + second.readAll());
  joined.close();
  ASSERT_EQ(ffmpeg({"-f", "h264", "-i", bare, "-c", "copy", contained}), "");

  DecodeHelperPool pool(testConfig());
  for (const QString& clip : {bare, contained}) {
    for (const double seconds : {1.5, 99.0}) {
      SCOPED_TRACE(qPrintable(QString("%1 at %2").arg(clip).arg(seconds)));
      QString there, here;
      EXPECT_TRUE(pool.clipStill(clip, seconds, {}, &there).isNull());
      EXPECT_TRUE(ClipStill::read(clip, seconds, {}, &here).isNull());
      for (const QString& error : {there, here})
        EXPECT_TRUE(error.contains("\"" + clip + "\"") && error.contains("1024 x 768")) << qPrintable(error);
    }
    QString error;
    EXPECT_EQ(pool.clipStill(clip, 0.5, {}, &error).size(), QSize(64, 48)) << qPrintable(error);
  }
}

// While installed, the route reads clips in the helpers (a helper that
// crashes on a clip refuses it); once it goes, the route installed before it
// (the tests' own, in process) reads them again.
TEST_F(ClipDecodeTest, TheRouteGoesThroughTheHelpersWhileInstalled) {
  const QString victim = clip("victim.mp4");
  {
    IsolatedDecoding isolated(testConfig({"TESSALY_DECODE_HELPER_FAULT=crash:victim"}));
    QString opened, still;
    EXPECT_FALSE(ClipDecodeRoute::open(victim, &opened).hasVideo);
    EXPECT_TRUE(ClipDecodeRoute::still(victim, 1.0, {96, 72}, &still).isNull());
    for (const QString& error : {opened, still})
      EXPECT_TRUE(error.contains(victim) && error.contains("could not be read")) << qPrintable(error);
    EXPECT_EQ(isolated.pool().helpersStarted(), 2);
  }
  EXPECT_TRUE(ClipDecodeRoute::open(victim).hasVideo);
  EXPECT_FALSE(ClipDecodeRoute::still(victim, 1.0, {96, 72}).isNull());
}

}  // namespace
