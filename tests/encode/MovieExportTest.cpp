#include "encode/EncodeConstants.h"
#include "encode/EncoderController.h"
#include "encode/ExportRenderThread.h"
#include "model/MusicItem.h"
#include "model/ModelConstants.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/fifo/NamedPipe.h"

#include "../platform/decode/HelperKill.h"
#include "../platform/gl/GLDriverPin.h"
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace tessaly;

namespace {

// A 3-slide show (1 s photos, 0.5 s transitions: 120 frames) exported at
// 640 x 360 through the real road: render thread, converter, pipe, encoder.
class MovieExportTest : public test::SolidShowExportTest {
 protected:
  void SetUp() override {
    setUpShow(1.0f, 0.5f);
    SlideshowProject::setStrVideoOutputFormat("MP4");
  }

  std::shared_ptr<EncoderController> startEncoder(quint64 bitrate = 3800000) {
    auto encoder = std::make_shared<EncoderController>();
    encoder->setSlideshowMainObject(host);
    encoder->setNEncodeVideoBitrate(bitrate);
    encoder->setStrVideoOutputFullPath(output);
    EXPECT_TRUE(encoder->encodeVideo_2_FIFO()) << encoder->dictEncodeResult().value("desc").toString().toStdString();
    return encoder;
  }

  static bool allFinished(const EncoderController& e) {
    return e.bVideoReadThreadFinished() && e.bVideoWriteThreadFinished() && e.bAudioThreadFinished();
  }

  // Every end removes the frame pipe and the temporary soundtrack; the side
  // that ends last does it right after raising its flag.
  static bool workFilesGone() {
    return test::waitUntil([] {
      return !QFileInfo::exists(EncoderController::strOpenGLRGBAVideoFIFOFullPath()) &&
             !QFileInfo::exists(EncoderController::strTempM4AAudioFullPath());
    }, test::kHangGuardMs);
  }

};

}  // namespace

TEST_F(MovieExportTest, WritesTheShowAsH264AndAacWithItsFramesInPlace) {
  ASSERT_EQ(total, 120u);
  auto encoder = startEncoder();
  ASSERT_TRUE(test::waitUntil([&] { return finished == 1 && allFinished(*encoder); }, 120000))
      << encoder->dictEncodeResult().value("desc").toString().toStdString();
  EXPECT_EQ(host->failures, 0);
  EXPECT_FALSE(director->converterInstalled());
  ASSERT_TRUE(QFileInfo::exists(output));
  EXPECT_TRUE(workFilesGone());
  test::waitUntil([&] { return host->lastProgress == 1.0f; }, test::kHangGuardMs);
  EXPECT_FLOAT_EQ(host->lastProgress, 1.0f);
  EXPECT_TRUE(host->lastInfo.endsWith("100.00%")) << host->lastInfo.toStdString();

  const QJsonObject probe = test::probeMovie(output);
  const QJsonObject video = probe["streams"].toArray().first().toObject();
  EXPECT_EQ(video["codec_name"].toString(), "h264");
  EXPECT_EQ(video["width"].toInt(), 640);
  EXPECT_EQ(video["height"].toInt(), 360);
  EXPECT_EQ(video["r_frame_rate"].toString(), "30/1");
  EXPECT_EQ(video["pix_fmt"].toString(), "yuv420p");
  EXPECT_EQ(probe["format"].toObject()["tags"].toObject()["major_brand"].toString(), "isom");

  // Frames 1 to N-1 of the show, stamped 1/30 s on; a key frame every 30.
  const QJsonArray frames = probe["frames"].toArray();
  ASSERT_EQ(frames.size(), int(total - 1));
  EXPECT_NEAR(frames.first().toObject()["pts_time"].toString().toDouble(), 1.0 / 30.0, 1e-3);
  EXPECT_NEAR(frames.last().toObject()["pts_time"].toString().toDouble(), (total - 1) / 30.0, 1e-3);
  for (int i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].toObject()["key_frame"].toInt(), i % 30 == 0 ? 1 : 0) << "frame " << i;

  const QJsonObject audio = probe["audio"].toArray().first().toObject();
  EXPECT_EQ(audio["codec_name"].toString(), "aac");
  EXPECT_EQ(audio["sample_rate"].toString(), "44100");
  EXPECT_EQ(audio["channels"].toInt(), 2);

  // Movie frame k shows show frame k + 1; the last is the show's last.
  const auto colours = test::centreColours(output);
  ASSERT_EQ(colours.size(), std::size_t(total - 1));
  for (const int k : {0, 38, 40, 79, 80, 118}) {
    const QColor want = director->colourOfFrame(quint64(k) + 1);
    EXPECT_TRUE(test::near(colours[std::size_t(k)], want))
        << "frame " << k << ": " << colours[std::size_t(k)].name().toStdString() << " want " << want.name().toStdString();
  }
}

