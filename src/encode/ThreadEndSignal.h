#pragma once
// A flag a thread raises as it ends, that other threads ask or sleep on
// until it is raised (no clock: the raise wakes them). Reset only while no
// thread raises or waits.

#include <condition_variable>
#include <mutex>

namespace tessaly {

class ThreadEndSignal {
 public:
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  bool raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
  }
  void wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return raised_; });
  }
  void reset() {
    std::lock_guard lock(mutex_);
    raised_ = false;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool raised_ = false;
};

}  // namespace tessaly
