/*
 * Keeps a list of operations, each with a started flag. After every change (an add, a finish, or a
 * new limit or suspension), it starts ready operations until the limit is reached. An operation
 * stays listed from enqueue until it reports finished(). Cancelling only forwards cancel() to each
 * operation and removes nothing.
 */
#include "sharing/HROperationQueue.h"

#include <algorithm>

namespace tessaly {

std::shared_ptr<HROperationQueue> HROperationQueue::create(int maxConcurrent) {
  return std::shared_ptr<HROperationQueue>(new HROperationQueue(maxConcurrent));
}

// A limit below 1 is raised to 1, here and in setMaxConcurrentOperationCount.
HROperationQueue::HROperationQueue(int maxConcurrent) : maxConcurrent_(std::max(1, maxConcurrent)) {}

void HROperationQueue::addOperation(const std::shared_ptr<HROperation>& operation) { enqueue(operation); }

void HROperationQueue::enqueue(const std::shared_ptr<HROperation>& operation) {
  if (!operation) return;
  {
    // operation->mutex_ guards queue_, which HROperation::finished reads from any thread.
    std::lock_guard lock(operation->mutex_);
    operation->queue_ = weak_from_this();
  }
  {
    std::lock_guard lock(mutex_);
    entries_.append({operation, false});
  }
  startReadyOperations();
}

void HROperationQueue::cancelAllOperations() {
  for (const auto& op : operations()) op->cancel();
}

QList<std::shared_ptr<HROperation>> HROperationQueue::operations() const {
  std::lock_guard lock(mutex_);
  QList<std::shared_ptr<HROperation>> out;
  for (const auto& e : entries_) out.append(e.operation);
  return out;
}

int HROperationQueue::operationCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

int HROperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(mutex_);
  return maxConcurrent_;
}

void HROperationQueue::setMaxConcurrentOperationCount(int count) {
  {
    std::lock_guard lock(mutex_);
    maxConcurrent_ = std::max(1, count);
  }
  startReadyOperations();
}

bool HROperationQueue::isSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

void HROperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard lock(mutex_);
    suspended_ = suspended;
  }
  startReadyOperations();
}

void HROperationQueue::operationFinished(HROperation* operation) {
  {
    std::lock_guard lock(mutex_);
    // Removes entries by pointer identity. An unknown pointer removes nothing but still triggers a
    // new scheduling pass.
    entries_.removeIf([&](const Entry& e) { return e.operation.get() == operation; });
  }
  startReadyOperations();
}

void HROperationQueue::startReadyOperations() {
  // Operations are started outside the lock: start() may finish at once and
  // call back into the queue.
  for (;;) {
    std::shared_ptr<HROperation> next;
    {
      std::lock_guard lock(mutex_);
      if (suspended_) return;
      // Finished entries are already removed, so every started entry counts as running.
      const auto running = std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.started; });
      if (running >= maxConcurrent_) return;
      Entry* best = nullptr;
      for (auto& e : entries_) {
        if (e.started || !e.operation->isReady()) continue;
        // The strict > keeps the earliest added among equal priorities. For example, with
        // priorities 0, 10, 10, the first 10 is chosen.
        if (!best || e.operation->queuePriority() > best->operation->queuePriority()) best = &e;
      }
      if (!best) return;
      best->started = true;
      next = best->operation;
    }
    // start() may finish at once and re-enter through the recursive mutex, so the loop starts one
    // operation per pass and then rescans.
    next->start();
  }
}

}  // namespace tessaly
