#pragma once
// Hands read-back frames to a writer thread of their own, so the render
// thread goes on drawing the next frame while the last one is written into
// the frame pipe (a write of a whole frame waits for the pipe's reader,
// which only takes a frame once it has room for it).
//
// A fixed ring of frame buffers: the render thread takes a free one
// (acquire), fills it and queues it (submit); the writer thread writes the
// queued buffers in order through the write function and frees them. Once a
// write fails, nothing more is written, acquire() answers null and
// drain() false.
//
// A write function may hand the frame to the pipe by reference instead of
// copying it (the pipe's reader then reads the buffer itself): given
// `unread`, which answers how many written bytes the reader has not taken
// yet, the queue reuses a written buffer only once the reader has taken all
// of it, and drain() waits for that too.
//
// Waits: a producer waiting while a frame is queued or being written sleeps
// until that write ends; `giveUp` is asked at each wake-up, so a condition
// that should end the wait must end the write too (the write function's own
// stop). Only while every buffer not free is lent to the pipe, whose reader
// takes it without a word, does it look again every millisecond.
//
// Threads: acquire, submit, drain and failed are for one producer thread;
// the write function runs on the writer thread only. The destructor stops
// the writer (frames still queued are dropped) and joins it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tessaly {

class FrameWriteQueue {
 public:
  // Writes one frame; false stops the queue. Runs on the writer thread.
  using WriteFrame = std::function<bool(const std::uint8_t* frame)>;
  // Asked as the producer waits for a free buffer; true gives up.
  using GiveUp = std::function<bool()>;
  // Bytes written that the reader has not taken yet.
  using UnreadBytes = std::function<std::size_t()>;

  FrameWriteQueue(std::size_t frameBytes, int buffers, WriteFrame write, UnreadBytes unread = {});
  ~FrameWriteQueue();
  FrameWriteQueue(const FrameWriteQueue&) = delete;
  FrameWriteQueue& operator=(const FrameWriteQueue&) = delete;

  std::size_t frameBytes() const { return frameBytes_; }
  // A free buffer of frameBytes() bytes, waiting while all are queued;
  // null when a write has failed or `giveUp` answered true while waiting.
  std::uint8_t* acquire(const GiveUp& giveUp);
  // Queues the buffer acquire() gave, to be written after those before it.
  void submit(std::uint8_t* frame);
  // Waits until every queued frame is written (and, with `unread`, taken
  // by the reader); false when a write failed or `giveUp` answered true.
  bool drain(const GiveUp& giveUp = {});
  // True once a write has failed.
  bool failed() const;

 private:
  void run();
  // With the mutex held: sleeps until a write ends, or a moment while only
  // lent buffers are out.
  void waitForChange(std::unique_lock<std::mutex>& lock);
  // With the mutex held: frees the written buffers the reader has taken.
  void freeTaken();

  const std::size_t frameBytes_;
  const WriteFrame write_;
  const UnreadBytes unread_;
  std::vector<std::vector<std::uint8_t>> storage_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t*> free_;
  std::deque<std::uint8_t*> queued_;
  // Written, maybe not taken yet: each with the count of bytes written up
  // to its end.
  std::deque<std::pair<std::uint8_t*, std::uint64_t>> written_;
  std::uint64_t bytesWritten_ = 0;
  bool writing_ = false;  // the writer holds a frame it has taken off the queue
  bool failed_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace tessaly
