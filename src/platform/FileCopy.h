#pragma once
// Files copied block by block into new files.
//
// copyFileToNew: on the calling thread, so the copy of a large file (a
// finished movie, a song) can be stopped between two blocks: a stopped or
// failed copy removes what it wrote, and an existing file is never replaced.
//
// AbandonableFileCopy: on a thread of its own, which its owner can give up at
// once even while a read waits (a file on a stalled disk): the owner never
// waits for the copy.
//
// Both open the source without waiting on it and refuse what is not a
// regular file (platform/RegularFileCheck.h) before reading anything.

#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

enum class FileCopyResult {
  Copied,
  TargetExists,  // nothing written: a file of that name is there
  Cancelled,     // stopped on request; the partial file removed
  Failed,        // *error holds why; the partial file removed
};

// Copies `source` to `target`, which is made new (exclusively). `cancelled`
// (may be empty) is asked before each block; true stops the copy.
// `blockCopied` (tests, may be empty) runs after each block written.
// Any thread; blocking.
FileCopyResult copyFileToNew(const QString& source, const QString& target, const std::function<bool()>& cancelled,
                             QString* error = nullptr, const std::function<void()>& blockCopied = {});

// A copy of `source` to `target` on a thread this object starts. The copy
// is written into a part file beside the target ("<target>.part-XXXXXX") and
// renamed into place only when whole, never over an existing file: the
// target never holds part of a file.
//
// The callbacks run on the copy's thread, under the lock abandon() takes, so
// they must be quick (post to the main queue) and must not call abandon():
// `progress` after each block of 1 MiB (and once more for the empty read
// at the end) with the bytes copied and the source's size; `finished` once,
// when the target is made (`copied`) or the copy failed (`error`: a source
// that is not a regular file is refused in `subject`'s words). Neither runs
// once abandon() has returned.
//
// abandon() gives the copy up at once, whatever the copy's thread is doing:
// the part file is removed there and then, and the target is never left by
// a copy given up (one given up while it was being put in place is removed
// by the copy's thread). The lock abandon() takes is never held across a
// call on the disk, so a stalled disk holds the copy's thread only. A
// thread caught in a disk call that waits is let go (detached) and ends
// when its call returns, touching nothing but its own state; one that has
// ended is joined. The destructor abandons.
//
// Main thread or any one owner thread; the object itself is not shared.
class AbandonableFileCopy {
 public:
  struct Callbacks {
    std::function<void(qint64 copied, qint64 size)> progress;
    std::function<void(bool copied, const QString& error)> finished;
  };

  AbandonableFileCopy(const QString& source, const QString& target, const QString& subject, Callbacks callbacks);
  ~AbandonableFileCopy();
  AbandonableFileCopy(const AbandonableFileCopy&) = delete;
  AbandonableFileCopy& operator=(const AbandonableFileCopy&) = delete;

  // True when the copy had already made the target (it is the caller's
  // then); false when it stopped short, its part file removed.
  bool abandon();

  // Tests: copy threads that have not returned yet, the abandoned ones
  // included, and a wait (bounded by `milliseconds`, a hang guard) until
  // none is left. Any thread.
  static int threadsRunning();
  static bool waitUntilNoThreadRuns(int milliseconds);
  // Tests: runs on a copy's thread just before each of its calls on the
  // target's disk, named "create" (the part file), "sync" and "rename" (into
  // place); a hook that waits stands in for a disk that stalls there. Any
  // thread; empty removes it.
  static void setDiskCallHookForTesting(std::function<void(const char* call)> hook);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tessaly
