// The export road of the main window controller: refusals, the share
// choices, a real movie export at 640x360 ending with the copy in the
// output folder, a cancel with nothing running, and a quit while a movie
// is being written.

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/OutputMovieCopy.h"
#include "app/SlideshowMainObject.h"
#include "encode/EncoderController.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/gl/GLContext.h"
#include "render/RenderHooks.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"
#include "views/ViewsConstants.h"

#include "../../platform/gl/GLDriverPin.h"
#include "PromptRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <atomic>

namespace tessaly {
namespace {

using namespace app;

class ExportRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = SlideshowProject::createNewBundleProject("Trip");
    ASSERT_TRUE(project_);
    project_->setStrProjectTitle("Trip");
    SlideshowProject::retainProject(project_);
    controller_ = SlideshowMainObject::create();
  }
  void TearDown() override {
    controller_.reset();
    SlideshowProject::waitForPendingSaves();
    SlideshowProject::retainProject(nullptr);
  }

  void addSlides(int count, float seconds) {
    for (int i = 0; i < count; ++i) {
      QImage photo(320, 180, QImage::Format_RGB32);
      photo.fill(QColor::fromHsv(i * 90 % 360, 220, 220));
      const QString name = QString("qmr_road%1.jpg").arg(i);
      ASSERT_TRUE(photo.save(project_->strMacProjectBundleContentsPath() + "/" + name));
      auto slide = std::make_shared<SlideItem>();
      slide->setFileName(name);
      slide->setFSecPhotoDuration(seconds);
      slide->setFSecTransitionDuration(seconds / 2);
      project_->slideshowArray().push_back(slide);
    }
  }

  // The director an export draws with, in a context of the share group.
  void makeDirector() {
    main_ = GLContext::create();
    ASSERT_TRUE(main_ && main_->makeCurrent());
    ASSERT_TRUE(loadSharedShaderPrograms());
    installSlidePictureHooks();
    director_ = SlideshowDirector::create(main_.get());
    main_->doneCurrent();
  }
  void releaseDirector() {
    ASSERT_TRUE(main_->makeCurrent());
    director_.reset();
    releaseSharedShaderPrograms();
    main_->doneCurrent();
    test::pinGLDriver();
  }

  test::PromptRecorder prompts_;
  std::unique_ptr<GLContext> main_;
  std::shared_ptr<SlideshowDirector> director_;
  SlideshowProjectPtr project_;
  std::shared_ptr<SlideshowMainObject> controller_;
};

TEST_F(ExportRoadTest, FewerThanThreeSlidesRefuse) {
  addSlides(2, 1.0f);
  project_->setBPlayLoop(true);
  EXPECT_FALSE(controller_->startEncodingMovieFile());
  ASSERT_EQ(prompts_.alerts.size(), 1u);
  EXPECT_EQ(prompts_.alerts[0].title, "Please add at least 3 photos to get started!");
  EXPECT_EQ(prompts_.alerts[0].message, "ERROR");
  EXPECT_FALSE(controller_->encoderController());
  EXPECT_TRUE(project_->bPlayLoop());
  EXPECT_FALSE(project_->EncodingSlideshow());
}

TEST_F(ExportRoadTest, ShareChoicesOutsideTheFourChangeNothing) {
  project_->shareOptionsDict().insert(model::kShareServiceName, "YouTube");
  for (int choice : {4, -1}) {
    NotificationCenter::defaultCenter().post(views::kNotifyShareOptionButtonClick, choice);
    EXPECT_EQ(project_->strShareServceType(), "YouTube") << choice;
  }
  NotificationCenter::defaultCenter().post(views::kNotifyShareOptionButtonClick, 2);
  EXPECT_EQ(project_->strShareServceType(), "Facebook");

  // The movie choice goes straight to the movie settings (closed here).
  int signIns = 0;
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard guard(center, center.addObserver(views::kNotifyUploadSigninSuccess,
                                                 [&](const Notification&) { ++signIns; }));
  QTimer::singleShot(100, [] {
    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
  });
  center.post(views::kNotifyShareOptionButtonClick, 0);
  EXPECT_EQ(project_->strShareServceType(), "PhotoLibrary");
  EXPECT_EQ(signIns, 1);
}

