#include "app/PictureEditQueue.h"

#include <algorithm>

namespace tessaly {

namespace {

std::mutex g_observerMutex;
std::function<void()> g_waitObserver;

}  // namespace

PictureEditQueue::PictureEditQueue(std::function<void(const Finished&)> finished) : finished_(std::move(finished)) {}

PictureEditQueue::~PictureEditQueue() = default;

void PictureEditQueue::setWaitObserver(std::function<void()> observer) {
  std::lock_guard lock(g_observerMutex);
  g_waitObserver = std::move(observer);
}

void PictureEditQueue::notifyWaitObserver() {
  std::function<void()> observer;
  {
    std::lock_guard lock(g_observerMutex);
    observer = g_waitObserver;
  }
  if (observer) observer();
}

bool PictureEditQueue::isEditing(const SlideItemPtr& slide) const {
  return std::any_of(runs_.begin(), runs_.end(), [&](const Run& run) { return run.slide == slide; });
}

void PictureEditQueue::add(const SlideItemPtr& slide, const QString& contentsPath, const QString& failureTitle,
                           Edit edit) {
  if (!slide) return;
  auto run = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.slide == slide; });
  if (run == runs_.end()) run = runs_.insert(runs_.end(), Run{++lastRun_, slide});
  ++run->queued;
  const quint64 id = run->id;
  std::shared_ptr<std::atomic<bool>> failed = run->failed;
  // The worker reads a copy: the slide itself belongs to the GUI thread. Its
  // names stay in this project's folder whatever project is open when the
  // edit runs.
  const SlideItemPtr copy = slide->copyInFolder(contentsPath);
  std::weak_ptr<int> alive = alive_;
  worker_.async([this, alive, id, copy, failed, failureTitle, edit = std::move(edit)] {
    Finished finished{nullptr, false, failed->load(), failureTitle, {}, false};
    if (!finished.skipped) {
      finished.ok = edit(*copy, &finished.error);
      if (!finished.ok) failed->store(true);
    }
    {
      std::lock_guard lock(readyMutex_);
      ready_.push_back({id, std::move(finished)});
    }
    Dispatch::asyncMain([this, alive] {
      if (!alive.expired()) deliverReady();
    });
  });
}

std::optional<PictureEditQueue::Ready> PictureEditQueue::nextReady() {
  std::lock_guard lock(readyMutex_);
  if (ready_.empty()) return std::nullopt;
  Ready next = std::move(ready_.front());
  ready_.pop_front();
  return next;
}

void PictureEditQueue::deliverReady() {
  while (std::optional<Ready> next = nextReady()) done(next->id, std::move(next->finished));
}

void PictureEditQueue::whenIdle(std::function<void()> then) {
  if (!then) return;
  // Waiters already queued go first; one of them is run by a check posted
  // when the queue last became idle.
  if (isIdle() && idleWaiters_.empty()) {
    then();
    return;
  }
  const bool waits = !isIdle();
  idleWaiters_.push_back(std::move(then));
  if (waits) notifyWaitObserver();
}

void PictureEditQueue::postIdleCheck() {
  std::weak_ptr<int> alive = alive_;
  Dispatch::asyncMain([this, alive] {
    if (alive.expired() || !isIdle() || idleWaiters_.empty()) return;
    // One waiter per event: what it does (a project opened, an alert) may
    // ask new edits, which the next waiter waits for in turn.
    std::function<void()> then = std::move(idleWaiters_.front());
    idleWaiters_.erase(idleWaiters_.begin());
    if (!idleWaiters_.empty()) postIdleCheck();
    then();
  });
}

std::vector<PictureEditQueue::Finished> PictureEditQueue::finish() {
  if (!isIdle()) notifyWaitObserver();
  // Every edit asked runs before this returns.
  worker_.sync([] {});
  std::vector<Finished> failures;
  while (std::optional<Ready> next = nextReady()) {
    ++finishedCount_;
    if (next->finished.ok || next->finished.skipped) continue;
    auto run = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.id == next->id; });
    if (run != runs_.end()) next->finished.slide = run->slide;
    failures.push_back(std::move(next->finished));
  }
  runs_.clear();
  if (isIdle() && !idleWaiters_.empty()) postIdleCheck();
  return failures;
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
  // An alert `finished_` shows runs the main loop: the queue counts as busy
  // until it is closed, so no waiter goes on (a project switched) under it.
  std::weak_ptr<int> alive = alive_;
  ++telling_;
  if (finished_) finished_(finished);
  if (alive.expired()) return;
  --telling_;
  if (isIdle() && !idleWaiters_.empty()) postIdleCheck();
}

}  // namespace tessaly
