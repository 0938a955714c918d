#include "render/SlideshowDirector.h"

#include "model/SlideshowProject.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/FrameConverterTarget.h"
#include "render/GLHeaders.h"
#include "render/RenderConstants.h"
#include "render/RenderGlobals.h"
#include "render/SlideLoader.h"
#include "render/SlideshowImageObject.h"
#include "render/StageBackground.h"
#include "render/TextureUploadGate.h"
#include "render/TransitionFrameBuffers.h"
#include "render/transitions/SlideshowTransition.h"
#include "render/transitions/TransitionManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace tessaly {

namespace {

double monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

quint64 frameRate() {
  const quint64 rate = SlideshowProject::ulFrameRate();
  return rate > 0 ? rate : 30;
}

std::int64_t frameTicks(quint64 frame) {
  return static_cast<std::int64_t>(static_cast<double>(frame) * 600.0 / static_cast<double>(frameRate()));
}

// A context for GL work on a thread that has none (a list set up from the
// GUI thread outside any drawing): the main context, for the length of the
// scope.
class AnyContextScope {
 public:
  explicit AnyContextScope(GLContext* main) {
    if (main && !GLContext::isAnyCurrent()) scope_ = std::make_unique<GLContextScope>(*main);
  }

 private:
  // Held by pointer: GCC 12 misreads an optional holding a reference member
  // as maybe-uninitialised in optimised builds.
  std::unique_ptr<GLContextScope> scope_;
};

}  // namespace

std::shared_ptr<SlideshowDirector> SlideshowDirector::create(GLContext* mainContext) {
  std::shared_ptr<SlideshowDirector> director(new SlideshowDirector(mainContext));
  director->initDirector();
  return director;
}

SlideshowDirector::SlideshowDirector(GLContext* mainContext)
    : slide1_(std::make_unique<SlideshowImageObject>()),
      slide2_(std::make_unique<SlideshowImageObject>()),
      backgroundRender_(std::make_unique<StageBackground>()),
      transitionMgr_(std::make_unique<TransitionManager>()),
      transitionFrameBuffers_(std::make_unique<TransitionFrameBuffers>()),
      loader_(std::make_unique<SlideLoader>()),
      clock_(monotonicSeconds) {
  mainContext_.store(mainContext);
  slide1_->setBackgrondRender(backgroundRender_.get());
  slide2_->setBackgrondRender(backgroundRender_.get());
  // The slide objects draw the play's own copy of the show.
  slide1_->setShow(&show_);
  slide2_->setShow(&show_);
}

SlideshowDirector::~SlideshowDirector() {
  loader_->stop();
  backgroundRender_->stop();
  loader_->join();
  // The slides outlive the director: their pictures go with it, while a
  // context of the share group is (normally) current.
  for (SlideshowImageObject* object : {slide1_.get(), slide2_.get()}) {
    if (SlideItemPtr slide = object->slideItemData()) {
      slide->releaseTextureObj();
      slide->releaseStringTextureObj();
    }
  }
}

void SlideshowDirector::initDirector() {
  auto project = SlideshowProject::currentProject();
  nShowFrame_ = project ? project->nPhotoDurationFrameCount() : 0;
  nTransitionFrame_ = project ? project->nTransitionDurationFrameCount() : 0;
  nCurrentFrame_.store(0);
  nPreviousSlide_.store(-1);
  // The random transition of a slide without one is picked on the drawing
  // thread, where handing it out may touch GL state.
  slideTransitionObj_ = nullptr;
  directorStatus_.store(0);
  slide1_->initSlideshowParam();
  slide2_->initSlideshowParam();
  if (project) project->setDirector(shared_from_this());
  std::lock_guard lock(pacingMutex_);
  pacing_.reset();
}

// ---- Set-up ------------------------------------------------------------------------------