TEST_F(MovieExportTest, WritesAQuickTimeMovieWhenTheOutputFormatIsMOV) {
  SlideshowProject::setStrVideoOutputFormat("MOV");
  output.replace(".mp4", ".mov");
  auto encoder = startEncoder();
  ASSERT_TRUE(test::waitUntil([&] { return finished == 1 && allFinished(*encoder); }, 120000));
  const QJsonObject probe = test::probeMovie(output, false);
  EXPECT_EQ(probe["format"].toObject()["tags"].toObject()["major_brand"].toString().trimmed(), "qt");
  SlideshowProject::setStrVideoOutputFormat("MP4");
}

// The end is told only once nothing of the export runs: a render thread
// still ending the show's loaders after the movie is written holds the
// finished notice back until it has let go of the director.
TEST_F(MovieExportTest, TheFinishedNoticeWaitsForTheRenderThreadToLetGoOfTheDirector) {
  std::atomic<EncoderController*> started{nullptr};
  director->onFinishDrawing = [&started] {
    // Hang guard: the test's time limit.
    while (!started.load() || !started.load()->bVideoWriteThreadFinished()) std::this_thread::yield();
  };
  long holdersAtTheNotice = -1;
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard atTheNotice(center, center.addObserver(encode::kNotifyEncodeMovieFinished, [&](const Notification&) {
                              holdersAtTheNotice = director.use_count();
                            }));
  auto encoder = startEncoder();
  started = encoder.get();
  ASSERT_TRUE(test::waitUntil([&] { return finished == 1; }, 120000));
  EXPECT_EQ(holdersAtTheNotice, 2);  // this test and the host only
  EXPECT_TRUE(allFinished(*encoder));
  EXPECT_TRUE(QFileInfo::exists(output));
}

