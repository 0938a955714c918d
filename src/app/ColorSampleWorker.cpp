/*
 * Recolours the newest request's picture on one worker thread and hands each sample to the
 * callback. The main thread sets a single waiting slot and its flags under the mutex and wakes the
 * thread. run() reads them under that lock, then decodes and recolours outside it, caching the
 * last decoded picture in source_.
 */
#include "app/ColorSampleWorker.h"

#include "app/StillFrames.h"
#include "model/SlideItem.h"
#include "platform/ReadingStopScope.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QFileInfo>

#include <pthread.h>

#include <algorithm>

namespace tessaly {

ColorSampleWorker::ColorSampleWorker(std::function<void(Sample)> made)
    : made_(std::move(made)), thread_([this] { run(); }) {}

ColorSampleWorker::~ColorSampleWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.reset();
  }
  wake_.notify_all();
  // A sample being made is not wanted any more: its decode is ended, not
  // waited for.
  endDecodes();
  // The join waits for any sample in progress, made_ included, before run() sees stopping_.
  thread_.join();
}

// A stop source cannot be reset: every later decode on this worker sees the stop too.
void ColorSampleWorker::endDecodes() { decodesEnd_.request_stop(); }

bool ColorSampleWorker::endUntil(std::chrono::steady_clock::time_point deadline) {
  // The stop's callbacks (ending the helper) run outside this worker's lock.
  endDecodes();
  std::unique_lock lock(mutex_);
  stopping_ = true;
  waiting_.reset();
  wake_.notify_all();
  return endedChanged_.wait_until(lock, deadline, [this] { return ended_; });
}

void ColorSampleWorker::ask(Request request) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(request);
  }
  wake_.notify_one();
}

void ColorSampleWorker::dropWaiting() {
  std::lock_guard lock(mutex_);
  waiting_.reset();
}

void ColorSampleWorker::release() {
  {
    std::lock_guard lock(mutex_);
    waiting_.reset();
    release_ = true;
  }
  wake_.notify_one();
}

int ColorSampleWorker::decodes() const {
  std::lock_guard lock(mutex_);
  return decodes_;
}

void ColorSampleWorker::run() {
  pthread_setname_np(pthread_self(), "color samples");
  const ReadingStopScope scope(decodesEnd_.get_token());
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || release_ || waiting_; });
      // A stop wins over a release and a request; a release with no request only empties the cache
      // and waits again.
      if (stopping_) {
        ended_ = true;
        endedChanged_.notify_all();
        return;
      }
      if (release_) {
        release_ = false;
        // Cleared here, not in release(), because source_ belongs to this thread alone.
        source_ = {};
        if (!waiting_) continue;
      }
      request = std::move(*waiting_);
      waiting_.reset();
    }
    Sample sample;
    sample.generation = request.generation;
    const QImage& picture = source(request);
    if (!picture.isNull()) {
      sample.picture = SlideItem::colorAdjusted(picture, request.adjustment);
      sample.frame = composeStillFrame(request.view, sample.picture);
    }
    // made_ runs without the lock held, so it may call ask() without deadlocking.
    made_(std::move(sample));
  }
}

const QImage& ColorSampleWorker::source(const Request& request) {
  const QFileInfo file(request.path);
  const qint64 size = file.exists() ? file.size() : -1;
  const qint64 changed = file.exists() ? file.lastModified().toMSecsSinceEpoch() : 0;
  if (source_.path == request.path && source_.fileSize == size && source_.changedMs == changed &&
      source_.view == request.view)
    return source_.fitted;
  // The key is stored before decoding, so an unchanged file that failed answers the same null
  // picture without being decoded again.
  source_ = {request.path, size, changed, request.view, {}};
  if (request.path.isEmpty() || size < 0) return source_.fitted;
  {
    std::lock_guard lock(mutex_);
    ++decodes_;
  }
  // Decoded at about the preview's size (a JPEG decodes much faster so),
  // then fitted: the colours are changed on the pixels shown only.
  DecodeOptions options;
  // For a 640×360 view the decode is asked for at most 640 pixels on its longer side.
  options.maxSide = std::max(request.view.width(), request.view.height());
  const ImageResult decoded = PictureDecodeRoute::decodeFile(request.path, options);
  if (!decoded.ok()) return source_.fitted;
  const QSize fitted = fittedPictureRect(decoded.image.size(), request.view).size().toSize();
  source_.fitted = decoded.image.width() > fitted.width() || decoded.image.height() > fitted.height()
                       ? decoded.image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       : decoded.image;
  return source_.fitted;
}

}  // namespace tessaly
