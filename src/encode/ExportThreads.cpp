#include "encode/ExportThreads.h"

#include "platform/Dispatch.h"
#include "platform/FreedHeap.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tessaly {

struct ExportThreads::State {
  explicit State(FreedHeap heap) : returnsHeap(heap == FreedHeap::Returned) {}

  const bool returnsHeap;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  bool reporting = false;  // the last thread is running the report and the observers
  std::function<void()> whenEnded;
  std::vector<std::function<void()>> observers;

  bool ended() const { return running == 0 && !reporting; }
};

namespace {

std::mutex g_hookMutex;
std::function<void(const QString&)> g_observersRanHook;  // under g_hookMutex

void observersRan(const QString& threadName) {
  std::function<void(const QString&)> hook;
  {
    const std::lock_guard lock(g_hookMutex);
    hook = g_observersRanHook;
  }
  if (hook) hook(threadName);
}

}  // namespace

void ExportThreads::setObserversRanHookForTesting(std::function<void(const QString& threadName)> hook) {
  const std::lock_guard lock(g_hookMutex);
  g_observersRanHook = std::move(hook);
}

ExportThreads::ExportThreads(FreedHeap freedHeap) : state_(std::make_shared<State>(freedHeap)) {}

void ExportThreads::start(std::function<void()> body, const QString& name) {
  const std::shared_ptr<State> state = state_;
  {
    std::lock_guard lock(state->mutex);
    ++state->running;
  }
  Dispatch::detachThread(
      [state, body = std::move(body), name]() mutable {
        body();
        // What the body held goes before the thread counts as ended; the
        // run's owner may go here.
        body = nullptr;
        std::function<void()> report;
        std::vector<std::function<void()>> observers;
        bool last = false;
        {
          std::lock_guard lock(state->mutex);
          if (--state->running == 0 && (state->returnsHeap || state->whenEnded || !state->observers.empty())) {
            report = std::move(state->whenEnded);
            state->whenEnded = nullptr;
            observers.swap(state->observers);
            state->reporting = true;
            last = true;
          }
        }
        if (last) {
          // Counted as running still: whoever waits for the run's end finds
          // the program back at its size.
          if (state->returnsHeap) returnFreedHeapToSystem();
          if (report) report();
          report = nullptr;
          // Observers that came while the report ran wait their turn too.
          for (bool first = true;; first = false) {
            for (auto& observer : observers) {
              observer();
              observer = nullptr;
            }
            observers.clear();
            if (first) observersRan(name);
            std::lock_guard lock(state->mutex);
            observers.swap(state->observers);
            if (observers.empty()) {
              state->reporting = false;
              break;
            }
          }
        }
        state->changed.notify_all();
      },
      name);
}

void ExportThreads::whenEnded(std::function<void()> report) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running > 0) {
      state_->whenEnded = std::move(report);
      return;
    }
  }
  report();
}

void ExportThreads::notifyWhenEnded(std::function<void()> observer) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running > 0 || state_->reporting) {
      state_->observers.push_back(std::move(observer));
      return;
    }
  }
  observer();
}

bool ExportThreads::waitUntilEnded(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [this] { return state_->ended(); });
}

bool ExportThreads::waitUntilEnded(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_until(lock, deadline, [this] { return state_->ended(); });
}

void ExportThreads::waitUntilEnded() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->ended(); });
}

int ExportThreads::running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

}  // namespace tessaly
