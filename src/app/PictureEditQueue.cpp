#include "app/PictureEditQueue.h"

#include "platform/Dispatch.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tessaly {

namespace {

std::mutex g_observerMutex;
std::function<void()> g_waitObserver;

}  // namespace

// One thread runs the edits in the order asked. It holds this state by a
// shared pointer, so a thread the queue let go (given up at the quit, held
// in a disk call) finds it still there when its call returns.
struct PictureEditQueue::Worker {
  using Task = std::function<void(Worker&)>;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Task> tasks;  // asked, not begun
  std::deque<Ready> ready;  // ended, not told of yet
  bool busy = false;        // an edit is under way
  bool stopping = false;    // the thread returns once no edit is left
  bool givenUp = false;     // a wait's deadline passed with an edit under way
  bool ended = false;       // the thread is about to return
  std::thread thread;       // the queue's to join or let go

  // Every edit asked has run, or the wait was given up.
  bool settled() const { return givenUp || (tasks.empty() && !busy); }

  static void run(const std::shared_ptr<Worker>& self) {
    pthread_setname_np(pthread_self(), "picture edits");
    Worker& worker = *self;
    for (;;) {
      Task task;
      {
        std::unique_lock lock(worker.mutex);
        worker.changed.wait(lock, [&] { return worker.stopping || !worker.tasks.empty(); });
        if (worker.tasks.empty()) {
          worker.ended = true;
          return;
        }
        task = std::move(worker.tasks.front());
        worker.tasks.pop_front();
        worker.busy = true;
      }
      task(worker);
      task = nullptr;  // what the edit held goes here, before it counts as ended
      {
        const std::lock_guard lock(worker.mutex);
        worker.busy = false;
      }
      worker.changed.notify_all();
    }
  }
};

PictureEditQueue::PictureEditQueue(std::function<void(const Finished&)> finished)
    : finished_(std::move(finished)), worker_(std::make_shared<Worker>()) {
  worker_->thread = std::thread([worker = worker_] { Worker::run(worker); });
}

PictureEditQueue::~PictureEditQueue() {
  bool letGo = false;
  {
    const std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
    // A thread given up is let go unless it has ended already: its call
    // may wait for as long as its disk does.
    letGo = worker_->givenUp && !worker_->ended;
  }
  worker_->changed.notify_all();
  if (letGo)
    worker_->thread.detach();
  else
    worker_->thread.join();
}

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
  // The queue itself is reached only on the main thread, while it exists.
  std::weak_ptr<int> alive = alive_;
  Worker::Task task = [queue = this, alive, id, copy, failed, failureTitle,
                       edit = std::move(edit)](Worker& worker) {
    Finished finished{nullptr, false, failed->load(), failureTitle, {}, false};
    if (!finished.skipped) {
      finished.ok = edit(*copy, &finished.error);
      if (!finished.ok) failed->store(true);
    }
    {
      const std::lock_guard lock(worker.mutex);
      worker.ready.push_back({id, std::move(finished)});
    }
    Dispatch::asyncMain([queue, alive] {
      if (!alive.expired()) queue->deliverReady();
    });
  };
  {
    const std::lock_guard lock(worker_->mutex);
    worker_->tasks.push_back(std::move(task));
  }
  worker_->changed.notify_all();
}

std::optional<PictureEditQueue::Ready> PictureEditQueue::nextReady() {
  const std::lock_guard lock(worker_->mutex);
  if (worker_->ready.empty()) return std::nullopt;
  Ready next = std::move(worker_->ready.front());
  worker_->ready.pop_front();
  return next;
}

bool PictureEditQueue::givenUp() const {
  const std::lock_guard lock(worker_->mutex);
  return worker_->givenUp;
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

std::vector<PictureEditQueue::Finished> PictureEditQueue::finish(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!isIdle()) notifyWaitObserver();
  // Every edit asked runs before this returns, or the deadline ends the
  // wait: the edit under way is left to its thread, and those not begun
  // are dropped (their captures go here, on the main thread).
  std::deque<Worker::Task> dropped;
  {
    std::unique_lock lock(worker_->mutex);
    const auto settled = [this] { return worker_->settled(); };
    if (!deadline) {
      worker_->changed.wait(lock, settled);
    } else if (!worker_->changed.wait_until(lock, *deadline, settled)) {
      worker_->givenUp = worker_->stopping = true;
      dropped.swap(worker_->tasks);
    }
  }
  dropped.clear();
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
