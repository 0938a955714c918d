#pragma once
// Where work runs: the main queue (the Qt event loop of the GUI thread),
// global queues (a shared thread pool), serial queues (one worker thread each,
// tasks in order) and detached threads.
//
// The main queue needs a QCoreApplication; without one (command-line tools
// that never start an event loop) main-queue work runs inline.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QThreadPool;

namespace tessaly {

namespace Dispatch {

using Task = std::function<void()>;

bool isMainThread();

// Runs fn on the main thread later; never inline.
void asyncMain(Task fn);
// Runs fn on the main thread and waits for it; inline when already there.
// The caller must not hold anything the main thread may wait for.
void syncMain(const Task& fn);
// Runs fn on a thread of the shared pool.
void asyncGlobal(Task fn);
// The shared pool: one thread per processor, apart from Qt's global pool.
// Qt runs its own threaded painting and image conversion on its global pool
// and waits for it on the GUI thread; a task of ours that blocks (an open
// held by a stalled disk) must never take the threads that drawing needs.
// Made on first use and never destroyed, so nothing waits for its tasks
// without a bound at the program's end: the quit waits for them itself
// (waitForDone with what is left of its deadline).
QThreadPool& globalPool();
// Runs fn on the main thread after delayMs milliseconds.
void afterMain(int delayMs, Task fn);
// Runs fn on a thread of the shared pool after delayMs milliseconds.
void afterGlobal(int delayMs, Task fn);
// Starts a new detached thread running fn (for the long-lived workers).
void detachThread(Task fn, const QString& name = {});

}  // namespace Dispatch

// Tasks run one at a time, in submission order, on one worker thread owned by
// the queue. The destructor runs what is already queued, then joins.
class SerialQueue {
 public:
  explicit SerialQueue(QString label = {});
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const QString& label() const { return label_; }
  void async(Dispatch::Task fn);
  // Runs fn on the queue and waits; inline when called from the queue itself.
  void sync(const Dispatch::Task& fn);
  bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }
  // Tasks queued and not started yet.
  std::size_t waiting() const;
  // Lets the tasks already queued run and the worker end, and waits for that
  // until `deadline`. True once no task is left to run (the destructor then
  // joins a worker that returns as it wakes). False when a task was still running then (held in a
  // call that never returns): the queue must be left as it is, never
  // destroyed, since its thread still uses it (the quit leaves it to the
  // program's end).
  bool finishUntil(std::chrono::steady_clock::time_point deadline);

 private:
  void run();

  QString label_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Dispatch::Task> tasks_;
  bool stopping_ = false;
  bool busy_ = false;   // a task is under way
  bool ended_ = false;  // the worker has returned
  std::condition_variable endedChanged_;
  std::thread worker_;
};

}  // namespace tessaly
