#pragma once
// The process's one network thread. It drives every HTTP transfer (see
// HttpTransfer) through a single libcurl multi handle, and it offers a small
// run loop to code that lives on it: tasks posted from any thread and timers.
//
// The thread is made on first use and never ends. Nothing on it may block:
// work that can take long (file copies, script evaluation) belongs elsewhere,
// with its result posted back.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaly {

class HttpTransfer;

class NetworkThread {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  static NetworkThread& shared();

  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

  // True on the network thread itself.
  bool isCurrent() const;

  // Runs task on the network thread later, in posting order; never inline.
  void post(Task task);
  // Runs task now when called on the network thread, else posts it.
  void run(Task task);

  // Calls fn on the network thread after `seconds`, and again every `seconds`
  // when repeats is set. Any thread may add a timer.
  TimerId addTimer(double seconds, bool repeats, Task fn);
  // Stops a timer. Called on the network thread, the timer's function does
  // not run after this returns; from another thread it may run once more.
  void removeTimer(TimerId id);

  // How many transfers are running now (for tests and diagnostics).
  int activeTransferCount() const;

 private:
  NetworkThread();
  ~NetworkThread();
  friend class HttpTransfer;
  // Used by HttpTransfer on the network thread; easy is a libcurl easy handle.
  bool addTransfer(const std::shared_ptr<HttpTransfer>& transfer, void* easy);
  void removeTransfer(void* easy);
  void markDirty(const std::shared_ptr<HttpTransfer>& transfer);
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tessaly
