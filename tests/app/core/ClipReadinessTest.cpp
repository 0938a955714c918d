// A clip slide in the played preview: the show holds at the clip while its
// decoder has no picture, and goes on as soon as the decoder reports its
// first one (the decoder wakes the slide loader; nothing times out here).

#include "ShellTestSupport.h"
#include "TestGate.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "model/VideoSlideItem.h"
#include "platform/media/ClipFrameQueue.h"
#include "render/NSGLView.h"
#include "render/SlideshowDirector.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

namespace tessaly {
namespace {

using test::PromptRecorder;

// Holds every clip decoder before it opens its clip (and before each
// picture) until released.
class DecoderGate {
 public:
  DecoderGate() {
    ClipFrameQueue::setDecodeObserverForTesting([this] { gate_.pass(); });
  }
  ~DecoderGate() {
    release();
    ClipFrameQueue::setDecodeObserverForTesting({});
  }
  bool reached() const { return gate_.reached(); }
  void release() { gate_.open(); }

 private:
  test::Gate gate_{true};
};

TEST(ClipReadiness, PlaybackHoldsAtAClipUntilItsDecoderHasThePictureThenGoesOn) {
  PromptRecorder prompts;
  // A stored show: a clip slide and two photo slides.
  QString path;
  {
    auto stored = test::openFreshProject("Clip");
    const QString clip = stored->strProjectVideoFileDirectory() + "/clip.mp4";
    test::writeClip(clip);
    auto slide = std::make_shared<VideoSlideItem>();
    slide->setStrVideoFilePath(clip);
    stored->slideshowArray().push_back(slide);
    const QString contents = stored->strMacProjectBundleContentsPath();
    for (int i = 0; i < 2; ++i) {
      auto photo = std::make_shared<SlideItem>();
      photo->setFileName(test::writePhoto(QString("%1/pic%2.jpg").arg(contents).arg(i), {320, 180}));
      photo->setStrThumbFileName(test::writePhoto(QString("%1/th%2.jpg").arg(contents).arg(i), {80, 70}));
      photo->setBackgroudImageFileName(test::writePhoto(QString("%1/bk%2.jpg").arg(contents).arg(i), {160, 90}));
      stored->slideshowArray().push_back(photo);
    }
    stored->setBIsDirty(true);
    SlideshowProject::waitForPendingSaves();
    path = stored->strMacProjectBundleFullPath();
    test::openFreshProject("Before");
  }

  AppDelegate delegate(AppDelegate::Window::None);
  SlideshowMainObject* controller = delegate.mainObject();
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
  struct EndFirst {
    AppDelegate& delegate;
    ~EndFirst() { delegate.applicationWillTerminate(); }
  } endFirst{delegate};
  QSignalSpy opened(&delegate, &AppDelegate::projectOpened);
  delegate.openProject(path);
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
  ASSERT_EQ(SlideshowProject::currentProject()->slideshowArray().size(), 3);

  std::shared_ptr<SlideshowDirector> director = controller->directorObject();
  director->setSlideReadyTimeout(std::chrono::hours(1));
  DecoderGate decoder;
  controller->setNCurrentSlideshowItemIndex(0);
  controller->play();
  ASSERT_TRUE(controller->m_bPlaying());
  const quint64 start = director->nCurrentFrame();
  // The loader started the clip's decoder and waits for its first picture;
  // the show holds at the clip meanwhile, however many display ticks pass.
  ASSERT_TRUE(test::waitUntil([&] { return decoder.reached(); }, 30000));
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_EQ(director->nCurrentFrame(), start);

  decoder.release();
  EXPECT_TRUE(test::waitUntil([&] { return director->nCurrentFrame() > start + 2; }, 30000))
      << "the show went on once the clip's first picture was there";
  controller->stop();
  EXPECT_TRUE(prompts.alerts.isEmpty()) << prompts.alerts.join("\n").toStdString();
}

}  // namespace
}  // namespace tessaly
