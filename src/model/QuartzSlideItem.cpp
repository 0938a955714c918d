/*
 * Implements the composition slide. A process-wide renderer maker is installed through
 * setQuartzRendererMaker, and openComposition copies it out under its own mutex whenever a slide
 * opens its composition. openComposition snapshots the slide's paths, sizes the slide from the
 * probed movie or the fixed composition size, and adjusts durations. It then makes the renderer
 * without holding any lock and stores it under the slide's mutex. stop and myQuartzBufferRender
 * hand the stored renderer out as a shared pointer, so a caller's copy keeps it alive if the slot
 * is replaced.
 */
#include "model/QuartzSlideItem.h"

#include "model/ModelConstants.h"
#include "model/MovieProbe.h"

namespace tessaly {

using namespace model;

TESSALY_REGISTER_CODING(QuartzSlideItem, kClassQuartzSlideItem);

namespace {
constexpr int kCompositionWidth = 1280;
constexpr int kCompositionHeight = 720;

// Guards maker(): setQuartzRendererMaker writes it and openComposition copies it.
std::mutex g_makerMutex;
// A function-local static exists on first use, whatever order static objects are initialised in.
QuartzRendererMaker& maker() {
  static QuartzRendererMaker m;
  return m;
}
}  // namespace

void setQuartzRendererMaker(QuartzRendererMaker m) {
  std::lock_guard lock(g_makerMutex);
  maker() = std::move(m);
}

QuartzSlideItem::QuartzSlideItem() { setItemType(kItemTypeQuartzComposer); }

QuartzSlideItem::~QuartzSlideItem() = default;

QString QuartzSlideItem::archiveClassName() const { return kClassQuartzSlideItem; }
QStringList QuartzSlideItem::archiveClassHierarchy() const {
  return {kClassQuartzSlideItem, kClassSlideItem, "NSObject"};
}

std::shared_ptr<SlideItem> QuartzSlideItem::copy() const {
  // The base copy carries the shared fields; a composition slide adds its paths.
  auto slide = std::make_shared<QuartzSlideItem>();
  // The base getters return names joined with a Contents folder, and the setters below reduce them
  // again to the stored name.
  const auto base = SlideItem::copy();
  slide->setFileName(base->fileName());
  slide->setStrThumbFileName(base->strThumbFileName());
  slide->setBackgroudImageFileName(base->backgroudImageFileName());
  slide->setFSecPhotoDuration(fSecPhotoDuration());
  slide->setFSecTransitionDuration(fSecTransitionDuration());
  slide->setTextInfo(textInfo());
  // Only this class's own fields are read under its mutex; the base fields above went through
  // their own locking getters.
  std::lock_guard lock(mutex_);
  slide->strQuartzFilePath_ = strQuartzFilePath_;
  slide->strVideoFilePath_ = strVideoFilePath_;
  slide->bVideoItem_ = bVideoItem_;
  return slide;
}

bool QuartzSlideItem::openComposition(GLContext* context) {
  QString composition, movie;
  bool isMovie = false;
  {
    std::lock_guard lock(mutex_);
    composition = strQuartzFilePath_;
    movie = strVideoFilePath_;
    isMovie = bVideoItem_;
  }
  if (isMovie) {
    const MovieInfo info = probeMovie(movie);
    if (info.hasVideo) {
      setWidth(info.displayWidth);
      setHeight(info.displayHeight);
    }
    // Whole seconds: a 10 s movie with a 2 s transition gets 8 s of photo time, while a 1 s movie
    // gets 1 s and no transition.
    const float length = static_cast<float>(info.wholeSeconds);
    // A movie shorter than the transition would get a negative photo time:
    // it plays its whole length and the transition goes, as clip slides do.
    if (length > fSecTransitionDuration()) {
      setFSecPhotoDuration(length - fSecTransitionDuration());
    } else {
      setFSecPhotoDuration(length);
      setFSecTransitionDuration(0.0f);
    }
  } else {
    setWidth(kCompositionWidth);
    setHeight(kCompositionHeight);
  }
  // The maker is copied under its lock and called after release, so a slow make never blocks
  // setQuartzRendererMaker.
  QuartzRendererMaker make;
  {
    std::lock_guard lock(g_makerMutex);
    make = maker();
  }
  std::shared_ptr<QuartzCompositionRenderer> renderer;
  // No maker, or no positive size, means no renderer. A movie without video keeps whatever size
  // the slide had before.
  if (make && width() > 0 && height() > 0)
    renderer = make(composition, kTexture2D, static_cast<std::uint32_t>(width()),
                    static_cast<std::uint32_t>(height()), context, movie);
  if (renderer) renderer->setDuration(fSecPhotoDuration());
  // Replaces any earlier renderer; the old one is released once no other holder remains.
  std::lock_guard lock(mutex_);
  renderer_ = std::move(renderer);
  return true;
}

void QuartzSlideItem::stop() {
  // Takes a copy under the lock, so stop() runs without holding the slide's mutex.
  std::shared_ptr<QuartzCompositionRenderer> renderer = myQuartzBufferRender();
  if (renderer) renderer->stop();
}

QString QuartzSlideItem::strQuartzFilePath() const {
  std::lock_guard lock(mutex_);
  return strQuartzFilePath_;
}
void QuartzSlideItem::setStrQuartzFilePath(const QString& path) {
  std::lock_guard lock(mutex_);
  strQuartzFilePath_ = path;
}
QString QuartzSlideItem::strVideoFilePath() const {
  std::lock_guard lock(mutex_);
  return strVideoFilePath_;
}
void QuartzSlideItem::setStrVideoFilePath(const QString& path) {
  std::lock_guard lock(mutex_);
  strVideoFilePath_ = path;
}
bool QuartzSlideItem::bVideoItem() const {
  std::lock_guard lock(mutex_);
  return bVideoItem_;
}
void QuartzSlideItem::setBVideoItem(bool movie) {
  std::lock_guard lock(mutex_);
  bVideoItem_ = movie;
}
std::shared_ptr<QuartzCompositionRenderer> QuartzSlideItem::myQuartzBufferRender() const {
  std::lock_guard lock(mutex_);
  return renderer_;
}

}  // namespace tessaly
