#pragma once
// Opens sound files ahead of their use on a thread of its own, so that the
// thread that will read them (the player's output) does not wait while a
// file's decoder starts (through SoundStreamRoute, a helper process: tens of
// milliseconds).
//
// request() hands the thread a file to open and place at a time; the answer
// is taken with Pending::take(), which waits only if the open has not ended
// yet. A pending open no one holds any more is skipped. The thread starts on
// the first request and is joined by the destructor (after the open in
// progress, if any, ends).
//
// Threads: request() from any thread; each Pending is taken by one thread.

#include "platform/media/ReadingInterrupt.h"
#include "platform/media/SoundStream.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tessaly {

class SoundOpenAhead {
 public:
  class Pending {
   public:
    // Waits until the open has ended; the stream placed at its time, or
    // nullptr when the file could not be opened or placed (or the opener
    // was destroyed first).
    std::unique_ptr<SoundStream> take();

   private:
    friend class SoundOpenAhead;
    QString path_;
    AudioReadFormat format_;
    double seconds_ = 0.0;
    std::mutex mutex_;
    std::condition_variable done_;
    bool ended_ = false;
    std::unique_ptr<SoundStream> stream_;
  };

  // `interrupt` (may be null) ends the opens' and the opened streams'
  // reading at once when interrupted (SoundStreamRoute::openSound).
  explicit SoundOpenAhead(std::shared_ptr<ReadingInterrupt> interrupt = {}) : interrupt_(std::move(interrupt)) {}
  ~SoundOpenAhead();
  SoundOpenAhead(const SoundOpenAhead&) = delete;
  SoundOpenAhead& operator=(const SoundOpenAhead&) = delete;

  // Opens `path` for reading in `format` and seeks it to `seconds` (when above 0).
  std::shared_ptr<Pending> request(const QString& path, AudioReadFormat format, double seconds);

 private:
  void run();
  static void finish(Pending& pending, std::unique_ptr<SoundStream> stream);

  const std::shared_ptr<ReadingInterrupt> interrupt_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::weak_ptr<Pending>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tessaly
