/*
 * Runs the three-buffer hand-over. The constructor makes every buffer idle.
 * allocYUVDataFromIdlePool moves one from the idle deque to the producer. addDataToPendingQueue
 * queues it for the consumer. getDataFromPendingQueue hands it out in order, and
 * freeYUVDataToIdelPool returns it to the idle deque. One mutex guards both deques and the frame
 * size. allBuffers_ is written only here, in the constructor, so the ownership checks need no
 * other writer.
 */
#include "encode/EncoderBufferManager.h"

#include <algorithm>

namespace tessaly {

EncoderBufferManager::EncoderBufferManager(std::uint32_t yuvBufferSize, std::uint32_t wavBufferSize)
    : uYUVBufferSize_(yuvBufferSize), uWAVBufferSize_(wavBufferSize) {
  for (int i = 0; i < kFrameBufferCount; ++i) {
    // Each buffer is also recorded in allBuffers_, so a later free can be checked against the set
    // the manager made.
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(yuvBufferSize, std::uint8_t(0));
    allBuffers_.push_back(buffer);
    yuvBufferPool_.push_back(std::move(buffer));
  }
}

EncoderFrameBuffer EncoderBufferManager::allocYUVDataFromIdlePool() {
  // Looking and taking under one hold of the lock: nobody can empty the pool
  // in between.
  std::lock_guard lock(lockYUVBuffer_);
  if (yuvBufferPool_.empty()) return nullptr;
  EncoderFrameBuffer buffer = std::move(yuvBufferPool_.front());
  yuvBufferPool_.pop_front();
  // Restores the length a consumer may have changed and applies any new size: after
  // setUYUVBufferSize(8294400), a 3686400-byte buffer grows to 8294400 here.
  buffer->resize(uYUVBufferSize_);
  return buffer;
}

void EncoderBufferManager::addDataToPendingQueue(EncoderFrameBuffer buffer) {
  // Null is dropped so it cannot be taken for the end mark.
  if (!buffer) return;
  std::lock_guard lock(lockYUVBuffer_);
  yuvUsingArray_.push_back(std::move(buffer));
}

void EncoderBufferManager::addEOFToPendingQueue() {
  std::lock_guard lock(lockYUVBuffer_);
  yuvUsingArray_.push_back(nullptr);
}

EncoderFrameBuffer EncoderBufferManager::getDataFromPendingQueue(bool* eof) {
  std::lock_guard lock(lockYUVBuffer_);
  if (eof) *eof = false;
  if (yuvUsingArray_.empty()) return nullptr;
  EncoderFrameBuffer entry = std::move(yuvUsingArray_.front());
  yuvUsingArray_.pop_front();
  // Both the end mark and an empty queue return nullptr; only *eof tells them apart.
  if (!entry && eof) *eof = true;
  return entry;
}

bool EncoderBufferManager::owns(const EncoderFrameBuffer& buffer) const {
  // Compares pointers, not contents; callers hold the lock.
  return std::find(allBuffers_.begin(), allBuffers_.end(), buffer) != allBuffers_.end();
}

bool EncoderBufferManager::freeYUVDataToIdelPool(const EncoderFrameBuffer& buffer) {
  if (!buffer) return false;
  std::lock_guard lock(lockYUVBuffer_);
  // A second free of the same buffer would let two users fill it at once.
  if (!owns(buffer)) return false;
  // A buffer already idle or still pending is refused, so the pool never holds one twice.
  if (std::find(yuvBufferPool_.begin(), yuvBufferPool_.end(), buffer) != yuvBufferPool_.end()) return false;
  if (std::find(yuvUsingArray_.begin(), yuvUsingArray_.end(), buffer) != yuvUsingArray_.end()) return false;
  yuvBufferPool_.push_back(buffer);
  return true;
}

std::uint32_t EncoderBufferManager::uYUVBufferSize() const {
  std::lock_guard lock(lockYUVBuffer_);
  return uYUVBufferSize_;
}

void EncoderBufferManager::setUYUVBufferSize(std::uint32_t size) {
  std::lock_guard lock(lockYUVBuffer_);
  // Buffers already handed out keep their length until they are taken again.
  uYUVBufferSize_ = size;
}

int EncoderBufferManager::idleCount() const {
  std::lock_guard lock(lockYUVBuffer_);
  return int(yuvBufferPool_.size());
}

int EncoderBufferManager::pendingCount() const {
  std::lock_guard lock(lockYUVBuffer_);
  return int(yuvUsingArray_.size());
}

}  // namespace tessaly
