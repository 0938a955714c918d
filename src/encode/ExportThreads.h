#pragma once
// The threads of one run (an export, a DVD step, a worker of the controller),
// counted: a run tells its end (and its owner releases the director, the GL
// contexts, the application) only once nothing of it runs or holds anything
// any more. Its owner cancels the run and waits here, at the run's end and
// at the quit; nothing of a run is left detached.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tessaly {

class ExportThreads {
 public:
  // What becomes of the heap a run freed once its last thread has ended.
  enum class FreedHeap {
    Kept,      // left to the C library's pools, for later allocations
    Returned,  // given back to the system (platform/FreedHeap.h) on that
               // thread, before the report and the observers run: a run
               // that frees hundreds of MiB (an export's frames and encoder)
               // leaves the program at its size before the run
  };

  explicit ExportThreads(FreedHeap freedHeap = FreedHeap::Kept);

  // Runs `body` on a new thread, counted as running until `body` has
  // returned and what it held (its captures) has gone.
  void start(std::function<void()> body, const QString& name);
  // Runs `report` once no thread runs: at once when none does, else on the
  // last thread as it ends (a later call replaces an earlier waiting one).
  void whenEnded(std::function<void()> report);
  // Runs `observer` once no thread runs, after a waiting report: at once
  // (on the caller) when none does, else on the last thread as it ends. Any
  // number of observers may wait; each runs once.
  void notifyWhenEnded(std::function<void()> observer);
  // Waits up to `timeout` until no thread runs and a waiting report and
  // observers have run; true when so.
  bool waitUntilEnded(std::chrono::milliseconds timeout);
  // The same until `deadline` (one shared by several waits, as the quit's).
  bool waitUntilEnded(std::chrono::steady_clock::time_point deadline);
  // The same without a bound: for a thread of the run that waits for the
  // threads it started (never on the main thread, whose events they may need).
  void waitUntilEnded();
  // Threads counted as running now.
  int running() const;

  // Tests: runs on a run's last thread as it ends, once the observers
  // waiting then have run and before the run counts as ended, with the
  // name that thread was started with. Any thread; empty removes it.
  static void setObserversRanHookForTesting(std::function<void(const QString& threadName)> hook);

 private:
  struct State;
  const std::shared_ptr<State> state_;  // shared with the threads, which may outlive this object
};

}  // namespace tessaly