TEST_F(ExportRoadTest, CancelWithNothingRunningDoesNothingElse) {
  project_->setBPlayLoop(true);
  NotificationCenter::defaultCenter().post(views::kNotifyCancelEncodingVideo);
  // Nothing runs, so nothing is waited for: what the cancel hands to the
  // main thread has run once its queue is drained.
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_FALSE(controller_->encoderController());
  EXPECT_TRUE(project_->bPlayLoop());
  EXPECT_TRUE(prompts_.alerts.empty());
}

TEST_F(ExportRoadTest, FailedExportIsShownAndPutsTheShowBack) {
  addSlides(3, 1.0f);
  project_->setBIsDirty(true);
  // As a running export leaves things: looping off, the encoding flag set.
  SlideshowProject::setBRepeatPlayFlagBak(true);
  project_->setBPlayLoop(false);
  project_->setEncodingSlideshow(true);
  controller_->setEncoderController(std::make_shared<EncoderController>());

  controller_->movieEncoderDidFail({{"result", false}, {"desc", "No space left on the disk."}});
  ASSERT_EQ(prompts_.alerts.size(), 1u);
  EXPECT_EQ(prompts_.alerts[0].title, "No space left on the disk.");
  EXPECT_EQ(prompts_.alerts[0].message, "") << "no bare line under the export's own words";
  EXPECT_TRUE(prompts_.confirms.empty());  // never reported as a success
  EXPECT_FALSE(controller_->encoderController());
  EXPECT_TRUE(project_->bPlayLoop());
  EXPECT_FALSE(project_->EncodingSlideshow());
  // Nothing the user made is gone.
  SlideshowProject::waitForPendingSaves();
  auto stored = SlideshowProject::loadBundleProject(project_->strMacProjectBundleFullPath());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->slideshowArray().size(), 3);
  for (const SlideItemPtr& slide : project_->slideshowArray()) EXPECT_TRUE(QFileInfo::exists(slide->fileName()));

  // A failure without words of its own: the generic title, with "ERROR".
  controller_->movieEncoderDidFail({{"result", false}});
  ASSERT_EQ(prompts_.alerts.size(), 2u);
  EXPECT_EQ(prompts_.alerts[1].title, "The movie could not be created.");
  EXPECT_EQ(prompts_.alerts[1].message, "ERROR");
}

TEST_F(ExportRoadTest, MovieIsExportedAndCopiedBesideAnEarlierOne) {
  if (!EncoderController::deviceSupportsVideoEncoding()) GTEST_SKIP() << "no H.264 encoder";
  addSlides(3, 0.4f);
  project_->themeManger()->setCurrentThemeID(2);
  project_->setBPlayLoop(true);
  project_->shareOptionsDict().insert(model::kShareServiceName, "PhotoLibrary");
  project_->shareOptionsDict().insert(views::kShareVideoSize, 0);
  // An earlier export's cancel must not stop this one.
  project_->setBExportProgressCancelButtonClicked(true);
  const QString output = test::freshDir("movies");
  SlideshowProject::setStrOutputVideoPath(output);
  SlideshowProject::setStrVideoOutputFormat("MP4");
  {
    QFile earlier(output + "/Trip.mp4");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier movie");
  }

  makeDirector();
  ASSERT_TRUE(director_);
  controller_->setDirector(director_);

  ASSERT_TRUE(controller_->startEncodingMovieFile()) << (prompts_.alerts.empty() ? "" : prompts_.alerts[0].title.toStdString());
  EXPECT_FALSE(project_->bPlayLoop());  // no looping while exporting
  EXPECT_FALSE(controller_->startEncodingMovieFile());  // a second start is ignored
  ASSERT_TRUE(test::waitUntil([&] { return !prompts_.confirms.empty() || !prompts_.alerts.empty(); }, 120000));
  ASSERT_TRUE(prompts_.alerts.empty()) << prompts_.alerts[0].title.toStdString() << " " << prompts_.alerts[0].message.toStdString();
  EXPECT_EQ(prompts_.confirms[0].title, "Congratulations! Movie file has been created successfully!");

  const QString copy = output + "/Trip-1.mp4";
  ASSERT_TRUE(QFileInfo::exists(copy));
  QFile earlier(output + "/Trip.mp4");
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "an earlier movie");
  EXPECT_EQ(SlideshowProject::sizeVideoOutput(), QSizeF(640, 360));
  EXPECT_EQ(SlideshowProject::ulEncodeVideoBitrate(), 3800000u);
  EXPECT_TRUE(project_->bPlayLoop());
  EXPECT_FALSE(project_->EncodingSlideshow());
  EXPECT_FALSE(controller_->encoderController());

  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                          "-of", "json", copy});
  ASSERT_TRUE(probe.waitForFinished(tessaly::test::hangGuardMs(600000)));
  const QJsonObject stream =
      QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray().at(0).toObject();
  EXPECT_EQ(stream.value("width").toInt(), 640);
  EXPECT_EQ(stream.value("height").toInt(), 360);

  controller_->setDirector(nullptr);
  releaseDirector();
}

