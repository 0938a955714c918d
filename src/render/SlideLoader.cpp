#include "render/SlideLoader.h"

#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"
#include "model/VideoSlideItem.h"
#include "platform/ReadingStopScope.h"
#include "platform/gl/GLContext.h"
#include "platform/image/TexturePixels.h"
#include "render/GLHeaders.h"
#include "render/TextureObject.h"
#include "render/TextureUploadGate.h"

#include <algorithm>

#include <pthread.h>

namespace tessaly {

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(100);

// The finished picture (caption, theme filter and decoration) and the text
// picture of a photo slide. The textures belong to the entry, not to the
// slide, so a slide shown again while its next lap loads keeps its own.
// A clip slide gets its still picture (taken from the clip when it was
// added), which the preview shows until the clip's first picture is decoded.
// Composition slides draw their own pictures and load nothing here.
void loadSlidePictures(SlideCacheEntry& entry) {
  const SlideItem& slide = *entry.slide;
  // A preview's picture is made as large as the slide shows it at its
  // largest zoom, not larger: the software renderer samples every texel.
  const int maxSide = entry.pictureBound > 0 ? std::min(SlideLoader::kFullPictureSide, entry.pictureBound) : SlideLoader::kFullPictureSide;
  if (slide.itemType() == SlideItem::kItemTypeVideo && !slide.fileName().isEmpty()) {
    TexturePixels still = TexturePixels::fromFile(slide.fileName());
    if (still.isEmpty()) return;
    if (still.width > maxSide || still.height > maxSide)
      still = TexturePixels::fromImage(still.toImage(), maxSide, maxSide);
    entry.picture = std::make_shared<TextureObject>();
    entry.picture->LoadTexturePixels(still);
    return;
  }
  if (slide.itemType() != SlideItem::kItemTypePhoto) return;
  entry.picture = std::make_shared<TextureObject>();
  entry.picture->LoadTexturePixels(SlidePicture::picturePixels(slide, maxSide));
  if (!slide.textImageFileName().isEmpty()) {
    entry.caption = std::make_shared<TextureObject>();
    entry.caption->LoadTexturePixels(SlidePicture::textPixels(slide));
  }
}

// A clip slide in the preview: its decoder is started, and the slide can be
// shown once the first picture is there. An export decodes each picture
// where it draws it.
bool clipShowable(SlideItem& slide, const std::function<void()>& wake) {
  auto* clip = dynamic_cast<VideoSlideItem*>(&slide);
  if (!clip) return true;
  const auto project = SlideshowProject::mainProject();
  if (project && project->EncodingSlideshow()) return true;
  return clip->preparePreviewPictures(wake);
}

// The clip's preview decoder and its pictures go; a later play starts it
// again.
void releaseClip(SlideItem& slide) {
  if (auto* clip = dynamic_cast<VideoSlideItem*>(&slide)) clip->releasePreviewPictures();
}

}  // namespace

SlideLoader::SlideLoader()
    : load_(loadSlidePictures),
      ready_([](const SlideItem& slide) { return slide.iSItemReady(); }),
      showable_(clipShowable),
      release_(releaseClip) {}

SlideLoader::~SlideLoader() {
  stop();
  join();
}

void SlideLoader::setLoadFunction(LoadFunction load) { load_ = std::move(load); }
void SlideLoader::setReadyFunction(ReadyFunction ready) { ready_ = std::move(ready); }
void SlideLoader::setShowableFunction(ShowableFunction showable) { showable_ = std::move(showable); }
void SlideLoader::setReleaseFunction(ReleaseFunction release) { release_ = std::move(release); }
void SlideLoader::setReadyTimeout(std::chrono::milliseconds timeout) { readyTimeout_ = timeout; }

