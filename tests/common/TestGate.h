#pragma once
// A point in the code under test where its thread stops while the test
// holds the gate shut, so the test can act while that work is in progress:
// the code under test (through a hook or a test double) calls pass(); the
// test shuts the gate, waits until a thread waits there, and opens it.
// Any thread; opened when it goes.

#include "TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessaly::test {

class Gate {
 public:
  explicit Gate(bool shut = false) : shut_(shut) {}
  ~Gate() { open(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  void shut() {
    std::lock_guard lock(mutex_);
    shut_ = true;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      shut_ = false;
    }
    changed_.notify_all();
  }
  // Where the work under test stops: waits while the gate is shut.
  void pass() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    if (!shut_) return;
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !shut_; });
    waiting_ = false;
  }
  // Whether a thread has come to the gate (shut or not).
  bool reached() const {
    std::lock_guard lock(mutex_);
    return reached_;
  }
  // Whether a thread waits at the gate now.
  bool waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // Waits until a thread waits at the gate, at most the hang guard of `bound`.
  bool waitUntilWaiting(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, hangGuard(bound), [this] { return waiting_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool shut_;
  bool reached_ = false;
  bool waiting_ = false;
};

}  // namespace tessaly::test