void SlideshowDirector::setSlideshowArray(const QList<SlideItemPtr>& slides) {
  auto project = SlideshowProject::currentProject();
  const quint64 total = project ? project->totalFrameCountFromArray(slides) : 0;
  currentFrameTicks_.store(0);
  setUp(slides, 0, total, 0);
}

void SlideshowDirector::setSlideshowArrayFromFrame(const QList<SlideItemPtr>& slides, quint64 frame) {
  auto project = SlideshowProject::currentProject();
  const quint64 total = project ? project->totalFrameCount() : 0;
  const quint64 fadeIn = project ? project->nFrameSlideshowFadeIn() : 0;
  const qint64 start = static_cast<qint64>(slideshowPositionAt(frame, slides, fadeIn).nSlideIndex);
  currentFrameTicks_.store(frameTicks(frame));
  setUp(slides, frame, total, start);
}

void SlideshowDirector::setSlideshowArrayFromIndex(const QList<SlideItemPtr>& slides, int index) {
  if (index <= 0) {
    setSlideshowArray(slides);
    return;
  }
  auto project = SlideshowProject::currentProject();
  const quint64 total = project ? project->totalFrameCount() : 0;
  quint64 frame = project ? project->nFrameSlideshowFadeIn() : 0;
  for (int i = 0; i < index && i < slides.size(); ++i)
    if (slides[i]) frame += slides[i]->nPhotoDuration() + slides[i]->nTransitionDuration();
  setUp(slides, frame, total, index);
}

void SlideshowDirector::setUp(const QList<SlideItemPtr>& slides, quint64 startFrame, quint64 totalFrames,
                              qint64 startIndex) {
  // A play still running is ended here, so a setter never waits on a loader
  // that nobody stopped.
  loader_->stop();
  backgroundRender_->stop();
  loader_->join();
  // Every run (a play, an export of any route) starts here, and reads its
  // clips afresh: a clip slide's reader, decoding worker and how its last
  // reading ended (a helper stopped from outside ends only the run it
  // stopped) go before the loader is started again.
  for (const SlideItemPtr& slide : slides)
    if (slide) slide->resetVideoItem();

  GLContext* main = mainContext_.load();
  auto project = SlideshowProject::currentProject();
  // The play's copy of what it draws is taken here, on the thread that
  // edits the slides (or while nothing edits them).
  ShowSnapshot show = ShowSnapshot::of(project.get(), slides);
  // Every loader's context is made before the lock: making one needs the
  // GUI thread, which may be about to try the lock for a preview frame, and
  // no lock is held across a wait for the GUI thread.
  std::unique_ptr<GLContext> loaderContext = main ? GLContext::create(main) : nullptr;
  StageBackground::LoaderContexts backgroundContexts =
      backgroundRender_->loaderContextsFor(show.themeBackground, slides.size(), main);
  // A preview's pictures no larger than the preview shows them at each
  // slide's largest zoom.
  std::vector<int> pictureBounds;
  const int previewBound = Dispatch::isMainThread() && !exporting() ? previewPictureBound_.load() : 0;
  if (previewBound > 0) {
    pictureBounds.reserve(show.drawings.size());
    for (const SlideDrawing& drawing : show.drawings) {
      const double zoom = std::max({1.0, drawing.zoomStart, drawing.zoomEnd});
      pictureBounds.push_back(static_cast<int>(std::min<double>(SlideLoader::kFullPictureSide, std::ceil(previewBound * zoom))));
    }
  }

  std::lock_guard lock(drawMutex_);
  AnyContextScope glScope(main);

  // The slides the old play left in the slide objects give their pictures back.
  for (SlideshowImageObject* object : {slide1_.get(), slide2_.get()}) {
    if (SlideItemPtr old = object->slideItemData()) {
      old->releaseTextureObj();
      old->releaseStringTextureObj();
    }
    object->setSlideItemData(nullptr);
  }

  show_ = std::move(show);
  ++playSerial_;
  initDirector();
  nCurrentFrame_.store(startFrame);
  nFrameStartFrom_ = startFrame;
  nTotalFrames_.store(totalFrames);
  startMusicPosted_ = false;
  {
    std::lock_guard counts(countsMutex_);
    frameCounts_ = show_.frameCounts;
    fadeIn_ = show_.fadeIn;
  }
  if (startIndex < 0 || startIndex >= slides.size()) startIndex = 0;

  backgroundRender_->setMainContext(main);
  backgroundRender_->setOwnPicture(show_.themeBackground);
  backgroundRender_->setSlideshowDuration(nShowFrame_ + nTransitionFrame_);
  backgroundRender_->SetProjectSlideshowArray(slides, static_cast<int>(startIndex), std::move(backgroundContexts));
  backgroundRender_->setTotalFrame(totalFrames);
  transitionMgr_->setDefaultTransitionFrames(show_.transitionFrames);
  slide1_->initSlideshowParam();
  slide2_->initSlideshowParam();

  const bool loop = project && project->bPlayLoop();
  loader_->start(slides, startIndex, loop, std::move(loaderContext), std::move(pictureBounds));
  directorStatus_.store(1);
}