void SlideLoader::start(const QList<SlideItemPtr>& slides, qint64 startIndex, bool loop,
                        std::unique_ptr<GLContext> context, std::vector<int> pictureBounds) {
  stop();
  join();
  std::lock_guard lock(mutex_);
  cache_.clear();  // the ended loader emptied it; entries a consumer dropped meanwhile are gone too
  slides_ = slides;
  loop_ = loop;
  pictureBounds_ = std::move(pictureBounds);
  if (slides_.isEmpty()) return;
  front_ = startIndex < 0 || startIndex >= slides_.size() ? 0 : startIndex;
  stopped_ = false;
  releasePrepared_ = false;
  running_ = true;
  reading_ = std::stop_source();
  thread_ = std::thread([this, ctx = std::move(context), reading = reading_.get_token()]() mutable {
    run(std::move(ctx), std::move(reading));
  });
}

void SlideLoader::stop(Prepared prepared) {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (prepared == Prepared::Release) releasePrepared_ = true;
    // The picture being decoded is no longer wanted.
    reading_.request_stop();
  }
  changed_.notify_all();
}

void SlideLoader::join() {
  if (thread_.joinable()) thread_.join();
}

bool SlideLoader::isStopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

std::optional<qint64> SlideLoader::successor(qint64 index) const {
  if (index < 0) return loop_ ? std::optional<qint64>(0) : std::nullopt;
  return index + 1 < slides_.size() ? index + 1 : -1;
}

std::optional<qint64> SlideLoader::expectedNext() const {
  if (cache_.empty()) return front_;
  return successor(cache_.back().index);
}

int SlideLoader::cachedSlides() const {
  int count = 0;
  for (const SlideCacheEntry& entry : cache_)
    if (!entry.isEndMark()) ++count;
  return count;
}

void SlideLoader::alignTo(qint64 index, std::vector<SlideCacheEntry>& dropped) {
  front_ = index;
  auto it = cache_.begin();
  while (it != cache_.end() && it->index != index) ++it;
  // Not cached at all: the show jumped; everything cached belongs elsewhere.
  const auto end = it == cache_.end() ? cache_.end() : it;
  for (auto drop = cache_.begin(); drop != end; ++drop) dropped.push_back(std::move(*drop));
  cache_.erase(cache_.begin(), end);
}

SlideLoader::Taken SlideLoader::take(qint64 index, bool wantNext, Wait wait, const CancelFunction& cancelled) {
  Taken taken;
  // Textures of dropped entries are released outside the lock.
  std::vector<SlideCacheEntry> dropped;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (index < 0 || index >= slides_.size()) break;
    alignTo(index, dropped);
    if (!cache_.empty() && cache_.front().index == index && (!wantNext || cache_.size() >= 2)) {
      taken.status = TakeStatus::Ready;
      taken.current = std::move(cache_.front());
      cache_.pop_front();
      if (wantNext) taken.next = cache_.front();
      front_ = cache_.empty() ? successor(index).value_or(-1) : cache_.front().index;
      break;
    }
    changed_.notify_all();  // the loader may have to start again from here
    if (stopped_ || !running_) break;
    if (wait == Wait::No) {
      taken.status = TakeStatus::NotReady;
      break;
    }
    if (cancelled) {
      lock.unlock();
      const bool cancel = cancelled();
      lock.lock();
      if (cancel) break;
    }
    changed_.wait_for(lock, kPollStep);
  }
  lock.unlock();
  changed_.notify_all();
  dropped.clear();
  return taken;
}

std::vector<qint64> SlideLoader::cachedIndices() const {
  std::lock_guard lock(mutex_);
  std::vector<qint64> indices;
  for (const SlideCacheEntry& entry : cache_) indices.push_back(entry.index);
  return indices;
}

std::function<void()> SlideLoader::wakeFunction() const {
  return [weak = std::weak_ptr<Sync>(sync_)] {
    const std::shared_ptr<Sync> sync = weak.lock();
    if (!sync) return;
    {
      std::lock_guard lock(sync->mutex);
      ++sync->wakes;
    }
    sync->changed.notify_all();
  };
}