// Cancel while frames are written: no movie, no finished notice, all three
// flags set (the render thread's last), and no partial file beside it.
TEST_F(MovieExportTest, CancelPartWayLeavesNoFileAndSetsEveryFlag) {
  director->setFrameDelayMs(5);
  auto encoder = startEncoder();
  ASSERT_TRUE(test::waitUntil([&] { return encoder->framesWritten() >= 20; }, 60000));
  encoder->setBCancelRequest(true);
  ASSERT_TRUE(test::waitUntil([&] { return allFinished(*encoder); }, 60000));
  // Every thread of the export has ended, and what it posted is delivered.
  ASSERT_TRUE(test::waitUntil([&] { return encoder->waitUntilThreadsEnd(std::chrono::milliseconds(10)); }, 60000));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(director.use_count(), 2);  // nothing of the export holds the director
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(host->failures, 0);
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_TRUE(QDir(QFileInfo(output).absolutePath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_FALSE(director->converterInstalled());
  EXPECT_TRUE(workFilesGone());
}

// The project's cancel during the soundtrack ends the export at once; the
// render thread never starts.
TEST_F(MovieExportTest, CancelDuringTheSoundtrackSetsTheFlagsTogether) {
  project->setBExportProgressCancelButtonClicked(true);
  auto encoder = startEncoder();
  ASSERT_TRUE(test::waitUntil([&] { return allFinished(*encoder); }, 30000));
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_FALSE(director->converterInstalled());
  EXPECT_TRUE(workFilesGone());
}

// A render thread that cannot draw makes the export fail, reported to the
// host: no movie, no finished notice, every flag set.
TEST_F(MovieExportTest, AFailedRenderThreadIsAnErrorNotAMovie) {
  host->director_ = nullptr;
  auto encoder = startEncoder();
  ASSERT_TRUE(test::waitUntil([&] { return host->failures == 1 && allFinished(*encoder); }, 60000));
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(host->failure.value("result").toBool());
  EXPECT_FALSE(host->failure.value("desc").toString().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_TRUE(workFilesGone());
}

// A soundtrack that cannot be written ends the export as a failure that
// reaches the host, with every flag set: no progress window waits for ever.
TEST_F(MovieExportTest, AFailedSoundtrackIsReportedAndEndsTheExport) {
  // A folder where the soundtrack's partial file would go: it cannot be made.
  const QString blocker = EncoderController::strTempM4AAudioFullPath() + ".part";
  ASSERT_TRUE(QDir().mkpath(blocker));
  auto encoder = startEncoder();
  const bool ended = test::waitUntil([&] { return host->failures == 1 && allFinished(*encoder); }, 60000);
  QDir(blocker).removeRecursively();
  ASSERT_TRUE(ended);
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(director->converterInstalled());
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_FALSE(host->failure.value("desc").toString().isEmpty());
  EXPECT_TRUE(workFilesGone());
}

// The movie's soundtrack is read back through a helper: one that crashes
// part-way ends the export with words naming the file, as any failure ends it.
TEST_F(MovieExportTest, ASoundtrackReaderStoppedPartWayEndsTheExportNamingTheFile) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.executable = test::faultingDecodeHelper();
  config.extraEnvironment << QStringLiteral("TESSALY_DECODE_HELPER_FAULT=stream-crash:_temp_audio.m4a");
  IsolatedDecoding isolated(config);
  auto encoder = startEncoder();
  ASSERT_TRUE(test::waitUntil([&] { return host->failures == 1 && allFinished(*encoder); }, 60000));
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(QFileInfo::exists(output));
  const QString desc = host->failure.value("desc").toString();
  EXPECT_TRUE(desc.contains(QFileInfo(EncoderController::strTempM4AAudioFullPath()).fileName()) &&
              desc.contains("could not be read"))
      << qPrintable(desc);
  EXPECT_TRUE(workFilesGone());
}

// A cancel while the soundtrack's helper stalls mid-read (its watchdog far
// beyond the test's time) ends the export at once: the read is ended, not
// waited for, nothing is told as a failure, and the work files go.
TEST_F(MovieExportTest, ACancelWhileTheSoundtrackReaderStallsEndsTheExportAtOnce) {
  const QString soundtrack = EncoderController::strTempM4AAudioFullPath();
  test::makeGate(soundtrack);
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.bounds.seconds = 3600;
  config.executable = test::faultingDecodeHelper();
  config.extraEnvironment << QStringLiteral("TESSALY_DECODE_HELPER_FAULT=stream-stall:_temp_audio.m4a");
  IsolatedDecoding isolated(config);
  auto encoder = startEncoder();
  // Opens once the soundtrack's helper waits on the gate, at its third block.
  int writer = -1;
  ASSERT_TRUE(test::waitUntil([&] {
    writer = ::open(QFile::encodeName(soundtrack + ".gate").constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0;
  }, 120000));
  const pid_t stalled = test::helperSeenWaitingOn(soundtrack);
  EXPECT_NE(stalled, 0);
  encoder->setBCancelRequest(true);
  EXPECT_TRUE(test::waitUntil([&] { return allFinished(*encoder) && encoder->waitUntilThreadsEnd(std::chrono::milliseconds(0)); }, test::kHangGuardMs))
      << "the cancel waited on the stalled reader";
  EXPECT_EQ(test::processStat(stalled).state, 0) << "ended and reaped";
  EXPECT_EQ(host->failures, 0) << "a cancel is no failure";
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_TRUE(workFilesGone());
  ::close(writer);
  QFile::remove(soundtrack + ".gate");
}

TEST_F(MovieExportTest, ProtectedSongsAreRefusedByName) {
  auto bundle = SlideshowProject::createNewBundleProject("Protected");
  ASSERT_TRUE(bundle);
  SlideshowProject::retainProject(bundle);
  bundle->musicArray().clear();
  for (const char* name : {"A.m4p", "B.M4P", "C.m4p", "D.mp3"}) {
    auto song = std::make_shared<MusicItem>();
    song->addEntriesFromDictionary({{model::kMusicFilePath, QString("/music/") + name},
                                    {model::kMusicPureFileName, QString(name)},
                                    {model::kMusicTitle, QString(name).left(1)}});
    bundle->musicArray().append(song);
  }
  EncoderController encoder;
  ASSERT_TRUE(encoder.doesExistProtectedMusicFileInProject());
  const QString desc = encoder.dictEncodeResult().value("desc").toString();
  EXPECT_TRUE(desc.endsWith(": A, B, C")) << desc.toStdString();
  EXPECT_FALSE(encoder.dictEncodeResult().value("result").toBool());
}

// The frame pipe's format at every export size: whole frames of width x
// height x 4 bytes, rows top first, blue first; frames 1 to N-1 only; the
// DVD route removes its pipe at the end.
TEST_F(MovieExportTest, FramePipeCarriesTopDownBGRAFramesAtEverySize) {
  const QSize sizes[] = {{640, 360}, {960, 540}, {1280, 720}, {1920, 1080}};
  for (const QSize& size : sizes) {
    SlideshowProject::setSizeVideoOutput(size);
    auto show = std::make_shared<test::SolidColourDirector>(std::vector<QColor>{kBlue, kRed}, 4);
    host->director_ = show;
    const QString fifo = test::freshDir(QString("pipe%1").arg(size.width())) + "/fifo";
    ASSERT_TRUE(createNamedPipe(fifo));
    PipeReader reader;
    ASSERT_EQ(reader.open(fifo), PipeResult::Ok);
    // The render thread's context needs the GUI thread, which spins below.
    std::atomic<bool> done{false};
    std::thread render([&] {
      host->dvdMPEGIIReadRGBAThreadProc(RenderThreadArgs{fifo, nullptr, {}});
      done = true;
    });
    std::vector<std::vector<unsigned char>> received;
    std::thread consumer([&] {
      std::vector<unsigned char> frame(std::size_t(size.width()) * size.height() * 4);
      while (reader.readFully(frame.data(), frame.size(), {}) == PipeResult::Ok) received.push_back(frame);
    });
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }, 60000));
    render.join();
    consumer.join();
    int frames = 0;
    for (const auto& frame : received) {
      const QColor c = show->colourOfFrame(quint64(++frames));
      // The white corner first, then the slide's colour, blue green red alpha.
      EXPECT_EQ(frame[0], 255);
      EXPECT_EQ(frame[3], 255);
      const std::size_t mid = (std::size_t(size.height() / 2) * size.width() + size.width() / 2) * 4;
      EXPECT_NEAR(frame[mid + 0], c.blue(), 1) << size.width();
      EXPECT_NEAR(frame[mid + 1], c.green(), 1);
      EXPECT_NEAR(frame[mid + 2], c.red(), 1);
      const std::size_t lastRowStart = std::size_t(size.height() - 1) * size.width() * 4;
      EXPECT_NEAR(frame[lastRowStart], c.blue(), 1);  // the bottom-left is the slide
    }
    EXPECT_EQ(frames, 3) << size.width();
    EXPECT_FALSE(QFileInfo::exists(fifo));
  }
}

TEST(ExportProgress, TheProgressObserverScalesByItsStep) {
  auto host = std::make_shared<test::TestHost>();
  ObserverGuard guard = initByOpenGLConvert_Catg(host);
  NotificationCenter::defaultCenter().post(
      encode::kNotifyEncodeMpegiiProgress, {},
      {{"progress", 0.5f}, {"baseinfo", QVariantMap{{"start", 0.1f}, {"step", 0.9f}}}});
  ASSERT_TRUE(test::waitUntil([&] { return host->progressReports == 1; }));
  EXPECT_NEAR(host->lastProgress, 0.55f, 1e-6);
  EXPECT_TRUE(host->lastInfo.endsWith("55.00%")) << host->lastInfo.toStdString();
  EXPECT_TRUE(host->lastInfo.startsWith("Encoding slideshow to video now, please waiting...\n\n"));
}