// ---- Play ----------------------------------------------------------------------------------

bool SlideshowDirector::exporting() const {
  if (hasConverter_.load()) return true;
  auto project = SlideshowProject::currentProject();
  return project && project->EncodingSlideshow();
}

bool SlideshowDirector::playOneFrame() {
  const bool exportMode = exporting();
  std::unique_lock lock(drawMutex_, std::defer_lock);
  if (exportMode) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return holdPreviewFrame();  // a set-up is in progress on another thread
  }
  // While a loader makes a texture a preview frame is held instead of
  // waiting for the driver's lock.
  TextureUploadGate::Hold turn;
  if (!exportMode) {
    turn = TextureUploadGate::forFrame();
    if (!turn.owns_lock()) return holdPreviewFrame();
  }
  auto project = SlideshowProject::currentProject();
  if (show_.slides.isEmpty()) {
    directorStatus_.store(0);
    return false;
  }

  quint64 frame = nCurrentFrame_.load();
  if (frame >= nTotalFrames_.load()) {
    // The project's players belong to the GUI thread: a frame drawn on
    // another thread (the preview's drawing thread) has them stopped or
    // rewound there, and rewinds this director itself.
    const bool onMain = Dispatch::isMainThread();
    if (!project || !project->bPlayLoop()) {
      // A show played to its end ends on its last slide.
      const bool ended = !exportMode && directorStatus_.load() != 0;
      const int endedOn = static_cast<int>(show_.slides.size() - 1);
      if (project) {
        if (onMain) {
          if (auto mixer = project->audioMixer()) mixer->StopPlayingMixedAudio();
        } else {
          Dispatch::asyncMain([project] {
            if (auto mixer = project->audioMixer()) mixer->StopPlayingMixedAudio();
          });
        }
      }
      directorStatus_.store(0);
      const quint64 serial = playSerial_.load();
      lock.unlock();
      if (turn.owns_lock()) turn.unlock();
      if (ended) postShowEnded(endedOn, serial);
      return false;
    }
    // Rewinds the audio, the clips and this director; the slide loader has
    // already gone round to the first slide.
    if (onMain) {
      project->resetPlayerToBegin();
    } else {
      Dispatch::asyncMain([project] { project->rewindPlayers(); });
      resetDirector();
    }
    nCurrentFrame_.store(0);
    frame = 0;
    nPreviousSlide_.store(-1);
  }

  if (frameHook_) frameHook_(frame);
  // Everything below reads the play's copy of the show, never the slides.
  const SlideshowPosition pos = slideshowPositionAt(frame, show_.frameCounts, show_.fadeIn);
  currentFrameTicks_.store(frameTicks(frame));

  const qint64 index = static_cast<qint64>(pos.nSlideIndex);
  if (index != nPreviousSlide_.load()) {
    const bool loop = project && project->bPlayLoop();
    const bool wantNext = loop || index + 1 < show_.slides.size();
    SlideLoader::CancelFunction cancelled;
    if (project) cancelled = [project] { return project->bExportProgressCancelButtonClicked(); };
    SlideLoader::Taken taken =
        loader_->take(index, wantNext, exportMode ? SlideLoader::Wait::UntilReady : SlideLoader::Wait::No, cancelled);
    if (taken.status == SlideLoader::TakeStatus::NotReady) return holdPreviewFrame();
    const bool ready = taken.status == SlideLoader::TakeStatus::Ready;
    nPreviousSlide_.store(index);
    const SlideItemPtr old1 = slide1_->slideItemData(), old2 = slide2_->slideItemData();
    handOver(*slide1_, ready ? &taken.current : nullptr);
    if (wantNext) handOver(*slide2_, ready && taken.next ? &*taken.next : nullptr);
    // Slides no longer shown give their pictures back at once.
    for (const SlideItemPtr& old : {old1, old2}) {
      if (old && old != slide1_->slideItemData() && old != slide2_->slideItemData()) {
        old->releaseTextureObj();
        old->releaseStringTextureObj();
      }
    }
    if (slide1_->slideItemData() && static_cast<size_t>(index) < show_.drawings.size()) {
      const SlideDrawing& drawing = show_.drawings[static_cast<size_t>(index)];
      slideTransitionObj_ = transitionMgr_->getTransitionByInfo(drawing.transitionInfo);
      if (slideTransitionObj_) slideTransitionObj_->setNTotalTransitionFrame(static_cast<int>(drawing.transitionFrames));
    }
  }

  // A clip on screen whose reader is being replaced holds the preview, as a
  // slide not yet loaded does: the show resumes where it was once its
  // pictures are back, rather than running on (and, late, jumping ahead)
  // past the rest of the clip and the slides after it.
  if (!exportMode) {
    const bool transition = !pos.bInFadeIn && !pos.bInPhoto;
    for (SlideshowImageObject* object : {slide1_.get(), transition ? slide2_.get() : nullptr})
      if (SlideItemPtr slide = object ? object->slideItemData() : nullptr; slide && slide->holdsPreview())
        return holdPreviewFrame();
  }

  const bool postStartMusic =
      !startMusicPosted_ && frame == nFrameStartFrom_ && !(project && project->EncodingSlideshow());
  if (postStartMusic) startMusicPosted_ = true;

  drawFrame(pos, frame);
  nCurrentFrame_.store(frame + 1);
  const quint64 startFrom = nFrameStartFrom_;
  lock.unlock();
  if (turn.owns_lock()) turn.unlock();

  // Observers run after the lock is released: they may stop or restart the play.
  if (postStartMusic) {
    const QVariant object = QVariant::fromValue<qulonglong>(startFrom);
    if (Dispatch::isMainThread())
      NotificationCenter::defaultCenter().post(render::kNotifyStartMusic, object);
    else
      NotificationCenter::defaultCenter().postOnMainThread(render::kNotifyStartMusic, object);
  }
  return true;
}