SlideLoader::Readiness SlideLoader::waitUntil(const SlideCacheEntry& entry, const std::function<bool()>& ready,
                                              Asking asking) {
  const auto deadline = std::chrono::steady_clock::now() + readyTimeout_;
  for (;;) {
    quint64 seen = 0;
    {
      // Noted before asking: a wake between the answer and the wait below
      // is not missed.
      std::lock_guard lock(mutex_);
      seen = sync_->wakes;
    }
    if (ready()) return Readiness::Ready;
    std::unique_lock lock(mutex_);
    // Stopped, or the show jumped elsewhere: this slide is not wanted now.
    const auto unwanted = [&] { return stopped_ || expectedNext() != entry.index; };
    if (unwanted()) return Readiness::Abandoned;
    if (std::chrono::steady_clock::now() >= deadline) return Readiness::TimedOut;
    if (asking == Asking::Woken)
      changed_.wait_until(lock, deadline, [&] { return unwanted() || sync_->wakes != seen; });
    else
      changed_.wait_for(lock, kPollStep);
  }
}

void SlideLoader::run(std::unique_ptr<GLContext> context, std::stop_token reading) {
  pthread_setname_np(pthread_self(), "slide-load");
  const ReadingStopScope scope(std::move(reading));
  TextureUploadGate::setStopCheckForThisThread([this] { return isStopped(); });
  const bool current = context && context->makeCurrent();
  std::vector<SlideItemPtr> prepared;  // the slides showable_ was asked about
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    const std::optional<qint64> next = expectedNext();
    if (!next) {  // the end mark of a show that does not loop is cached
      changed_.wait(lock);
      continue;
    }
    if (*next < 0) {
      cache_.push_back({});
      changed_.notify_all();
      continue;
    }
    if (cachedSlides() >= kCacheSlides) {
      changed_.wait(lock);
      continue;
    }
    SlideCacheEntry entry;
    entry.index = *next;
    entry.slide = slides_.at(*next);
    entry.pictureBound = static_cast<size_t>(*next) < pictureBounds_.size() ? std::max(0, pictureBounds_[static_cast<size_t>(*next)]) : 0;
    lock.unlock();
    const Readiness readiness =
        entry.slide ? waitUntil(entry, [&] { return !ready_ || ready_(*entry.slide); }, Asking::Polled)
                    : Readiness::TimedOut;
    bool go = readiness != Readiness::Abandoned;
    // A slide whose files never came is entered without pictures.
    if (readiness == Readiness::Ready && load_) {
      load_(entry);
      // Textures made here are drawn by other contexts: finish them first.
      if (current) glFinish();
    }
    if (readiness == Readiness::Ready && showable_) {
      if (std::find(prepared.begin(), prepared.end(), entry.slide) == prepared.end()) prepared.push_back(entry.slide);
      const std::function<void()> wake = wakeFunction();
      go = waitUntil(entry, [&] { return showable_(*entry.slide, wake); }, Asking::Woken) != Readiness::Abandoned;
    }
    lock.lock();
    // The consumer may have moved the sequence meanwhile; then this entry is
    // not the one to append and is dropped.
    if (go && !stopped_ && expectedNext() == entry.index) {
      cache_.push_back(std::move(entry));
      changed_.notify_all();
    } else {
      lock.unlock();
      entry = {};
      lock.lock();
    }
  }
  // The loader's context is current here, so the waiting pictures are
  // released where they can be deleted; a consumer keeps what it took.
  std::deque<SlideCacheEntry> left;
  left.swap(cache_);
  running_ = false;
  const bool release = releasePrepared_;
  lock.unlock();
  changed_.notify_all();
  left.clear();
  if (release && release_)
    for (const SlideItemPtr& slide : prepared) release_(*slide);
  if (context) {
    context->doneCurrent();
    context.reset();
  }
}

}  // namespace tessaly
