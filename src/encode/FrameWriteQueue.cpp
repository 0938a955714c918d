#include "encode/FrameWriteQueue.h"

#include <chrono>

namespace tessaly {

namespace {

// How often a waiting producer looks whether the reader has taken a
// buffer lent to the pipe (nothing tells it: a pipe wakes its writer when
// it has room, not when its reader has read past a given byte).
constexpr auto kTakenPoll = std::chrono::milliseconds(1);

}  // namespace

FrameWriteQueue::FrameWriteQueue(std::size_t frameBytes, int buffers, WriteFrame write, UnreadBytes unread)
    : frameBytes_(frameBytes), write_(std::move(write)), unread_(std::move(unread)) {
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
  for (;;) {
    // Lent buffers are looked at (a system call) only when none is free.
    if (free_.empty()) freeTaken();
    if (!free_.empty() || failed_) break;
    if (giveUp && giveUp()) return nullptr;
    waitForChange(lock);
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

bool FrameWriteQueue::drain(const GiveUp& giveUp) {
  std::unique_lock lock(mutex_);
  for (;;) {
    freeTaken();
    if (failed_ || (queued_.empty() && !writing_ && written_.empty())) return !failed_;
    if (giveUp && giveUp()) return false;
    waitForChange(lock);
  }
}

void FrameWriteQueue::waitForChange(std::unique_lock<std::mutex>& lock) {
  // A frame queued or being written: the end of its write (or its failure,
  // which the write's own stop condition brings) is the event.
  if (writing_ || !queued_.empty()) {
    changed_.wait(lock);
    return;
  }
  // Only buffers lent to the pipe are out: the reader takes them with no
  // one to say so, so look again soon.
  changed_.wait_for(lock, kTakenPoll);
}

void FrameWriteQueue::freeTaken() {
  if (written_.empty()) return;
  if (!unread_) {
    for (const auto& [frame, end] : written_) free_.push_back(frame);
    written_.clear();
    return;
  }
  const std::uint64_t unread = unread_();
  // Everything written after a frame's end came after it through the
  // pipe: once fewer bytes than that are unread, the frame has been taken.
  while (!written_.empty() && bytesWritten_ - written_.front().second >= unread) {
    free_.push_back(written_.front().first);
    written_.pop_front();
  }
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
    bytesWritten_ += frameBytes_;
    written_.emplace_back(frame, bytesWritten_);
    freeTaken();
    if (!ok) {
      failed_ = true;
      queued_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace tessaly
