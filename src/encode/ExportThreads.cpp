#include "encode/ExportThreads.h"

#include "platform/Dispatch.h"

#include <condition_variable>
#include <mutex>

namespace tessaly {

struct ExportThreads::State {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  bool reporting = false;  // the last thread is running the report
  std::function<void()> whenEnded;
};

ExportThreads::ExportThreads() : state_(std::make_shared<State>()) {}

void ExportThreads::start(std::function<void()> body, const QString& name) {
  const std::shared_ptr<State> state = state_;
  {
    std::lock_guard lock(state->mutex);
    ++state->running;
  }
  Dispatch::detachThread(
      [state, body = std::move(body)]() mutable {
        body();
        // What the body held goes before the thread counts as ended; the
        // export's owner may go here.
        body = nullptr;
        std::function<void()> report;
        {
          std::lock_guard lock(state->mutex);
          if (--state->running == 0 && state->whenEnded) {
            report = std::move(state->whenEnded);
            state->whenEnded = nullptr;
            state->reporting = true;
          }
        }
        if (report) {
          report();
          report = nullptr;
          std::lock_guard lock(state->mutex);
          state->reporting = false;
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

bool ExportThreads::waitUntilEnded(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [this] { return state_->running == 0 && !state_->reporting; });
}

}  // namespace tessaly
