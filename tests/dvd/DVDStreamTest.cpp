// The DVD streams: a three-slide show through the render thread, the frame
// pipe and ffmpeg into DVD-Video MPEG-2 that ffprobe reads; the menu before
// it when the DVD has one; cancel and failure leave nothing behind.

#include "dvd/DVDMPEGIICreateObject.h"
#include "encode/EncodeConstants.h"
#include "encode/FrameConverterObject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/NotificationCenter.h"
#include "render/FrameBufferObject.h"
#include "render/GLHeaders.h"

#include "../encode/ExportTestSupport.h"
#include "../platform/gl/GLDriverPin.h"
#include "DVDPictureShape.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>

using namespace tessaly;

namespace {

const QColor kRed(220, 30, 30), kGreen(30, 200, 40), kBlue(30, 40, 210);

// Draws every frame of the 960 x 540 show grey with a white square of
// 270 x 270 pixels in its middle: a known shape to find in the stream.
class SquareDirector : public ExportFrameSource {
 public:
  static constexpr int kSide = 270;
  explicit SquareDirector(quint64 total) : total_(total) {}
  void setSlideshowArray(const QList<SlideItemPtr>&) override {}
  void setRgbConverterObject(std::shared_ptr<FrameConverterObject> converter) override { converter_ = converter; }
  void setNCurrentFrame(quint64 frame) override { current_ = frame; }
  quint64 nTotalFrames() override { return total_; }
  bool playOneFrame() override {
    if (current_ >= total_ || !converter_) return false;
    converter_->switchOffScreenFBO();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (const auto fbo = converter_->fboOffScreen()) {
      glEnable(GL_SCISSOR_TEST);
      glScissor((fbo->texWidth() - kSide) / 2, (fbo->texHeight() - kSide) / 2, kSide, kSide);
      glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    }
    ++current_;
    return true;
  }

 private:
  quint64 total_;
  quint64 current_ = 0;
  std::shared_ptr<FrameConverterObject> converter_;
};

class DVDStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project = test::openSmallProject(3, 0.4f, 0.2f);
    SlideshowProject::setSizeVideoOutput(QSizeF(960, 540));
    total = project->totalFrameCount();
    director = std::make_shared<test::SolidColourDirector>(std::vector<QColor>{kRed, kGreen, kBlue}, total);
    host = std::make_shared<test::TestHost>();
    host->director_ = director;
    manager = SlideshowProjectManager::defaultSlideshowProjectManager();
    manager->dvdMenuSlideArray().clear();
    for (int i = 0; i < 2; ++i) {
      auto slide = std::make_shared<SlideItem>();
      slide->setFSecPhotoDuration(0.4f);
      slide->setFSecTransitionDuration(0.2f);
      manager->dvdMenuSlideArray().append(slide);
    }
    manager->dvdMenuBackgroundMusicArray().clear();
    auto& center = NotificationCenter::defaultCenter();
    finishedGuard = ObserverGuard(
        center, center.addObserver(encode::kNotifyEncodeMovieFinished, [this](const Notification&) { ++finished; }));
    dir = test::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    show = dir + "/video_960x540.mpg";
    menu = dir + "/video_960x540_dvdmenu.mpg";
  }
  void TearDown() override {
    test::pinGLDriver();
    project->setBExportProgressCancelButtonClicked(false);
    manager->setBUseDVDMenu(true);
    project->setBTVSystemPAL(false);
    project->setBDVDVideoAspect16_9(false);
    SlideshowProject::retainProject(nullptr);
  }

  std::shared_ptr<DVDMPEGIICreateObject> startRoad() {
    auto encoder = std::make_shared<DVDMPEGIICreateObject>(host);
    EXPECT_TRUE(encoder->startRunDVDMenuAndSlideshow({{"strOutputFullPath", show}, {"strDVDMenuOutputFullPath", menu}}));
    EXPECT_TRUE(encoder->bNeedCreateDVDMenuAndSlideshow());
    return encoder;
  }
  static bool workFilesGone() {
    return !QFileInfo::exists(DVDMPEGIICreateObject::strVideoFIFOName()) &&
           !QFileInfo::exists(DVDMPEGIICreateObject::strAudioFIFOName()) &&
           !QFileInfo::exists(DVDMPEGIICreateObject::strTempM4AAudioFullPath());
  }
  static void expectDVDStream(const QString& path, double seconds) {
    const QJsonObject probe = test::probeMovie(path, false);
    const QJsonArray streams = probe["streams"].toArray();
    QJsonObject video, audio;
    for (const auto& s : streams) (s.toObject()["codec_type"] == "video" ? video : audio) = s.toObject();
    EXPECT_EQ(probe["format"].toObject()["format_name"].toString(), "mpeg") << path.toStdString();
    EXPECT_EQ(video["codec_name"].toString(), "mpeg2video");
    EXPECT_EQ(video["width"].toInt(), 720);
    EXPECT_EQ(video["height"].toInt(), 480);
    EXPECT_EQ(audio["codec_name"].toString(), "mp2");
    EXPECT_EQ(audio["channels"].toInt(), 2);
    EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), seconds, 0.35);
  }

  SlideshowProjectPtr project;
  SlideshowProjectManagerPtr manager;
  quint64 total = 0;
  std::shared_ptr<test::SolidColourDirector> director;
  std::shared_ptr<test::TestHost> host;
  ObserverGuard finishedGuard;
  int finished = 0;
  QString dir, show, menu;
};

}  // namespace

