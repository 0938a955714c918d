#include "platform/decode/HelperWatch.h"

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperProcess.h"

#include <algorithm>
#include <chrono>

namespace tessaly {

namespace {

struct WatchCounts {
  std::mutex mutex;
  std::condition_variable changed;
  int processor = 0, replyFile = 0, memory = 0;
  long long looks = 0;
  int& of(HelperWatch::Reason reason) {
    switch (reason) {
      case HelperWatch::Reason::Processor: return processor;
      case HelperWatch::Reason::ReplyFile: return replyFile;
      case HelperWatch::Reason::Memory: break;
    }
    return memory;
  }
};
WatchCounts& watchCounts() {
  static WatchCounts counts;
  return counts;
}

}  // namespace

std::shared_ptr<HelperWatch> HelperWatch::shared() {
  static std::mutex mutex;
  static std::weak_ptr<HelperWatch> current;
  std::lock_guard lock(mutex);
  std::shared_ptr<HelperWatch> watch = current.lock();
  if (!watch) {
    watch.reset(new HelperWatch());
    current = watch;
  }
  return watch;
}

HelperWatch::HelperWatch() { thread_ = std::thread([this] { run(); }); }

HelperWatch::~HelperWatch() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HelperWatch::add(DecodeHelperProcess* helper) {
  {
    std::lock_guard lock(mutex_);
    helpers_.push_back(helper);
  }
  changed_.notify_all();
}

void HelperWatch::remove(DecodeHelperProcess* helper) {
  std::lock_guard lock(mutex_);
  std::erase(helpers_, helper);
}

void HelperWatch::noteEnded(Reason reason) {
  WatchCounts& counts = watchCounts();
  {
    std::lock_guard lock(counts.mutex);
    ++counts.of(reason);
  }
  counts.changed.notify_all();
}

int HelperWatch::helpersEnded(Reason reason) {
  WatchCounts& counts = watchCounts();
  std::lock_guard lock(counts.mutex);
  return counts.of(reason);
}

bool HelperWatch::waitUntilEnded(Reason reason, int count, std::chrono::milliseconds hangGuard) {
  WatchCounts& counts = watchCounts();
  std::unique_lock lock(counts.mutex);
  return counts.changed.wait_for(lock, hangGuard, [&] { return counts.of(reason) >= count; });
}

long long HelperWatch::looksDone() {
  WatchCounts& counts = watchCounts();
  std::lock_guard lock(counts.mutex);
  return counts.looks;
}

bool HelperWatch::waitUntilLooked(long long count, std::chrono::milliseconds hangGuard) {
  WatchCounts& counts = watchCounts();
  std::unique_lock lock(counts.mutex);
  return counts.changed.wait_for(lock, hangGuard, [&] { return counts.looks >= count; });
}

void HelperWatch::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Nothing to look at: wait for a helper; else look again each period.
    changed_.wait(lock, [this] { return closing_ || !helpers_.empty(); });
    changed_.wait_for(lock, std::chrono::milliseconds(decode_helper::kHelperWatchPeriodMilliseconds),
                      [this] { return closing_; });
    if (closing_) return;
    // Under the lock: a helper leaving waits until its look is done.
    for (DecodeHelperProcess* helper : helpers_) helper->watchStep();
    WatchCounts& counts = watchCounts();
    {
      std::lock_guard looked(counts.mutex);
      ++counts.looks;
    }
    counts.changed.notify_all();
  }
}

}  // namespace tessaly
