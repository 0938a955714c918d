#include "gdata/httpfetcher/HFThreadContext.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace tessaly::HFThreadContext {

namespace {

// Live timer ids. A cancelled id is removed, and its timer then does nothing
// when it fires.
std::mutex timersMutex;
std::unordered_set<TimerId>& liveTimers() {
  static std::unordered_set<TimerId> timers;
  return timers;
}
std::atomic<TimerId> nextTimerId{1};

}  // namespace

QObject* current() {
  // Deleted by the thread's own exit, on that thread, so the object never
  // outlives the thread whose events it receives.
  thread_local std::unique_ptr<QObject> context;
  if (!context) context = std::make_unique<QObject>();
  return context.get();
}

void post(const QPointer<QObject>& context, std::function<void()> fn) {
  if (!context) return;
  QMetaObject::invokeMethod(context.data(), std::move(fn), Qt::QueuedConnection);
}

void perform(const QPointer<QObject>& context, std::function<void()> fn) {
  if (!context) return;
  if (context->thread() == QThread::currentThread())
    fn();
  else
    post(context, std::move(fn));
}

TimerId schedule(double seconds, std::function<void()> fn) {
  const TimerId id = nextTimerId++;
  {
    std::lock_guard lock(timersMutex);
    liveTimers().insert(id);
  }
  const int ms = seconds <= 0 ? 0 : static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2.0e9));
  QTimer::singleShot(ms, current(), [id, fn = std::move(fn)] {
    {
      std::lock_guard lock(timersMutex);
      if (liveTimers().erase(id) == 0) return;
    }
    fn();
  });
  return id;
}

void cancel(TimerId id) {
  std::lock_guard lock(timersMutex);
  liveTimers().erase(id);
}

}  // namespace tessaly::HFThreadContext
