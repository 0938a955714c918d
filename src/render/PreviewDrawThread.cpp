/*
 * Runs the preview's frame and still jobs on one worker thread, which a condition variable wakes
 * when a request sets a flag. Repeated requests made before the worker reads the flags collapse
 * into a single run.
 */
#include "render/PreviewDrawThread.h"

#include <utility>

namespace tessaly {

// thread_ is declared last, so jobs_ and the flags exist before run starts.
PreviewDrawThread::PreviewDrawThread(Jobs jobs) : jobs_(std::move(jobs)), thread_([this] { run(); }) {}

PreviewDrawThread::~PreviewDrawThread() { stop(); }

void PreviewDrawThread::requestFrame() {
  {
    std::lock_guard lock(mutex_);
    frameDue_ = true;
  }
  wake_.notify_one();
}

void PreviewDrawThread::requestStill() {
  {
    std::lock_guard lock(mutex_);
    stillDue_ = true;
  }
  wake_.notify_one();
}

void PreviewDrawThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void PreviewDrawThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || frameDue_ || stillDue_; });
    // Stopping takes precedence, so any pending still or frame is dropped.
    if (stopping_) return;
    const bool still = std::exchange(stillDue_, false);
    const bool frame = std::exchange(frameDue_, false);
    // The lock is released while the jobs run, so requests never wait on drawing.
    lock.unlock();
    if (still && jobs_.still) jobs_.still();
    if (frame && jobs_.frame) jobs_.frame();
    lock.lock();
  }
}

}  // namespace tessaly
