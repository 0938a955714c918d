#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <future>

namespace tessaly {

namespace Dispatch {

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
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void syncMain(const Task& fn) {
  auto* app = QCoreApplication::instance();
  if (!app || isMainThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void asyncGlobal(Task fn) {
  QThreadPool::globalInstance()->start(std::move(fn));
}

void afterMain(int delayMs, Task fn) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    QThread::msleep(static_cast<unsigned long>(std::max(0, delayMs)));
    fn();
    return;
  }
  // Timers belong to a thread with an event loop: start it on the main thread.
  QMetaObject::invokeMethod(
      app, [app, delayMs, fn = std::move(fn)]() mutable { QTimer::singleShot(delayMs, app, std::move(fn)); },
      Qt::QueuedConnection);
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
      if (tasks_.empty()) return;  // stopping and drained
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace tessaly
