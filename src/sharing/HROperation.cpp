/*
 * Keeps an operation's priority, dependencies and owning queue behind one mutex. When the
 * operation ends, finished() tells the queue so it can remove the operation and start others.
 */
#include "sharing/HROperation.h"

#include "sharing/HROperationQueue.h"

namespace tessaly {

int HROperation::queuePriority() const {
  std::lock_guard lock(mutex_);
  return priority_;
}

void HROperation::setQueuePriority(int priority) {
  std::lock_guard lock(mutex_);
  priority_ = priority;
}

void HROperation::addDependency(const std::shared_ptr<HROperation>& operation) {
  std::lock_guard lock(mutex_);
  // A null operation and the operation itself are ignored, but duplicates are kept.
  if (operation && operation.get() != this) dependencies_.append(operation);
}

QList<std::shared_ptr<HROperation>> HROperation::dependencies() const {
  std::lock_guard lock(mutex_);
  return dependencies_;
}

bool HROperation::isReady() const {
  // The list is copied under the lock, and isFinished is then asked without holding it.
  for (const auto& dependency : dependencies())
    if (!dependency->isFinished()) return false;
  return true;
}

void HROperation::finished() {
  std::shared_ptr<HROperationQueue> queue;
  {
    std::lock_guard lock(mutex_);
    // enqueue writes queue_ under this same mutex. The queue is called only after the lock is
    // released.
    queue = queue_.lock();
  }
  if (queue) queue->operationFinished(this);
}

}  // namespace tessaly
