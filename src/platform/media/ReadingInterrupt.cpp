/*
 * Runs each added step when interrupted, under one mutex that add, remove and interrupt all share.
 */
#include "platform/media/ReadingInterrupt.h"

namespace tessaly {

int ReadingInterrupt::add(std::function<void()> step) {
  std::lock_guard lock(mutex_);
  if (interrupted_) {
    step();
    // 0 is never a real id, because ids start at 1.
    return 0;
  }
  const int id = nextId_++;
  steps_.emplace(id, std::move(step));
  return id;
}

void ReadingInterrupt::remove(int id) {
  std::lock_guard lock(mutex_);
  steps_.erase(id);
}

void ReadingInterrupt::interrupt() {
  std::lock_guard lock(mutex_);
  if (interrupted_) return;
  interrupted_ = true;
  // Steps run in id order under the lock, then are dropped, so none runs twice.
  for (auto& [id, step] : steps_) step();
  steps_.clear();
}

bool ReadingInterrupt::interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

}  // namespace tessaly
