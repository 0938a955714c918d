#pragma once
// One file of a mix as it plays, opened and read ahead on a thread of its
// own, so that the thread that mixes for the sound device never waits on it:
// take() hands out the samples that are there and silence for the frames
// that are not (the file still opening, its helper slow or stalled until its
// watchdog ends it), and the rest of the mix plays on.
//
// The file is opened through SoundStreamRoute, placed at `seconds` into it,
// and its samples are kept by the mix frame they play at (the first at
// `firstFrame`), at most kAheadFrames beyond the frames taken. A file that
// falls behind stays in step with the mix: the samples it reads for frames
// already played are dropped, so once it catches up it is heard at the frame
// it belongs to, never later.
//
// Threads: take(), holds() and readingStoppedError() from the mixing thread;
// interrupt() from any. The destructor ends the reading at once (the helper
// is ended, not waited for) and joins the thread.

#include "platform/media/ReadingInterrupt.h"
#include "platform/media/SoundStream.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

class SoundReadAhead {
 public:
  static constexpr std::int64_t kAheadFrames = 44100;  // a second at the mix's rate

  // Reads `path` in `format` from `seconds` into it; its first frame plays
  // at the mix's frame `firstFrame`. `mixInterrupt` (may be null) ends this
  // reading too when interrupted.
  SoundReadAhead(const QString& path, AudioReadFormat format, double seconds, std::int64_t firstFrame,
                 const std::shared_ptr<ReadingInterrupt>& mixInterrupt);
  ~SoundReadAhead();
  SoundReadAhead(const SoundReadAhead&) = delete;
  SoundReadAhead& operator=(const SoundReadAhead&) = delete;

  // Writes the file's samples of the mix's frames [from, from + count) to
  // `out` (interleaved), silence where it has none; frames before `from`
  // are let go of. `from` never goes back. Never waits.
  void take(std::int64_t from, std::int64_t count, float* out);

  // Whether take(from, count) would give the file's samples for every frame
  // (or the file has nothing more to give: it ended, failed or was stopped).
  bool holds(std::int64_t from, std::int64_t count) const;

  // Why the file's reading was stopped from outside its decoder (its helper
  // crashed, stalled or passed a bound), naming it; empty while it reads.
  QString readingStoppedError() const;

  // Ends the reading now: the helper is ended, the reading thread returns.
  void interrupt();

 private:
  void run(const QString& path, double seconds);
  // Lets go of the samples before `frame`; with mutex_ held.
  void dropBefore(std::int64_t frame);

  const AudioReadFormat format_;
  const std::shared_ptr<ReadingInterrupt> interrupt_ = std::make_shared<ReadingInterrupt>();
  const std::shared_ptr<ReadingInterrupt> mixInterrupt_;
  int mixStep_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<float> samples_;   // the frames [held_, read_)
  std::int64_t held_ = 0;        // the first frame held
  std::int64_t read_ = 0;        // one past the last frame read
  std::int64_t taken_ = 0;       // the frames before this are played
  bool ended_ = false;           // nothing more comes: the file ended, failed or was let go of
  bool stopping_ = false;
  QString stopped_;

  std::thread thread_;  // last: started once the rest is made
};

}  // namespace tessaly
