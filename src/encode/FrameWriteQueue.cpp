#include "encode/FrameWriteQueue.h"

#include <chrono>

namespace tessaly {

namespace {

// How often a producer waiting for a buffer asks whether to give up.
constexpr auto kGiveUpPoll = std::chrono::milliseconds(20);

}  // namespace

FrameWriteQueue::FrameWriteQueue(std::size_t frameBytes, int buffers, WriteFrame write)
    : frameBytes_(frameBytes), write_(std::move(write)) {
  storage_.resize(std::size_t(buffers > 0 ? buffers : 1));
  for (auto& buffer : storage_) {
    buffer.resize(frameBytes_);
    free_.push_back(buffer.data());
  }
  thread_ = std::thread([this] { run(); });
}

FrameWriteQueue::~FrameWriteQueue() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::uint8_t* FrameWriteQueue::acquire(const GiveUp& giveUp) {
  std::unique_lock lock(mutex_);
  while (free_.empty() && !failed_) {
    if (giveUp && giveUp()) return nullptr;
    changed_.wait_for(lock, kGiveUpPoll);
  }
  if (failed_) return nullptr;
  std::uint8_t* frame = free_.back();
  free_.pop_back();
  return frame;
}

void FrameWriteQueue::submit(std::uint8_t* frame) {
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(frame);
  }
  changed_.notify_all();
}

bool FrameWriteQueue::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || (queued_.empty() && !writing_); });
  return !failed_;
}

bool FrameWriteQueue::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void FrameWriteQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || (!queued_.empty() && !failed_); });
    if (quit_) return;
    std::uint8_t* frame = queued_.front();
    queued_.pop_front();
    writing_ = true;
    lock.unlock();
    const bool ok = write_(frame);
    lock.lock();
    writing_ = false;
    free_.push_back(frame);
    if (!ok) {
      failed_ = true;
      queued_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace tessaly
