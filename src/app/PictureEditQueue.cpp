#include "app/PictureEditQueue.h"

#include <algorithm>

namespace tessaly {

PictureEditQueue::PictureEditQueue(std::function<void(const Finished&)> finished) : finished_(std::move(finished)) {}

PictureEditQueue::~PictureEditQueue() = default;

bool PictureEditQueue::isEditing(const SlideItemPtr& slide) const {
  return std::any_of(runs_.begin(), runs_.end(), [&](const Run& run) { return run.slide == slide; });
}

void PictureEditQueue::add(const SlideItemPtr& slide, const QString& failureTitle, Edit edit) {
  if (!slide) return;
  auto run = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.slide == slide; });
  if (run == runs_.end()) run = runs_.insert(runs_.end(), Run{++lastRun_, slide});
  ++run->queued;
  const quint64 id = run->id;
  std::shared_ptr<std::atomic<bool>> failed = run->failed;
  // The worker reads a copy: the slide itself belongs to the GUI thread. (A
  // clip slide's own copy would drop its poster picture's name; the plain
  // slide's copy keeps every file name.)
  const SlideItemPtr copy = slide->SlideItem::copy();
  std::weak_ptr<int> alive = alive_;
  worker_.async([this, alive, id, copy, failed, failureTitle, edit = std::move(edit)] {
    Finished finished{nullptr, false, failed->load(), failureTitle, {}, false};
    if (!finished.skipped) {
      finished.ok = edit(*copy, &finished.error);
      if (!finished.ok) failed->store(true);
    }
    Dispatch::asyncMain([this, alive, id, finished = std::move(finished)]() mutable {
      if (!alive.expired()) done(id, std::move(finished));
    });
  });
}

void PictureEditQueue::done(quint64 id, Finished finished) {
  auto run = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.id == id; });
  if (run == runs_.end()) return;
  finished.slide = run->slide;
  if (--run->queued <= 0) {
    runs_.erase(run);
    finished.lastOfSlide = true;
  }
  ++finishedCount_;
  if (finished_) finished_(finished);
}

}  // namespace tessaly
