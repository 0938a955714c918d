/*
 * Drives playback through a controller from an AppDelegate with no window, with an NSGLView
 * preview wired in as its outlet where a director is needed. Each test waits for the director,
 * which appears only some time after launch, then calls play, stop, playMixedAudio, openProject or
 * newProjectFile and checks the controller's flags, the director's status and frame, and the
 * alerts PromptRecorder collects. A local guard calls applicationWillTerminate on the way out, so
 * teardown also runs when an ASSERT returns early.
 */
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "encode/NSAudioMixerObject.h"
#include "model/ModelConstants.h"
#include "platform/media/AudioOutput.h"
#include "render/NSGLView.h"
#include "render/OpenGLRenderObject.h"
#include "render/SlideshowDirector.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

namespace tessaly {
namespace {

using test::PromptRecorder;

TEST(Playback, PlayStopFlagsAndTheSlideWherePlaybackStopped) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Play");
  const QString folder = test::freshDir("play");
  AppDelegate delegate(AppDelegate::Window::None);
  SlideshowMainObject* controller = delegate.mainObject();
  // The preview alone: it makes the director and hands it over.
  NSGLView preview;
  preview.setSlideshowMainObj(controller);
  SlideshowMainObject::Outlets outlets;
  outlets.opengGLView = &preview;
  controller->setOutlets(outlets);
  delegate.awakeFromNib();
  preview.resize(480, 270);
  preview.show();
  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(test::waitUntil([&] { return controller->directorObject() != nullptr; }, test::kHangGuardMs));
  std::shared_ptr<SlideshowDirector> director = controller->directorObject();
  // The controller lets go of the director before the view goes.
  struct EndFirst {
    AppDelegate& delegate;
    // Declared after the preview, so this destructor runs before the preview's, since locals are
    // destroyed in reverse order.
    ~EndFirst() { delegate.applicationWillTerminate(); }
  } endFirst{delegate};

  auto importPhotos = [&](int count) {
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
      urls << QUrl::fromLocalFile(test::writePhoto(QString("%1/%2-%3.jpg").arg(folder).arg(count).arg(i), {320, 180}));
    controller->importPhotos(urls, true);
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 30000));
  };

  // Two slides are refused: Play raises the no-photos alert and stays stopped; the third import
  // below lets it play.
  importPhotos(2);
  controller->play();
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_TRUE(prompts.alerts.first().startsWith(model::kTextNoPhotos));
  EXPECT_FALSE(controller->m_bPlaying());
  // As this test uses it, status 0 is stopped and 1 is playing.
  EXPECT_EQ(director->directorStatus(), 0);

  importPhotos(1);
  controller->play();
  EXPECT_TRUE(controller->m_bPlaying());
  EXPECT_EQ(director->directorStatus(), 1);
  EXPECT_TRUE(controller->isTimelineIndicatorShown());
  // Stopped while frames are being drawn.
  const quint64 started = director->nCurrentFrame();
  // Waiting for three more frames makes the next press stop a show that is really drawing, not one
  // that has not started.
  ASSERT_TRUE(test::waitUntil([&] { return director->nCurrentFrame() >= started + 3; }, 30000));

  controller->play();  // the button is a toggle
  EXPECT_FALSE(controller->m_bPlaying());
  EXPECT_EQ(director->directorStatus(), 0);
  EXPECT_FALSE(controller->isTimelineIndicatorShown());
  // Stop on a preview already stopped changes nothing, and a second Stop in a row changes nothing
  // either.
  controller->stop();
  controller->stop();
  EXPECT_FALSE(controller->m_bPlaying());

  // A show that does not loop stops by itself; Stop then leaves the
  // preview stopped, so one press of Play plays again.
  controller->play();
  // Setting status 0 directly stands for the director reaching the end of a show that does not
  // loop, with the controller not yet told.
  director->setDirectorStatus(0);
  controller->stop();
  EXPECT_FALSE(controller->m_bPlaying());
  controller->play();
  EXPECT_TRUE(controller->m_bPlaying());
  EXPECT_EQ(controller->stillSlide(), nullptr) << "the director's frames, no still";

  // Stopping selects the slide on screen, and the preview shows its still.
  const quint64 slide2 = project->nFrameSlideshowFadeIn() + 2 * static_cast<quint64>(project->nPhotoDurationFrameCount() +
                                                                                   project->nTransitionDurationFrameCount());
  // Slide 2 starts after the fade-in and two spans of photo plus transition: with fade-in F, photo
  // P and transition T it begins at F + 2(P + T), and 10 frames more falls inside that slide.
  director->setNCurrentFrame(slide2 + 10);
  controller->stop();
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 2);
  EXPECT_EQ(director->directorStatus(), 0);
  // The still is made asynchronously, so the test polls until it belongs to slide 2 and is
  // finished.
  EXPECT_TRUE(test::waitUntil([&] {
    return controller->stillSlide() == project->slideshowArray().at(2) && controller->stillIsFinished();
  }));

  // So does the Play button's second press, whatever slide the play began at.
  controller->setNCurrentSlideshowItemIndex(0);
  // Play begins from slide 0, but the second press takes the slide from the director's frame, not
  // from where play began.
  controller->play();
  ASSERT_TRUE(controller->m_bPlaying());
  director->setNCurrentFrame(slide2 + 10);
  controller->play();
  EXPECT_FALSE(controller->m_bPlaying());
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 2);
}

