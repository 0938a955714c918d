#pragma once
// Work the window's thread hands off without waiting on it: each ask runs on
// the queue's own worker thread, one after another in the order asked, and
// what it gives back runs on the main thread. The window's thread returns at
// once however long the work takes (a decode or probe in a helper that is
// busy or stalled). PictureAsks and SoundAsks are this queue with their own
// kinds of ask.
//
// Asks belong to a batch the asker drops when the answers are no longer
// wanted (another slide or song chosen, a grid filled again, a window
// closed): its asks not yet run are skipped and its answers not yet
// delivered are dropped, so no answer reaches a window that went.
//
// Ownership: the destructor skips what is queued, ends the reading under way
// (it runs in a ReadingStopScope of the queue's, so its helper is ended) and
// joins the worker, which then never waits for a helper. A queue is owned by
// something that goes only at the end (the main window's controller at the
// quit, the timeline's thumbnail store); an asker that goes drops its batch
// and never waits. A call that ending its helper does not end (a helper the
// system holds in a disk call) would still hold that join: the quit ends
// every queue first, each within its deadline (endAllUntil), and a queue
// whose worker is still in a call then is left to the program's end, its
// destructor no longer joining it.
//
// Threads: post(), newBatch(), Batch::drop(), endAllUntil() and the
// destructor on the main thread (without an application object, as in
// command-line tools, answers run on the worker at once); endAsks() and
// waiting() on any.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tessaly {

class SerialQueue;

class AskQueue {
 public:
  class Batch {
   public:
    void drop() { dropped_.store(true); }
    bool dropped() const { return dropped_.load(); }

   private:
    std::atomic<bool> dropped_{false};
  };
  // Runs on the worker, inside the queue's stop scope, and gives back the
  // answer to run on the main thread.
  using Job = std::function<std::function<void()>()>;

  explicit AskQueue(QString label);
  ~AskQueue();
  AskQueue(const AskQueue&) = delete;
  AskQueue& operator=(const AskQueue&) = delete;

  static std::shared_ptr<Batch> newBatch() { return std::make_shared<Batch>(); }

  // Queues `job` unless `batch` is null or dropped; its answer runs on the
  // main thread unless `batch` was dropped by then. `job` reads only what it
  // was handed.
  void post(const std::shared_ptr<Batch>& batch, Job job);
  // Ends the reading under way and every one asked afterwards at once, for
  // an owner about to go whose helpers are wanted elsewhere first (the quit).
  void endAsks();
  // Asks queued or running now.
  std::size_t waiting() const;

  // The quit: every queue alive ends its reading under way, skips what is
  // queued and takes no more asks; its worker is waited for until
  // `deadline`. True when every worker has ended; false when one is still
  // in a call then, and is left running (its queue's destructor does not
  // wait for it, and the program ends with it).
  static bool endAllUntil(std::chrono::steady_clock::time_point deadline);

 private:
  struct Shared;
  const QString label_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<SerialQueue> worker_;
  bool workerLeft_ = false;  // still in a call at the quit's deadline
};

}  // namespace tessaly
