#pragma once
// A flag a thread raises as it ends, that other threads ask or sleep on
// until it is raised (no clock: the raise wakes them). Reset only while no
// thread raises or waits.
//
// A thread that cannot sleep on the flag itself (it sleeps on something
// else, a child process's output) gives an action to run at the raise
// instead: the raise is then the event that ends its wait.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace tessaly {

class ThreadEndSignal {
 public:
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
      if (onRaise_) std::exchange(onRaise_, {})();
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
    onRaise_ = {};
  }

  // Runs `action` once: at once on this thread when the flag is raised
  // already, else on the raising thread as it raises, under the flag's lock
  // (so keep it short, and let it take no lock a caller of this signal
  // holds). Replaces an action not run yet.
  void whenRaised(std::function<void()> action) const {
    std::lock_guard lock(mutex_);
    if (raised_) {
      action();
      return;
    }
    onRaise_ = std::move(action);
  }
  // Drops an action not run yet; once it returns, none runs or is running,
  // so what the action used may go.
  void dropWhenRaised() const {
    std::lock_guard lock(mutex_);
    onRaise_ = {};
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool raised_ = false;
  mutable std::function<void()> onRaise_;
};

}  // namespace tessaly
