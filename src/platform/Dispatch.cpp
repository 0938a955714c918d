#include "platform/Dispatch.h"

#include "platform/ThreadSanitizerEdges.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <future>
#include <memory>

namespace tessaly {

namespace Dispatch {

namespace {

// fn, with its hand-over through Qt (its event queue or its thread pool)
// made visible to the ThreadSanitizer build: Qt takes the task under its own
// lock, which orders the hand-over before the run, but Qt is not
// instrumented (see ThreadSanitizerEdges.h).
// Outside that build the task is passed on as it is, with no extra wrapper
// or allocation on every dispatch.
Task markedHandOver(Task fn) {
#if defined(TESSALY_THREAD_SANITIZER)
  auto task = std::make_shared<Task>(std::move(fn));
  sanitizer::handOver(task.get());
  return [task] {
    sanitizer::takeOver(task.get());
    (*task)();
  };
#else
  return fn;
#endif
}

// Posts fn to the main thread's event queue; the posting thread's accesses
// inside Qt's queue, which Qt's lock guards, are not recorded.
void postToMain(QCoreApplication* app, Task fn) {
  Task marked = markedHandOver(std::move(fn));
  sanitizer::UnrecordedAccesses insideQtsQueue;
  QMetaObject::invokeMethod(app, std::move(marked), Qt::QueuedConnection);
}

}  // namespace

bool isMainThread() {
  auto* app = QCoreApplication::instance();
  return app ? QThread::currentThread() == app->thread() : true;
}

void asyncMain(Task fn) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  postToMain(app, std::move(fn));
}

void syncMain(const Task& fn) {
  auto* app = QCoreApplication::instance();
  if (!app || isMainThread()) {
    fn();
    return;
  }
  // Both ways through Qt's queue: the call after what preceded it here, and
  // the return after the call.
  sanitizer::handOver(&fn);
  {
    sanitizer::UnrecordedAccesses insideQtsQueue;
    QMetaObject::invokeMethod(
        app,
        [&fn] {
          sanitizer::takeOver(&fn);
          fn();
          sanitizer::handOver(&fn);
        },
        Qt::BlockingQueuedConnection);
  }
  sanitizer::takeOver(&fn);
}

QThreadPool& globalPool() {
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool;
    made->setObjectName(QStringLiteral("shared pool"));
    made->setMaxThreadCount(QThread::idealThreadCount());
    return made;
  }();
  return *pool;
}

void asyncGlobal(Task fn) {
  // As for the main queue: the pool's bookkeeping of its threads is Qt's.
  Task marked = markedHandOver(std::move(fn));
  sanitizer::UnrecordedAccesses insideQtsPool;
  globalPool().start(std::move(marked));
}

void afterMain(int delayMs, Task fn) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    QThread::msleep(static_cast<unsigned long>(std::max(0, delayMs)));
    fn();
    return;
  }
  // Timers belong to a thread with an event loop: start it on the main thread.
  postToMain(app, [app, delayMs, fn = std::move(fn)]() mutable { QTimer::singleShot(delayMs, app, std::move(fn)); });
}

void afterGlobal(int delayMs, Task fn) {
  asyncGlobal([delayMs, fn = std::move(fn)] {
    QThread::msleep(static_cast<unsigned long>(std::max(0, delayMs)));
    fn();
  });
}

void detachThread(Task fn, const QString& name) {
  std::thread([fn = std::move(fn), name] {
    if (!name.isEmpty()) pthread_setname_np(pthread_self(), name.left(15).toUtf8().constData());
    fn();
  }).detach();
}

}  // namespace Dispatch

SerialQueue::SerialQueue(QString label) : label_(std::move(label)) {
  worker_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SerialQueue::async(Dispatch::Task fn) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(fn));
  }
  cv_.notify_one();
}

void SerialQueue::sync(const Dispatch::Task& fn) {
  if (isCurrent()) {
    fn();
    return;
  }
  std::promise<void> done;
  async([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

bool SerialQueue::finishUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  cv_.notify_all();
  // With no task under way or queued the worker returns as it wakes: the
  // join waits for nothing else.
  return endedChanged_.wait_until(lock, deadline, [this] { return ended_ || (!busy_ && tasks_.empty()); });
}

std::size_t SerialQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void SerialQueue::run() {
  if (!label_.isEmpty()) pthread_setname_np(pthread_self(), label_.left(15).toUtf8().constData());
  for (;;) {
    Dispatch::Task task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) {  // stopping and drained
        ended_ = true;
        endedChanged_.notify_all();
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
      busy_ = true;
    }
    task();
    task = nullptr;  // what it held goes before it counts as ended
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    endedChanged_.notify_all();
  }
}

}  // namespace tessaly