void SlideshowDirector::postShowEnded(int slide, quint64 serial) {
  const QVariantMap info{{render::kPlayingItemIndex, slide}, {render::kPlaySerial, static_cast<qulonglong>(serial)}};
  if (Dispatch::isMainThread())
    NotificationCenter::defaultCenter().post(render::kNotifyShowEnded, {}, info);
  else
    NotificationCenter::defaultCenter().postOnMainThread(render::kNotifyShowEnded, {}, info);
}

bool SlideshowDirector::holdPreviewFrame() {
  // The time held is not caught up afterwards (the pacing starts again at
  // the next tick), or a slow loader would have the counter run past the
  // slide it waits for.
  std::lock_guard lock(pacingMutex_);
  pacing_.reset();
  return true;
}

void SlideshowDirector::handOver(SlideshowImageObject& target, const SlideCacheEntry* entry) {
  const SlideItemPtr slide = entry && !entry->isEndMark() ? entry->slide : nullptr;
  if (slide) {
    slide->setTextureObj(entry->picture);
    slide->setTextTextureObj(entry->caption);
  }
  target.setSlideItemData(slide);
  target.initSlideshowParam();
}

void SlideshowDirector::drawFrame(const SlideshowPosition& pos, quint64 frame) {
  const quint64 slideFrames = pos.nPhotoFrames + pos.nTransitionFrames;
  // An export waits for the background loader; the preview (drawn on the
  // view's drawing thread, which the GUI thread may be waiting for) never
  // does: it draws black until the pictures are there.
  backgroundRender_->setWaitsForPictures(exporting());
  backgroundRender_->setShowPosition(static_cast<qint64>(pos.nSlideIndex),
                                     static_cast<qint64>(pos.nFrameFromSlideStart), static_cast<qint64>(slideFrames));
  // A photo or fade-in frame is flat: an export's target is bound for it
  // without the depth buffer.
  if (pos.bInFadeIn || pos.bInPhoto) {
    if (std::shared_ptr<FrameConverterTarget> converter = rgbConverterObject())
      converter->switchOffScreenFBOForFlatFrame();
  }
  if (pos.bInFadeIn) {
    const quint64 fadeIn = show_.fadeIn;
    const float alpha = fadeIn > 0 ? static_cast<float>(static_cast<double>(frame) / static_cast<double>(fadeIn)) : 1.0f;
    slide1_->playSlideshowWithAlpha(frame, 0, alpha);
    return;
  }
  if (pos.bInPhoto) {
    slide1_->playSlideshow(pos.nSlideFrame, 0, true, true);
    return;
  }
  if (!slideTransitionObj_) {
    slideTransitionObj_ = transitionMgr_->getRandomTransition();
    if (!slideTransitionObj_) return;
  }
  TransitionFrameBuffers::Output output;
  if (std::shared_ptr<FrameConverterTarget> converter = rgbConverterObject()) {
    // Made on first use; bound again (and cleared) only as the output.
    if (!converter->fboOffScreen()) converter->switchOffScreenFBO();
    if (FrameBufferObject* fbo = converter->fboOffScreen()) {
      output.width = fbo->texWidth();
      output.height = fbo->texHeight();
    }
    output.bind = [converter] { converter->switchOffScreenFBO(); };
    output.bindFlat = [converter] { converter->switchOffScreenFBOForFlatFrame(); };
  } else {
    auto project = SlideshowProject::currentProject();
    const int x = project ? project->nXOpenGLView() : 0;
    const int y = project ? project->nYOpenGLView() : 0;
    output.width = project ? project->nWidthOpenGLView() : 1280;
    output.height = project ? project->nHeightOpenGLView() : 720;
    const std::uint32_t framebuffer = previewFramebuffer_.load();
    output.bind = [framebuffer, x, y, w = output.width, h = output.height] {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glViewport(x, y, w, h);
    };
  }
  transitionFrameBuffers_->drawTransitionFrame(*slideTransitionObj_, *slide1_, pos.nSlideFrame, *slide2_,
                                               pos.nPosInTransition, backgroundRender_.get(), output);
}

