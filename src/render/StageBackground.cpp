#include "render/StageBackground.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowThemeManager.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/ReadingStopScope.h"
#include "platform/gl/GLContext.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageFilters.h"
#include "platform/image/PictureDecodeRoute.h"
#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/ShaderPrograms.h"
#include "render/TextureObject.h"
#include "render/TextureUploadGate.h"

#include <QOpenGLContext>
#include <QPointer>

#include <chrono>

namespace tessaly {

namespace {

constexpr auto kBackgroundPollStep = std::chrono::milliseconds(100);
constexpr int kCacheSlides = 3;

const char* fixedPictureName(int id) {
  switch (id) {
    case StageBackground::kCloth:
      return "bk_cloth";
    case StageBackground::kClouds:
      return "bk_clouds";
    case StageBackground::kTable:
      return "table";
    default:
      return nullptr;
  }
}

std::function<void()>& pictureLoadHook() {
  static std::function<void()> hook;
  return hook;
}

ESMatrix backgroundMvp() { return draw::standardMvp(0.0f, 0.0f, -3.0f); }

// A square of half-size `half` at depth 0: at depth -3 a half-size of 3
// fills the target exactly.
void quadOfHalfSize(float half, float* out) {
  const float q[12] = {-half, half, 0, -half, -half, 0, half, -half, 0, half, half, 0};
  std::copy(q, q + 12, out);
}

}  // namespace

void StageBackground::setPictureLoadHookForTesting(std::function<void()> hook) { pictureLoadHook() = std::move(hook); }

StageBackground::StageBackground() : fixedContextRequest_(std::make_shared<ContextRequest>()) {}

StageBackground::~StageBackground() {
  stop();
  joinLoader();
  joinFixedLoader();
}

void StageBackground::setTheme(const QVariantMap& theme) {
  int id = theme.value(model::kThemeBackgroundID).toInt();
  if (id < kSlideBlur || id > kTable) id = kSlideBlur;
  nThemeBackgroundID_.store(id);
  // The own picture and the fixed picture are loaded again for the next
  // play (or the next frame that finds them missing).
  fixedPictureChanged_.store(true);
}

void StageBackground::initForNewProject() {
  pairReset_.store(true);
  auto project = SlideshowProject::mainProject();
  if (project && project->themeManger()) setTheme(project->themeManger()->currentThemeDict());
}

void StageBackground::setSlideshowDuration(int frames) { nTotalFrame_ = frames; }

void StageBackground::initParam() {}

void StageBackground::setOwnPicture(const QString& path) {
  std::lock_guard lock(fixedLock_);
  ownPictureSet_ = true;
  ownPicture_ = path;
}

QString StageBackground::ownPicture() const {
  {
    std::lock_guard lock(fixedLock_);
    if (ownPictureSet_) return ownPicture_;
  }
  auto project = SlideshowProject::currentProject();
  return project ? project->strThemeBackground() : QString();
}

bool StageBackground::usesSlidePictures() const { return usesSlidePictures(ownPicture()); }

bool StageBackground::usesSlidePictures(const QString& own) const {
  const int id = backgroundID();
  if (id == kBlack || fixedPictureName(id)) return false;
  return own.isEmpty();
}

bool StageBackground::fixedPictureWanted(const QString& path) const {
  if (fixedPictureChanged_.load()) return true;
  std::lock_guard lock(fixedLock_);
  return fixedPath_ != path && fixedLoadingPath_ != path;
}

StageBackground::LoaderContexts StageBackground::loaderContextsFor(const QString& ownPicture, qsizetype slideCount,
                                                                   GLContext* main) const {
  LoaderContexts contexts;
  if (!main) return contexts;
  const QString fixed = fixedPicturePath(ownPicture);
  if (!fixed.isEmpty() && fixedPictureWanted(fixed)) contexts.fixed = GLContext::create(main);
  if (usesSlidePictures(ownPicture) && slideCount > 0) contexts.slides = GLContext::create(main);
  return contexts;
}

void StageBackground::SetProjectSlideshowArray(const QList<SlideItemPtr>& slides, int startIndex) {
  SetProjectSlideshowArray(slides, startIndex, loaderContextsFor(ownPicture(), slides.size(), mainContext_));
}

void StageBackground::SetProjectSlideshowArray(const QList<SlideItemPtr>& slides, int startIndex,
                                               LoaderContexts contexts) {
  // One loader at a time: the previous one must have seen its stop and
  // ended before the cache and list are reused.
  bStopped_.store(true);
  endSlidesReading();
  joinLoader();
  pairReset_.store(true);
  slideshowArray_ = slides;
  {
    std::lock_guard lock(cacheLock_);
    textCacheArray_.clear();
  }
  bStopped_.store(false);
  const QString fixed = fixedPicturePath();
  if (!fixed.isEmpty() && mainContext_) {
    bool wanted = fixedPictureChanged_.exchange(false);
    {
      std::lock_guard lock(fixedLock_);
      wanted = wanted || (fixedPath_ != fixed && fixedLoadingPath_ != fixed);
      if (wanted) fixedPath_.clear();
      fixedFailedPath_.clear();
    }
    if (wanted && contexts.fixed) startFixedLoader(fixed, std::move(contexts.fixed));
  }
  if (usesSlidePictures() && !slideshowArray_.isEmpty() && contexts.slides) {
    if (startIndex < 0 || startIndex >= slideshowArray_.size()) startIndex = 0;
    startLoader(startIndex, std::move(contexts.slides));
  }
}

void StageBackground::startLoader(int startIndex, std::unique_ptr<GLContext> context) {
  if (!context) return;
  loaderRunning_.store(true);
  std::stop_token reading;
  {
    std::lock_guard lock(readingMutex_);
    slidesReading_ = std::stop_source();
    reading = slidesReading_.get_token();
  }
  loader_ = std::thread([this, startIndex, reading, ctx = std::move(context)]() mutable {
    const ReadingStopScope scope(reading);
    threadLoadBackgroundTexture(std::move(ctx), startIndex);
  });
}

QString StageBackground::fixedPicturePath() const { return fixedPicturePath(ownPicture()); }

QString StageBackground::fixedPicturePath(const QString& own) const {
  if (!own.isEmpty()) return own;
  if (const char* name = fixedPictureName(backgroundID()))
    return Bundle::main().pathForResource(name, "jpg", "backgrounds");
  return {};
}

std::unique_ptr<GLContext> StageBackground::takeFixedLoaderContext(bool* failed) {
  *failed = false;
  const std::shared_ptr<ContextRequest> request = fixedContextRequest_;
  std::lock_guard lock(request->mutex);
  if (request->context) return std::move(request->context);
  if (std::exchange(request->failed, false)) {
    *failed = true;
    return nullptr;
  }
  if (!request->asked && mainContext_) {
    request->asked = true;
    // The main context belongs to the view, which the GUI thread deletes:
    // the queued call finds out there whether it is still alive.
    QPointer<QOpenGLContext> shareWith(mainContext_->context());
    Dispatch::asyncMain([request, shareWith] {
      std::unique_ptr<GLContext> context = shareWith ? GLContext::createSharingWith(shareWith) : nullptr;
      std::lock_guard made(request->mutex);
      request->failed = !context;
      request->context = std::move(context);
      request->asked = false;
    });
  }
  return nullptr;
}

bool StageBackground::startFixedLoader(const QString& path, std::unique_ptr<GLContext> context) {
  // The previous load is not waited for (a large picture can take seconds):
  // a new generation stops it between its stages and has its result
  // dropped; its thread is joined once it has ended.
  std::uint64_t generation = 0;
  const std::stop_token reading = nextFixedGeneration(&generation);
  if (fixedLoader_.thread.joinable()) endingFixedLoaders_.push_back(std::move(fixedLoader_));
  joinEndedFixedLoaders(false);
  {
    std::lock_guard lock(fixedLock_);
    if (!context) {
      fixedLoadingPath_.clear();
      fixedFailedPath_ = path;
      return false;
    }
    fixedLoadingPath_ = path;
    fixedFailedPath_.clear();
  }
  auto ended = std::make_shared<std::atomic<bool>>(false);
  fixedLoader_.ended = ended;
  fixedLoader_.thread = std::thread([this, path, generation, ended, reading, ctx = std::move(context)]() mutable {
    pthread_setname_np(pthread_self(), "background-pic");
    const ReadingStopScope scope(reading);
    const auto stopped = [this, generation] { return fixedGeneration_.load() != generation; };
    TextureUploadGate::setStopCheckForThisThread(stopped);
    std::shared_ptr<TextureObject> texture;
    bool current = false;
    if (const auto& hook = pictureLoadHook()) hook();
    // Decoded without the context; a missing or undecodable file gives an
    // empty texture (drawn black), not a failure.
    TexturePixels pixels;
    if (!stopped()) pixels = TexturePixels::fromFile(path);
    if (!stopped() && (current = ctx->makeCurrent())) {
      texture = std::make_shared<TextureObject>();
      texture->LoadTexturePixels(pixels);
      // Drawn by other contexts: finished before it is handed over.
      glFinish();
    }
    std::shared_ptr<TextureObject> old;
    {
      std::lock_guard lock(fixedLock_);
      if (!stopped()) {
        if (texture) {
          old = std::move(fixedTexture_);
          fixedTexture_ = std::move(texture);
          fixedPath_ = path;
        } else {
          // No context for it: not started again for this picture by the
          // preview's frames (the next play tries again).
          fixedFailedPath_ = path;
        }
        fixedLoadingPath_.clear();
      }
    }
    fixedChanged_.notify_all();
    // Textures no longer wanted go while this context is current.
    old.reset();
    texture.reset();
    if (current) ctx->doneCurrent();
    ctx.reset();
    ended->store(true);
  });
  return true;
}

void StageBackground::joinEndedFixedLoaders(bool all) {
  for (auto it = endingFixedLoaders_.begin(); it != endingFixedLoaders_.end();) {
    if (all || it->ended->load()) {
      it->thread.join();
      it = endingFixedLoaders_.erase(it);
    } else {
      ++it;
    }
  }
}

std::stop_token StageBackground::nextFixedGeneration(std::uint64_t* generation) {
  std::lock_guard lock(readingMutex_);
  fixedReading_.request_stop();
  fixedReading_ = std::stop_source();
  *generation = fixedGeneration_.fetch_add(1) + 1;
  return fixedReading_.get_token();
}

void StageBackground::endFixedLoad() {
  {
    std::lock_guard lock(readingMutex_);
    fixedGeneration_.fetch_add(1);
    fixedReading_.request_stop();
  }
  fixedChanged_.notify_all();
}

void StageBackground::endSlidesReading() {
  std::lock_guard lock(readingMutex_);
  slidesReading_.request_stop();
}

void StageBackground::joinFixedLoader() {
  endFixedLoad();
  if (fixedLoader_.thread.joinable()) endingFixedLoaders_.push_back(std::move(fixedLoader_));
  joinEndedFixedLoaders(true);
  std::lock_guard lock(fixedLock_);
  fixedLoadingPath_.clear();
}

TextureObject* StageBackground::fixedPicture(const QString& path) {
  std::unique_lock lock(fixedLock_);
  if (fixedPath_ == path && fixedTexture_) return fixedTexture_.get();
  if (!waitsForPictures_) {
    // The preview: black until the loader has it; a load is started when
    // none runs for it (a picture chosen since the play began), replacing
    // one of another picture, unless its loader failed for this picture.
    // Its context comes from the GUI thread, asked for here and taken by a
    // later frame.
    const bool start = fixedLoadingPath_ != path && fixedFailedPath_ != path;
    lock.unlock();
    if (start && mainContext_) {
      bool failed = false;
      if (std::unique_ptr<GLContext> context = takeFixedLoaderContext(&failed)) {
        startFixedLoader(path, std::move(context));
      } else if (failed) {
        std::lock_guard failedLock(fixedLock_);
        fixedFailedPath_ = path;
      }
    }
    return nullptr;
  }
  // An export (or a drawing without loaders) waits for a load in progress,
  // else makes the texture here, on its own thread.
  while (!fixedLoadingPath_.isEmpty() && fixedLoader_.thread.joinable())
    fixedChanged_.wait_for(lock, kBackgroundPollStep);
  if (fixedPath_ == path && fixedTexture_) return fixedTexture_.get();
  auto texture = std::make_shared<TextureObject>();
  lock.unlock();
  texture->LoadImage(path);
  lock.lock();
  fixedTexture_ = std::move(texture);
  fixedPath_ = path;
  return fixedTexture_.get();
}

bool StageBackground::holdsFixedPicture() {
  const QString path = fixedPicturePath();
  if (path.isEmpty()) return false;
  std::lock_guard lock(fixedLock_);
  return fixedPath_ == path && fixedTexture_ != nullptr;
}

void StageBackground::joinLoader() {
  if (loader_.joinable()) loader_.join();
  loaderRunning_.store(false);
}

void StageBackground::stop() {
  bStopped_.store(true);
  endSlidesReading();
  cacheChanged_.notify_all();
  // The fixed picture's load ends too; the next play (or a preview frame
  // that finds it missing) starts it again.
  endFixedLoad();
  std::lock_guard lock(fixedLock_);
  fixedLoadingPath_.clear();
}

void StageBackground::stopAndWait() {
  stop();
  joinLoader();
}

void StageBackground::willBacktoProjectManagerView() {
  stop();
  joinLoader();
  slideshowArray_.clear();
}

std::shared_ptr<TextureObject> StageBackground::loadSlidePicture(const SlideItemPtr& slide) const {
  if (!slide) return nullptr;
  const QString path = slide->backgroudImageFileName();
  if (path.isEmpty()) return nullptr;
  auto texture = std::make_shared<TextureObject>();
  if (backgroundID() == kSlideBlurGrey) {
    // Read no larger than a texture is made from (as TexturePixels::fromFile
    // reads the coloured one): the texture keeps no more.
    DecodeOptions options;
    options.maxSide = 2 * image::kTextureMaxSide;
    const ImageResult decoded = PictureDecodeRoute::decodeFile(path, options);
    if (!decoded.ok()) return nullptr;
    texture->LoadCIImage(ImageFilters::grayscale(decoded.image));
  } else {
    if (slide->itemType() != SlideItem::kItemTypePhoto) return nullptr;
    if (!texture->LoadImage(path)) return nullptr;
  }
  return texture->textureID() != 0 ? texture : nullptr;
}

void StageBackground::threadLoadBackgroundTexture(std::unique_ptr<GLContext> context, int startIndex) {
  pthread_setname_np(pthread_self(), "background-load");
  TextureUploadGate::setStopCheckForThisThread([this] { return bStopped_.load(); });
  if (!context->makeCurrent()) {
    loaderRunning_.store(false);
    return;
  }
  const qsizetype count = slideshowArray_.size();
  qsizetype index = startIndex;
  while (!bStopped_.load() && count > 0) {
    std::unique_lock lock(cacheLock_);
    if (textCacheArray_.size() < static_cast<size_t>(kCacheSlides)) {
      lock.unlock();
      if (const auto& hook = pictureLoadHook()) hook();
      auto texture = loadSlidePicture(slideshowArray_.at(index));
      // Textures made here are used by the drawing context: finish them first.
      glFinish();
      lock.lock();
      textCacheArray_.push_back({index, std::move(texture)});
      if (index + 1 >= count) {
        textCacheArray_.push_back({-1, nullptr});
        index = 0;
      } else {
        ++index;
      }
      lock.unlock();
      cacheChanged_.notify_all();
    } else {
      cacheChanged_.wait_for(lock, kBackgroundPollStep);
    }
  }
  {
    // The pictures still waiting are deleted here, where their context is
    // current; the drawing side keeps only the pair it holds.
    std::lock_guard lock(cacheLock_);
    textCacheArray_.clear();
  }
  context->doneCurrent();
  context.reset();
  loaderRunning_.store(false);
  cacheChanged_.notify_all();
}

bool StageBackground::takePair(qint64 index, bool wait) {
  std::shared_ptr<TextureObject> from, to;
  bool complete = true;
  std::unique_lock lock(cacheLock_);
  for (;;) {
    // Entries of slides the show has left behind go; the entry of the slide
    // shown stays at the front until the show moves on.
    while (!textCacheArray_.empty() && textCacheArray_.front().index != index) {
      textCacheArray_.pop_front();
      cacheChanged_.notify_all();
    }
    if (textCacheArray_.size() >= 2) {
      from = textCacheArray_[0].texture;
      to = textCacheArray_[1].index < 0 ? nullptr : textCacheArray_[1].texture;
      break;
    }
    // Without a loader nothing will come: draw black rather than wait.
    if (bStopped_.load() || !loaderRunning_.load()) break;
    if (!wait) {
      // The preview: what is there now, the rest black, and again next frame.
      if (!textCacheArray_.empty()) from = textCacheArray_[0].texture;
      complete = false;
      break;
    }
    cacheChanged_.wait_for(lock, kBackgroundPollStep);
  }
  lock.unlock();
  textureNo1_ = std::move(from);
  textureNo2_ = std::move(to);
  if (complete) pairIndex_ = index;
  return complete;
}

void StageBackground::setShowPosition(qint64 slideIndex, qint64 frameFromSlideStart, qint64 slideFrames) {
  positionIndex_ = slideIndex;
  positionFrame_ = frameFromSlideStart;
  positionSlideFrames_ = slideFrames;
}

float StageBackground::blendFactorAt(qint64 frameFromSlideStart, qint64 slideFrames) {
  if (slideFrames <= 0) return 0.0f;
  const auto start = static_cast<qint64>(0.6 * static_cast<double>(slideFrames));
  if (frameFromSlideStart < start) return 0.0f;
  const double fade = 0.4 * static_cast<double>(slideFrames);
  return static_cast<float>(std::min(1.0, static_cast<double>(frameFromSlideStart - start + 1) / fade));
}

TextureObject* StageBackground::black() {
  if (!textureBlackColor_) {
    textureBlackColor_ = std::make_unique<TextureObject>();
    textureBlackColor_->LoadImage(Bundle::main().pathForResource("black", "png", "backgrounds"));
  }
  return textureBlackColor_.get();
}

void StageBackground::DrawOneFrame(bool flip) { draw(flip, false); }

void StageBackground::DrawFlatLayer(bool flip) { draw(flip, true); }

void StageBackground::setLayerState(bool flat, bool opaque) {
  if (!flat) {
    glEnable(GL_DEPTH_TEST);
    return;
  }
  glDisable(GL_DEPTH_TEST);
  if (opaque) glDisable(GL_BLEND);
}

void StageBackground::draw(bool flip, bool flat) {
  if (pairReset_.exchange(false)) {
    textureNo1_.reset();
    textureNo2_.reset();
    pairIndex_ = -2;
  }

  // 1. The project's own picture wins; 2. a fixed picture of the theme.
  const QString fixed = fixedPicturePath();
  if (!fixed.isEmpty()) {
    if (fixedPictureChanged_.exchange(false)) {
      std::lock_guard lock(fixedLock_);
      fixedPath_.clear();
      fixedFailedPath_.clear();
    }
    if (TextureObject* picture = fixedPicture(fixed)) {
      drawStatic(picture, flip, flat);
    } else {
      setLayerState(flat, false);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    return;
  }

  const int id = backgroundID();

  // 3. Black: a flat frame's bottom layer clears the target; a 3D frame's
  // target was cleared by its drawing.
  if (id == kBlack) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (flat) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }

  // 4. Each slide's own picture, cross-fading into the next one's.
  glEnable(GL_BLEND);
  setLayerState(flat, false);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  if (bStopped_.load()) return;

  if (positionIndex_ != pairIndex_) takePair(positionIndex_, waitsForPictures_);
  const qint64 slideFrames = positionSlideFrames_ > 0 ? positionSlideFrames_ : nTotalFrame_;
  const float blend = blendFactorAt(positionFrame_, slideFrames);

  TextureObject* from = textureNo1_ ? textureNo1_.get() : black();
  TextureObject* to = textureNo2_ ? textureNo2_.get() : black();
  // A mix of two opaque pictures is opaque.
  setLayerState(flat, from->opaque() && to->opaque());
  float quad[12];
  quadOfHalfSize(5.0f, quad);
  const float* coords = flip ? draw::kUprightTexCoords : draw::kMirroredTexCoords;
  if (flat && from->opaque() && to->opaque()) {
    drawFlatCrossFade(from == black() ? nullptr : from, to == black() ? nullptr : to, blend, quad, coords);
    return;
  }
  if (blend <= 0.0f) {
    // Before the cross-fade the mix is the first picture alone: sampled
    // once, not twice.
    ShaderProgramObject& program = *onetextureShader();
    program.useMe();
    draw::setMatrix(program, "mvp", backgroundMvp());
    draw::bindTexture(program, "texture", 6, from->textureID());
    draw::drawArrays(program, quad, coords);
    return;
  }
  ShaderProgramObject& program = *twotextureShader();
  program.useMe();
  draw::setMatrix(program, "mvp", backgroundMvp());
  draw::setFloat(program, "blendRato", blend);
  draw::bindTexture(program, "texture", 6, from->textureID());
  draw::bindTexture(program, "texture1", 5, to->textureID());
  draw::drawArrays(program, quad, coords, coords);
}

void StageBackground::drawFlatCrossFade(TextureObject* from, TextureObject* to, float blend, const float* quad,
                                        const float* coords) {
  // The same mix as the two-picture program, drawn as one or two
  // one-picture layers (the second at a constant opacity), which the
  // software renderer draws several times faster. The target is cleared to
  // black, so a black side (null here) is not drawn at all.
  auto layer = [&](TextureObject* texture, float opacity) {
    if (opacity >= 1.0f)
      draw::opaqueLayer();
    else
      draw::constantOpacityLayer(opacity);
    ShaderProgramObject& program = *onetextureShader();
    program.useMe();
    draw::setMatrix(program, "mvp", backgroundMvp());
    draw::bindTexture(program, "texture", 6, texture->textureID());
    draw::drawArrays(program, quad, coords);
  };
  if (blend <= 0.0f) {
    if (from) layer(from, 1.0f);
  } else if (blend >= 1.0f) {
    if (to) layer(to, 1.0f);
  } else if (from && to) {
    layer(from, 1.0f);
    layer(to, blend);
  } else if (from) {
    layer(from, 1.0f - blend);
  } else if (to) {
    layer(to, blend);
  }
  // Left as an opaque layer leaves it: blending off, the ordinary function.
  draw::ordinaryBlending();
  draw::opaqueLayer();
}

void StageBackground::DrawOneFrameStaticBackground(TextureObject* texture, bool flip) {
  drawStatic(texture, flip, false);
}

void StageBackground::drawStatic(TextureObject* texture, bool flip, bool flat) {
  setLayerState(flat, texture && texture->opaque());
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  ShaderProgramObject& program = *onetextureShader();
  program.useMe();
  draw::setMatrix(program, "mvp", backgroundMvp());
  draw::bindTexture(program, "texture", 6, texture ? texture->textureID() : 0);
  float quad[12];
  quadOfHalfSize(3.0f, quad);
  draw::drawArrays(program, quad, flip ? draw::kUprightTexCoords : draw::kMirroredTexCoords);
}

}  // namespace tessaly
