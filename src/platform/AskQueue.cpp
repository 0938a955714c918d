#include "platform/AskQueue.h"

#include "platform/Dispatch.h"
#include "platform/ReadingStopScope.h"

#include <stop_token>

namespace tessaly {

struct AskQueue::Shared {
  std::atomic<bool> closing{false};
  std::atomic<std::size_t> waiting{0};
  // Stopped when no answer is wanted any more: the reading under way ends.
  std::stop_source asksEnd;
};

AskQueue::AskQueue(QString label) : label_(std::move(label)), shared_(std::make_shared<Shared>()) {}

AskQueue::~AskQueue() {
  // What is queued is skipped; the reading under way is ended, not waited
  // for, then the worker is joined.
  shared_->closing.store(true);
  endAsks();
  worker_.reset();
}

void AskQueue::endAsks() { shared_->asksEnd.request_stop(); }

std::size_t AskQueue::waiting() const { return shared_->waiting.load(); }

void AskQueue::post(const std::shared_ptr<Batch>& batch, Job job) {
  if (!batch || batch->dropped()) return;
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