// ---- Stop, pacing, reset --------------------------------------------------------------------

void SlideshowDirector::stopLoaders() {
  loader_->stop();
  loader_->join();
  backgroundRender_->stopAndWait();
}

void SlideshowDirector::stop() {
  // The slide of the frame last drawn (the counter names the next one).
  const quint64 next = nCurrentFrame_.load();
  qint64 playing = 0;
  {
    std::lock_guard lock(countsMutex_);
    const quint64 shown = next > 0 ? next - 1 : 0;
    playing = static_cast<qint64>(slideshowPositionAt(shown, frameCounts_, fadeIn_).nSlideIndex);
  }
  directorStatus_.store(0);
  NotificationCenter::defaultCenter().post(render::kNotifyPlaySlideIndexChanged, {},
                                           {{render::kPlayingItemIndex, static_cast<int>(playing)}});
  backgroundRender_->stop();
  // The clips the loader started decoding ahead stop with the show.
  loader_->stop(SlideLoader::Prepared::Release);
  nCurrentFrame_.store(0);
}

bool SlideshowDirector::DropOrPaddingFrame() {
  // An export owns the counter: the preview must not move it.
  if (hasConverter_.load()) return true;
  std::lock_guard lock(pacingMutex_);
  quint64 frame = nCurrentFrame_.load();
  const quint64 before = frame;
  const bool skip = pacing_.dropOrPadding(clock_(), frame, frameRate());
  if (frame != before) nCurrentFrame_.store(frame);
  return skip;
}

