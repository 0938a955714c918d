#pragma once
// A worker's way into an object that may go while the worker runs: the
// worker calls into the object only through run(), under a lock that the
// object's teardown takes too (close()). A call is then either over before
// the teardown goes on, or dropped; a weak pointer's check alone would let
// the object go between the check and the call.
//
// Shared (std::shared_ptr) between the object and its workers. Any thread;
// what run() calls must not wait for the thread that calls close().

#include <mutex>

namespace tessaly {

class CallbackGate {
 public:
  // Runs `fn` unless the gate is closed; true when it ran.
  template <typename Fn>
  bool run(Fn&& fn) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    fn();
    return true;
  }
  // Waits for a call under way, then drops every later one.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  bool isOpen() {
    std::lock_guard lock(mutex_);
    return !closed_;
  }

 private:
  std::mutex mutex_;
  bool closed_ = false;
};

}  // namespace tessaly