// A cancel from the progress window while a movie is being written: the
// export ends once its last thread has, and only then lets go of the
// encoder; no movie is left and the show is as it was.
TEST_F(ExportRoadTest, ACancelEndsTheExportOnceItsThreadsHaveEnded) {
  if (!EncoderController::deviceSupportsVideoEncoding()) GTEST_SKIP() << "no H.264 encoder";
  addSlides(3, 4.0f);
  project_->setBPlayLoop(true);
  project_->shareOptionsDict().insert(model::kShareServiceName, "PhotoLibrary");
  project_->shareOptionsDict().insert(views::kShareVideoSize, 0);
  const QString output = test::freshDir("cancel-movies");
  SlideshowProject::setStrOutputVideoPath(output);
  SlideshowProject::setStrVideoOutputFormat("MP4");
  makeDirector();
  ASSERT_TRUE(director_);
  controller_->setDirector(director_);
  // The project's movie of an earlier export at this size stays until a new
  // one is complete: a cancelled export leaves it as it was.
  SlideshowProject::setSizeVideoOutput(QSizeF(640, 360));
  const QString earlier = project_->strEncodingVideoFilePath(QSizeF(640, 360));
  {
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the earlier movie");
  }
  ASSERT_TRUE(controller_->startEncodingMovieFile());
  ASSERT_EQ(project_->strEncodingVideoFilePath(SlideshowProject::sizeVideoOutput()), earlier);
  const auto encoder = controller_->encoderController();
  ASSERT_TRUE(encoder);
  ASSERT_TRUE(test::waitUntil([&] { return encoder->framesWritten() > 10; }, 120000));
  {
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the earlier movie") << "the export began by removing the earlier movie";
  }
  // As the progress window's Cancel does.
  project_->setBExportProgressCancelButtonClicked(true);
  NotificationCenter::defaultCenter().post(views::kNotifyCancelEncodingVideo);
  ASSERT_TRUE(test::waitUntil([&] { return !controller_->encoderController(); }, 120000));
  // The last thread may still be handing out its end report; its work is done.
  EXPECT_TRUE(encoder->waitUntilThreadsEnd(std::chrono::seconds(60)));
  EXPECT_TRUE(encoder->bVideoReadThreadFinished() && encoder->bVideoWriteThreadFinished() &&
              encoder->bAudioThreadFinished());
  EXPECT_TRUE(QDir(output).entryList(QDir::Files).isEmpty());
  QFile kept(earlier);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "the earlier movie");
  EXPECT_TRUE(QDir(QFileInfo(earlier).path()).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(project_->bPlayLoop());
  EXPECT_FALSE(project_->EncodingSlideshow());
  EXPECT_TRUE(prompts_.alerts.empty());
  controller_->setDirector(nullptr);
  EXPECT_EQ(director_.use_count(), 1);
  releaseDirector();
}