// "Play Mixed Audio" with nowhere for the sound to go: the mix stops and
// the person is told why, once.
TEST(Playback, PlayMixedAudioWithoutASoundDeviceSaysSoOnce) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Mixed");
  AudioOutput::setNoDeviceForTesting(true);
  struct RestoreDevice {
    // Resets the process-wide switch even when an ASSERT leaves the test early, so later tests see
    // a device again.
    ~RestoreDevice() { AudioOutput::setNoDeviceForTesting(false); }
  } restoreDevice;
  AppDelegate delegate(AppDelegate::Window::None);
  SlideshowMainObject* controller = delegate.mainObject();
  delegate.awakeFromNib();
  delegate.applicationDidFinishLaunching();
  struct EndFirst {
    AppDelegate& delegate;
    ~EndFirst() { delegate.applicationWillTerminate(); }
  } endFirst{delegate};

  controller->playMixedAudio();
  ASSERT_TRUE(test::waitUntil([&] { return !prompts.alerts.isEmpty(); }, test::kHangGuardMs));
  // Draining the main queue lets any second alert already queued arrive before the count is
  // checked.
  ASSERT_TRUE(test::drainMainQueue());
  ASSERT_EQ(prompts.alerts.size(), 1);
  EXPECT_TRUE(prompts.alerts.first().startsWith("No sound output could be opened|No sound output device"))
      << prompts.alerts.first().toStdString();
  const auto mixer = std::dynamic_pointer_cast<NSAudioMixerObject>(project->audioMixer());
  // The cast yields null unless the project's mixer is an NSAudioMixerObject.
  ASSERT_TRUE(mixer);
  EXPECT_FALSE(mixer->isPlaying());
}

TEST(Playback, AProjectOpenedOrMadeTakesThePreviewsGeometry) {
  PromptRecorder prompts;
  test::openFreshProject("Shaped");
  QString otherPath;
  {
    // Only the path outlives this block; the handle is dropped before the delegate opens the
    // project.
    auto other = SlideshowProject::createNewBundleProject("Other");
    ASSERT_TRUE(other);
    otherPath = other->strMacProjectBundleFullPath();
  }
  AppDelegate delegate(AppDelegate::Window::None);
  SlideshowMainObject* controller = delegate.mainObject();
  NSGLView preview;
  preview.setSlideshowMainObj(controller);
  SlideshowMainObject::Outlets outlets;
  outlets.opengGLView = &preview;
  controller->setOutlets(outlets);
  delegate.awakeFromNib();
  preview.resize(480, 300);  // not 16:9: the picture is letterboxed
  preview.show();
  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(test::waitUntil([&] { return controller->directorObject() != nullptr; }, test::kHangGuardMs));
  struct EndFirst {
    AppDelegate& delegate;
    ~EndFirst() { delegate.applicationWillTerminate(); }
  } endFirst{delegate};

  const qreal scale = preview.devicePixelRatioF();
  // The viewport is in physical pixels: logical size times the device pixel ratio, so 480x300 at
  // ratio 2 gives 960x600.
  const quint32 w = static_cast<quint32>(preview.width() * scale), h = static_cast<quint32>(preview.height() * scale);
  const PreviewViewport fit = fitPreviewViewport(w, h);
  const QRect expected(fit.x, fit.y, fit.width, fit.height);
  const auto geometry = [] {
    auto project = SlideshowProject::currentProject();
    return QRect(project->nXOpenGLView(), project->nYOpenGLView(), project->nWidthOpenGLView(),
                 project->nHeightOpenGLView());
  };
  // Proves the expected rectangle differs from a 1280x720 default, so a project that kept the
  // default would fail the checks below.
  ASSERT_NE(expected, QRect(0, 0, 1280, 720));

  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  delegate.openProject(otherPath);
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
  EXPECT_EQ(SlideshowProject::currentProject()->strMacProjectBundleFullPath(), otherPath);
  EXPECT_EQ(geometry(), expected) << "opened";
  // The screen width the project takes is the preview's physical width, not the viewport's.
  EXPECT_EQ(SlideshowProject::currentProject()->nScreenWidth(), static_cast<int>(w));

  auto saved = AppDelegate::projectPropertiesPrompt();
  // The static prompt is swapped for one that answers at once without showing a dialog, then put
  // back at once after the call.
  AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
    return std::optional<AppDelegate::NewProjectChoice>({"Made", false});
  };
  delegate.newProjectFile();
  AppDelegate::projectPropertiesPrompt() = saved;
  // New goes on once the default song's length is known (measured off the
  // window's thread at start-up).
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 2; }));
  EXPECT_TRUE(SlideshowProject::currentProject()->strMacProjectBundleFullPath().contains("Made"));
  EXPECT_EQ(geometry(), expected) << "made";
}

}  // namespace
}  // namespace tessaly
