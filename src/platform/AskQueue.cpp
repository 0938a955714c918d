#include "platform/AskQueue.h"

#include "platform/Dispatch.h"
#include "platform/ReadingStopScope.h"

#include <mutex>
#include <stop_token>
#include <unordered_set>
#include <vector>

namespace tessaly {

struct AskQueue::Shared {
  std::atomic<bool> closing{false};
  std::atomic<std::size_t> waiting{0};
  // Stopped when no answer is wanted any more: the reading under way ends.
  std::stop_source asksEnd;
};

namespace {

// Every queue alive, for the quit's end of them all.
std::mutex g_queuesMutex;
std::unordered_set<AskQueue*>& liveQueues() {
  static std::unordered_set<AskQueue*> queues;  // under g_queuesMutex
  return queues;
}

// Workers the quit left in a call, with their queues: kept, never freed,
// until the program ends with them. Main thread.
std::vector<SerialQueue*>& leftWorkers() {
  static auto* workers = new std::vector<SerialQueue*>;
  return *workers;
}

}  // namespace

AskQueue::AskQueue(QString label) : label_(std::move(label)), shared_(std::make_shared<Shared>()) {
  const std::lock_guard lock(g_queuesMutex);
  liveQueues().insert(this);
}

AskQueue::~AskQueue() {
  {
    const std::lock_guard lock(g_queuesMutex);
    liveQueues().erase(this);
  }
  // What is queued is skipped; the reading under way is ended, not waited
  // for, then the worker is joined. A worker the quit left in a call still
  // uses its queue: the queue is left with it to the program's end.
  shared_->closing.store(true);
  endAsks();
  if (workerLeft_)
    leftWorkers().push_back(worker_.release());
  else
    worker_.reset();
}

bool AskQueue::endAllUntil(std::chrono::steady_clock::time_point deadline) {
  std::vector<AskQueue*> queues;
  {
    const std::lock_guard lock(g_queuesMutex);
    queues.assign(liveQueues().begin(), liveQueues().end());
  }
  // All are told first, so their helpers' ends overlap; then each is waited
  // for within the one deadline. (Queues go on the main thread only, which
  // is this one: none goes meanwhile.)
  for (AskQueue* queue : queues) {
    queue->shared_->closing.store(true);
    queue->endAsks();
  }
  bool ended = true;
  for (AskQueue* queue : queues) {
    if (!queue->worker_ || queue->workerLeft_) {
      ended = ended && !queue->workerLeft_;
      continue;
    }
    if (!queue->worker_->finishUntil(deadline)) {
      queue->workerLeft_ = true;
      ended = false;
    }
  }
  return ended;
}

void AskQueue::endAsks() { shared_->asksEnd.request_stop(); }

std::size_t AskQueue::waiting() const { return shared_->waiting.load(); }

void AskQueue::post(const std::shared_ptr<Batch>& batch, Job job) {
  // A queue the quit ended takes no more asks: its answers are not wanted.
  if (!batch || batch->dropped() || shared_->closing.load()) return;
  // The worker starts with the first ask: a window that never asks has none.
  if (!worker_) worker_ = std::make_unique<SerialQueue>(label_);
  ++shared_->waiting;
  worker_->async([shared = shared_, batch, job = std::move(job)]() mutable {
    // Skipped unless still wanted: a dropped batch's asks cost no helper.
    if (shared->closing.load() || batch->dropped()) {
      --shared->waiting;
      return;
    }
    std::function<void()> deliver = [&] {
      const ReadingStopScope scope(shared->asksEnd.get_token());
      return job();
    }();
    --shared->waiting;
    // The batch is dropped on the main thread only, so checked there it
    // cannot be dropped between the check and the answer.
    Dispatch::asyncMain([batch = std::move(batch), deliver = std::move(deliver)] {
      if (!batch->dropped()) deliver();
    });
  });
}

}  // namespace tessaly