// A quit while a movie is being written cancels it, and its threads end
// before the quit goes on: none of them holds the director any more.
TEST_F(ExportRoadTest, AQuitDuringAnExportEndsItsThreadsFirst) {
  if (!EncoderController::deviceSupportsVideoEncoding()) GTEST_SKIP() << "no H.264 encoder";
  controller_.reset();  // the delegate makes its own
  addSlides(3, 4.0f);
  project_->shareOptionsDict().insert(model::kShareServiceName, "PhotoLibrary");
  project_->shareOptionsDict().insert(views::kShareVideoSize, 0);
  const QString output = test::freshDir("quit-movies");
  SlideshowProject::setStrOutputVideoPath(output);
  SlideshowProject::setStrVideoOutputFormat("MP4");

  makeDirector();
  ASSERT_TRUE(director_);
  {
    AppDelegate delegate(AppDelegate::Window::None);
    SlideshowMainObject* controller = delegate.mainObject();
    controller->setDirector(director_);
    ASSERT_TRUE(controller->startEncodingMovieFile());
    const auto encoder = controller->encoderController();
    ASSERT_TRUE(encoder);
    ASSERT_TRUE(test::waitUntil([&] { return encoder->framesWritten() > 10; }, 120000));
    delegate.applicationWillTerminate();
    // The quit waits for them up to its deadline (5 s), which a loaded
    // machine can pass; then it says so, and they end soon after.
    const bool left = delegate.threadsLeftAtQuit();
    EXPECT_TRUE(encoder->waitUntilThreadsEnd(left ? test::hangGuard(std::chrono::minutes(1)) : std::chrono::milliseconds(0)))
        << (left ? "the threads the quit left running never ended" : "the quit said every thread had ended");
    EXPECT_EQ(director_.use_count(), 1);
    EXPECT_TRUE(QDir(output).entryList(QDir::Files).isEmpty()) << "the quit came before the movie's end";
    EXPECT_FALSE(project_->EncodingSlideshow());
  }
  releaseDirector();
}

// A quit while the finished movie is being copied to the output folder
// stops the copy between two blocks: no partial copy is left there, the
// movie stays in the project, and the copy's worker has ended when the
// quit's wait returns.
TEST_F(ExportRoadTest, AQuitDuringTheMovieCopyStopsItAndLeavesNoPartialCopy) {
  project_->shareOptionsDict().insert(model::kShareServiceName, "PhotoLibrary");
  const QString output = test::freshDir("copy-quit-movies");
  SlideshowProject::setStrOutputVideoPath(output);
  SlideshowProject::setStrVideoOutputFormat("MP4");
  SlideshowProject::setSizeVideoOutput(QSizeF(640, 360));
  const QString movie = project_->strEncodingVideoFilePath(QSizeF(640, 360));
  {
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'm');
    for (int i = 0; i < 8; ++i) file.write(block);
  }
  std::atomic<bool> held{false};
  bool quit = false;
  bool quitEnded = false;
  // After its first block the copy waits until the quit has told it to stop.
  setMovieCopyBlockObserverForTesting([&] {
    if (held.exchange(true)) return;
    Dispatch::asyncMain([&] {
      quitEnded = controller_->endRunningExportAtQuit(std::chrono::steady_clock::now() +
                                                      test::hangGuard(std::chrono::minutes(1)));
      quit = true;
    });
    test::waitUntil([&] { return controller_->roadWorkersStopping(); }, 60000);
  });
  controller_->copyEncodedMovieFileForExport();
  const bool ended = test::waitUntil([&] { return quit; }, 60000);
  setMovieCopyBlockObserverForTesting({});
  ASSERT_TRUE(ended);
  EXPECT_TRUE(held);
  EXPECT_TRUE(quitEnded) << "the quit's wait ended with the copy's worker";
  EXPECT_EQ(controller_->roadWorkers().running(), 0);
  EXPECT_TRUE(QDir(output).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_EQ(QFileInfo(movie).size(), 8 << 20);
  test::drainMainQueue();
  EXPECT_TRUE(prompts_.alerts.empty());
  EXPECT_TRUE(prompts_.confirms.empty());
}

}  // namespace
}  // namespace tessaly
