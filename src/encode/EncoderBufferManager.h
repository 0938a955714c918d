#pragma once
// A small pool of frame buffers that hands frames from a render thread to an
// encoder in memory: the producer takes an idle buffer, fills it and queues
// it as pending; the consumer takes pending buffers in order, copies them out
// and gives them back to the idle pool. An end mark in the pending queue ends
// the stream. Three buffers: the producer is at most three frames ahead.
//
// A buffer is a shared byte vector. While it is out of the pool (being filled
// by the producer, pending, or being read by the consumer) the manager never
// hands it out again: the pool takes back only buffers it made, and only once.
//
// Threads: built for one producer and one consumer on different threads;
// every operation is atomic under the frame lock. Waiting is the callers'
// business (they poll).
//
// Beside it, the argument objects the threads take: YUVCreateThreadParam for
// a render thread that fills the manager's buffers, MP4EncoderThreadParam and
// WAVCreateThreadParam for an encoder and a sound writer.

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

class EncoderController;
class GLContext;

using EncoderFrameBuffer = std::shared_ptr<std::vector<std::uint8_t>>;

class EncoderBufferManager {
 public:
  static constexpr std::uint32_t kDefaultYUVBufferSize = 1280u * 720u * 4u;
  static constexpr std::uint32_t kDefaultWAVBufferSize = 2048u;
  static constexpr int kFrameBufferCount = 3;

  EncoderBufferManager() : EncoderBufferManager(kDefaultYUVBufferSize, kDefaultWAVBufferSize) {}
  // Makes three zero-filled frame buffers of `yuvBufferSize` bytes, all idle.
  EncoderBufferManager(std::uint32_t yuvBufferSize, std::uint32_t wavBufferSize);
  EncoderBufferManager(const EncoderBufferManager&) = delete;
  EncoderBufferManager& operator=(const EncoderBufferManager&) = delete;

  // Takes the first idle buffer, its length set back to the frame size;
  // nullptr when none is idle.
  EncoderFrameBuffer allocYUVDataFromIdlePool();
  // Appends a filled buffer to the pending queue (nullptr is ignored: only
  // addEOFToPendingQueue() ends the stream).
  void addDataToPendingQueue(EncoderFrameBuffer buffer);
  // Appends the end mark.
  void addEOFToPendingQueue();
  // Takes the first pending entry: a buffer (and *eof false), the end mark
  // (nullptr and *eof true), or nullptr and *eof false when the queue is
  // empty. `eof` may be null.
  EncoderFrameBuffer getDataFromPendingQueue(bool* eof);
  // Gives a buffer back to the idle pool. Buffers the manager did not make,
  // and buffers already idle or still pending, are refused (false), so no
  // buffer is ever handed out twice.
  bool freeYUVDataToIdelPool(const EncoderFrameBuffer& buffer);

  // The frame size, bytes. A new size applies to buffers taken from now on.
  std::uint32_t uYUVBufferSize() const;
  void setUYUVBufferSize(std::uint32_t size);
  std::uint32_t uWAVBufferSize() const { return uWAVBufferSize_; }

  // Counts, for callers that report how full the hand-over is.
  int idleCount() const;
  int pendingCount() const;

 private:
  bool owns(const EncoderFrameBuffer& buffer) const;

  mutable std::mutex lockYUVBuffer_;
  std::mutex lockWAVBuffer_;
  std::uint32_t uYUVBufferSize_;
  std::uint32_t uWAVBufferSize_;
  std::vector<EncoderFrameBuffer> allBuffers_;   // every buffer the manager made
  std::deque<EncoderFrameBuffer> yuvBufferPool_;  // idle
  std::deque<EncoderFrameBuffer> yuvUsingArray_;  // pending; nullptr is the end mark
  std::deque<std::vector<std::uint8_t>> wavBufferPool_;
  std::deque<std::vector<std::uint8_t>> wavUsingArray_;
};

// What a render thread that fills the manager's buffers is given.
struct YUVCreateThreadParam {
  GLContext* mainContext = nullptr;  // the context its own one shares; not owned
  std::shared_ptr<EncoderBufferManager> encodeBufferManager;
  std::shared_ptr<EncoderController> encoderController;
};

// What an encoder thread reading the manager's buffers is given.
struct MP4EncoderThreadParam {
  std::shared_ptr<EncoderController> encoderController;
  QString strFullOutputFileName;
  std::shared_ptr<EncoderBufferManager> encodeBufferManager;
  std::shared_ptr<QIODevice> yuvPipe;
  std::shared_ptr<QIODevice> fileHandleWAVRead;
};

// What a sound-writing thread is given.
struct WAVCreateThreadParam {
  std::shared_ptr<QIODevice> fileHandleWAVWrite;
};

}  // namespace tessaly