TEST_F(DVDStreamTest, TheRoadWritesMenuAndShowAndSaysSoOnce) {
  auto encoder = startRoad();
  ASSERT_TRUE(test::waitUntil([&] { return encoder->runFinished() && finished >= 1; }, 120000))
      << encoder->dictEncodeResult().value("desc").toString().toStdString();
  ASSERT_TRUE(test::drainMainQueue());  // all the run queued before it ended has arrived
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(host->failures, 0);
  EXPECT_TRUE(workFilesGone());
  expectDVDStream(show, double(total - 1) / 30.0);
  // The menu runs two 0.4 s slides joined by 0.2 s.
  EXPECT_TRUE(QFileInfo(menu).size() > 0);
  EXPECT_EQ(manager->dvdMenuAudioMixer(), nullptr);
  EXPECT_EQ(project->audioMixer(), nullptr);
}

TEST_F(DVDStreamTest, WithoutAMenuOnlyTheShowIsWritten) {
  manager->setBUseDVDMenu(false);
  auto encoder = startRoad();
  ASSERT_TRUE(test::waitUntil([&] { return encoder->runFinished() && finished >= 1; }, 120000))
      << encoder->dictEncodeResult().value("desc").toString().toStdString();
  ASSERT_TRUE(test::drainMainQueue());  // all the run queued before it ended has arrived
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(QFileInfo::exists(menu));
  expectDVDStream(show, double(total - 1) / 30.0);
}

TEST_F(DVDStreamTest, CancelAtEachStepLeavesNothing) {
  // During the soundtrack: nothing else starts.
  project->setBExportProgressCancelButtonClicked(true);
  auto encoder = std::make_shared<DVDMPEGIICreateObject>(host);
  encoder->startRun({{"strOutputFullPath", show}});
  ASSERT_TRUE(test::waitUntil([&] { return encoder->runFinished(); }, 30000));
  EXPECT_FALSE(director->converterInstalled());
  EXPECT_EQ(host->progressReports, 0);

  // While frames are encoded.
  project->setBExportProgressCancelButtonClicked(false);
  director->setFrameDelayMs(40);
  encoder = std::make_shared<DVDMPEGIICreateObject>(host);
  encoder->startRun({{"strOutputFullPath", show}});
  ASSERT_TRUE(test::waitUntil([&] { return host->lastProgress > 0.3f; }, 60000));
  project->setBExportProgressCancelButtonClicked(true);
  ASSERT_TRUE(test::waitUntil([&] { return encoder->runFinished(); }, 30000));
  ASSERT_TRUE(test::drainMainQueue());  // all the run queued before it ended has arrived
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(host->failures, 0);
  EXPECT_FALSE(QFileInfo::exists(show));
  EXPECT_TRUE(workFilesGone());
}

TEST_F(DVDStreamTest, AShowThatStopsEarlyIsAFailureNotAStream) {
  struct Liar : test::SolidColourDirector {
    using SolidColourDirector::SolidColourDirector;
    quint64 nTotalFrames() override { return 60; }
  };
  host->director_ = std::make_shared<Liar>(std::vector<QColor>{kRed}, 10);
  auto encoder = std::make_shared<DVDMPEGIICreateObject>(host);
  encoder->startRun({{"strOutputFullPath", show}});
  ASSERT_TRUE(test::waitUntil([&] { return encoder->runFinished() && host->failures == 1; }, 60000));
  ASSERT_TRUE(test::drainMainQueue());  // all the run queued before it ended has arrived
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(QFileInfo::exists(show));
  EXPECT_FALSE(host->failure.value("desc").toString().isEmpty());
}

