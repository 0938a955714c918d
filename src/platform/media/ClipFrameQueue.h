#pragma once
// A clip's pictures decoded ahead on a worker thread of their own, so the
// thread that shows them (the preview draws on the GUI thread) never opens,
// rewinds or decodes the clip: it only takes pictures that are ready.
//
// The worker opens the clip (MediaStreamRoute: in this process or in a
// helper of its own, with picture slots for those waiting and three more:
// the one being decoded, the one shown and the one being uploaded), then
// keeps up to `depth` pictures waiting in presentation order; restart()
// rewinds it. When the clip ends or fails the worker ends and lets the
// reader go; the pictures already decoded can still be taken.
//
// Threads: every member may be called from any thread. The destructor asks
// the worker to stop, ends its reading (a helper's request in progress, or
// its open, returns at once: ReadingInterrupt) and hands the joining to the
// shared pool, so it never waits for a picture being decoded, and the pool
// never waits for a helper that stopped answering.

#include "platform/media/ClipStream.h"

#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tessaly {

class ClipFrameQueue {
 public:
  enum class Take {
    Picture,  // *out is the next picture
    NotYet,   // the worker has not decoded far enough: ask again later
    End,      // no picture will come (the clip ended, or failed: errorString())
  };

  // Pictures larger than `bound` (when not empty) are scaled down to fit it
  // on the worker.
  explicit ClipFrameQueue(const QString& path, int depth = 3, QSize bound = {});
  ~ClipFrameQueue();
  ClipFrameQueue(const ClipFrameQueue&) = delete;
  ClipFrameQueue& operator=(const ClipFrameQueue&) = delete;

  // Drops `discard` pictures, then takes the next one. Never waits: when
  // fewer are ready, nothing is dropped and the answer is NotYet, unless
  // the worker is held by a full queue, when all but the newest go and the
  // newest is taken (the caller is as far behind as it can catch up).
  Take take(quint64 discard, std::shared_ptr<const ClipFrame>* out);
  // The next picture taken is the clip's first again. Returns at once.
  void restart();
  // True until the first picture has been taken since the start or a restart.
  bool atStart() const;
  // True from the moment the worker's stream begins replacing a reader it
  // lost (ClipStream::setReplacingObserver) until the picture that read
  // brings, or the end: the clip has not fallen behind the show, it is
  // away for that moment (the pictures already waiting are not enough for
  // a pacing that wants to drop some, and are kept for after it).
  bool replacingReader() const;
  // True when a picture is waiting to be taken, or none will come. When it
  // answers false, `whenReady` (if given) runs once, on the worker, as soon
  // as that changes; a later call's replaces it.
  bool pictureReadyOrNoneComing(std::function<void()> whenReady = {}) const;
  QString errorString() const;

  // Runs `observer` on the worker each time it calls the decoder (tests
  // check that the thread showing the pictures never does).
  static void setDecodeObserverForTesting(std::function<void()> observer);

 private:
  struct Shared;
  static void run(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace tessaly