SlideshowPosition SlideshowDirector::CS_GetSlideIndexFromCurrentFrame(quint64 frame, const QList<SlideItemPtr>& slides) {
  auto project = SlideshowProject::currentProject();
  return slideshowPositionAt(frame, slides, project ? project->nFrameSlideshowFadeIn() : 0);
}

void SlideshowDirector::resetDirector() {
  {
    std::lock_guard lock(pacingMutex_);
    pacing_.reset();
  }
  nCurrentFrame_.store(0);
  currentFrameTicks_.store(0);
}

void SlideshowDirector::setPreviewSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  previewPictureBound_.store(std::max(width, height));
  // While an export draws, the frame buffers are its own, made in its
  // context (frame buffer objects are not shared between contexts): a
  // window resized meanwhile leaves them; the preview's first transition
  // after the export makes its own.
  if (exporting()) return;
  std::unique_lock lock(drawMutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;  // a frame is being drawn elsewhere: made at the first transition then
  transitionFrameBuffers_->prepare(width, height);
}

void SlideshowDirector::setFrameHookForTesting(std::function<void(quint64)> hook) { frameHook_ = std::move(hook); }

void SlideshowDirector::setSlideReadyTimeout(std::chrono::milliseconds timeout) { loader_->setReadyTimeout(timeout); }

void SlideshowDirector::setClock(std::function<double()> clock) {
  std::lock_guard lock(pacingMutex_);
  clock_ = clock ? std::move(clock) : std::function<double()>(monotonicSeconds);
}

void SlideshowDirector::SlideshowThemeChanged(const QVariantMap& theme) { backgroundRender_->setTheme(theme); }

void SlideshowDirector::initForNewProject() {
  backgroundRender_->initForNewProject();
  if (auto project = SlideshowProject::currentProject()) project->setDirector(shared_from_this());
}

void SlideshowDirector::willBacktoProjectManagerView() {
  backgroundRender_->willBacktoProjectManagerView();
  std::lock_guard lock(drawMutex_);
  show_.slides.clear();
}

void SlideshowDirector::setAsTextLayer() {
  slide1_->setBTextLayer(true);
  slide2_->setBTextLayer(true);
}

// ---- Converter ---------------------------------------------------------------------------------

void SlideshowDirector::setRgbConverterObject(std::shared_ptr<FrameConverterTarget> converter) {
  if (!converter) {
    // The transitions' frame buffers drawn at the export's size were made in
    // its context, which ends after this: deleted there, or the driver would
    // keep them (and their textures) in the share group for good.
    std::lock_guard lock(drawMutex_);
    transitionFrameBuffers_->releaseMadeInCurrentContext();
  }
  std::lock_guard lock(converterMutex_);
  rgbConverterObject_ = std::move(converter);
  hasConverter_.store(rgbConverterObject_ != nullptr);
}

std::shared_ptr<FrameConverterTarget> SlideshowDirector::rgbConverterObject() const {
  std::lock_guard lock(converterMutex_);
  return rgbConverterObject_;
}

}  // namespace tessaly