// A render thread that stops early for a reason of its own ends the run with
// its words, not the short frame count they cause: a clip whose reading
// stopped part-way names the clip; a show with no director says it cannot
// be drawn. No stream is left, nothing finishes.
TEST_F(DVDStreamTest, ARenderThreadThatStopsEndsTheRunWithItsOwnWords) {
  const QString stopped = "The clip \"/trip/victim.mp4\" could not be read: its reader stopped on it.";
  struct Row {
    const char* name;
    bool director;
    const char* words;
  };
  for (const Row& row : {Row{"clip stopped", true, "victim.mp4"}, Row{"no director", false, "cannot be drawn"}}) {
    SCOPED_TRACE(row.name);
    const int failures = host->failures;
    if (row.director) {
      auto stopping = std::make_shared<test::SolidColourDirector>(std::vector<QColor>{kRed, kGreen, kBlue}, total);
      stopping->failFromFrame(5, stopped);
      host->director_ = stopping;
    } else {
      host->director_ = nullptr;
    }
    auto encoder = std::make_shared<DVDMPEGIICreateObject>(host);
    encoder->startRun({{"strOutputFullPath", show}});
    ASSERT_TRUE(test::waitUntil([&] { return encoder->runFinished() && host->failures > failures; }, 60000));
    ASSERT_TRUE(test::drainMainQueue());  // all the run queued before it ended has arrived
    EXPECT_EQ(host->failures, failures + 1);
    EXPECT_EQ(finished, 0);
    const QString desc = host->failure.value("desc").toString();
    EXPECT_TRUE(desc.contains(row.words)) << desc.toStdString();
    if (row.director) EXPECT_EQ(desc, stopped);
    EXPECT_FALSE(QFileInfo::exists(show));
    EXPECT_TRUE(workFilesGone());
  }
}

// The show is drawn 16:9. A 16:9 disc fills its frame and players widen it;
// a 4:3 disc holds it letterboxed (full width, black bars above and below).
// Either way a square stays square on screen, within 2%.
TEST_F(DVDStreamTest, ThePictureKeepsItsShapeOnEveryDisc) {
  struct Case {
    bool pal, wide;
    QRect picture;  // where the show lies in the frame
  };
  const Case cases[] = {{false, false, QRect(0, 60, 720, 360)},
                        {true, false, QRect(0, 72, 720, 432)},
                        {false, true, QRect(0, 0, 720, 480)},
                        {true, true, QRect(0, 0, 720, 576)}};
  host->director_ = std::make_shared<SquareDirector>(total);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pal ? "PAL " : "NTSC ") + (c.wide ? "16:9" : "4:3"));
    project->setBTVSystemPAL(c.pal);
    project->setBDVDVideoAspect16_9(c.wide);
    const int before = finished;
    auto encoder = std::make_shared<DVDMPEGIICreateObject>(host);
    encoder->startRun({{"strOutputFullPath", show}});
    ASSERT_TRUE(test::waitUntil([&] { return encoder->runFinished() && finished > before; }, 120000))
        << encoder->dictEncodeResult().value("desc").toString().toStdString();

    const test::VideoShape shape = test::videoShape(show);
    ASSERT_EQ(shape.size, QSize(720, c.pal ? 576 : 480));
    const QImage frame = test::decodeLumaFrame(show, 10, shape.size);
    ASSERT_FALSE(frame.isNull());
    // Grey (luma about 126) is the picture, black (16) the bars.
    const QRect picture = test::brighterThan(frame, 60);
    EXPECT_LE(std::abs(picture.top() - c.picture.top()), 2) << picture.top();
    EXPECT_LE(std::abs(picture.bottom() - c.picture.bottom()), 2) << picture.bottom();
    EXPECT_LE(picture.left(), 2);
    EXPECT_GE(picture.right(), 717);
    const QRect square = test::brighterThan(frame, 180);
    ASSERT_TRUE(square.isValid());
    EXPECT_NEAR(test::shownAspect(square, shape.pixelAspect), 1.0, 0.02)
        << square.width() << "x" << square.height() << " pixels of shape " << shape.pixelAspect;
  }
}
