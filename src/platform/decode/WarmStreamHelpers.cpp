#include "platform/decode/WarmStreamHelpers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tessaly {

WarmStreamHelpers::WarmStreamHelpers(DecodeHelperPool::Config config, int count)
    : config_(std::move(config)), count_(std::size_t(std::max(count, 0))) {}

WarmStreamHelpers::~WarmStreamHelpers() { shutdown(); }

void WarmStreamHelpers::fill() {
  {
    std::lock_guard lock(mutex_);
    if (closing_ || count_ == 0) return;
    wanted_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

std::unique_ptr<DecodeHelperProcess> WarmStreamHelpers::take() {
  std::vector<std::unique_ptr<DecodeHelperProcess>> ended;  // reaped already; let go of outside the lock
  std::unique_ptr<DecodeHelperProcess> helper;
  {
    std::lock_guard lock(mutex_);
    while (!ready_.empty() && !helper) {
      std::unique_ptr<DecodeHelperProcess> next = std::move(ready_.front());
      ready_.pop_front();
      if (next->running())
        helper = std::move(next);
      else
        ended.push_back(std::move(next));
    }
  }
  changed_.notify_all();  // the reserve starts a helper in its place
  return helper;
}

bool WarmStreamHelpers::waitUntilFull() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closing_ || !wanted_ || ready_.size() >= count_; });
  return !closing_ && ready_.size() >= count_;
}

void WarmStreamHelpers::shutdown() {
  std::deque<std::unique_ptr<DecodeHelperProcess>> kept;
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    if (starting_) starting_->end();  // its start returns at once
    kept.swap(ready_);
    thread.swap(thread_);
  }
  changed_.notify_all();
  kept.clear();  // each ends and is reaped
  if (thread.joinable()) thread.join();
}

void WarmStreamHelpers::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || (wanted_ && ready_.size() < count_); });
    if (closing_) return;
    lock.unlock();
    QString error;
    std::unique_ptr<DecodeHelperProcess> helper = DecodeHelperProcess::start(
        config_.executable, streamHelperBounds(config_.bounds), config_.extraEnvironment, config_.memoryBudget, 0,
        &error, {},
        [this](DecodeHelperProcess* starting) {
          std::lock_guard guard(mutex_);
          starting_ = starting;
          if (starting && closing_) starting->end();
        });
    lock.lock();
    if (closing_ || !helper) {
      // A helper that could not start (no budget slot, no program) is not
      // tried again until asked: the streams start their own meanwhile.
      wanted_ = false;
      changed_.notify_all();
      if (!helper) continue;
      lock.unlock();
      helper.reset();  // ends and reaps it
      return;
    }
    ready_.push_back(std::move(helper));
    changed_.notify_all();
  }
}

}  // namespace tessaly
