#pragma once
// Sound files the window's thread asks about without waiting on a helper:
// each ask (a sound file's facts, MediaProbeRoute, so in a helper in the
// application, or any other reading a window needs, such as a song's copy
// and tags) runs on the queue's own worker thread, one after another in the
// order asked, and its answer runs on the main thread. The window's thread
// returns at once however long the helpers stay busy; what it shows
// meanwhile (a Play button showing Stop, a song's length not yet known) is
// the asker's choice.
//
// Asks belong to a batch the asker drops when the answer is no longer wanted
// (another song chosen, Stop pressed, the panel closed): its asks not yet
// run are skipped and its answers not yet delivered are dropped, so no
// answer reaches a closed panel. A file's facts the queue's cache already
// holds (AudioAssetCache: the same size and modification time) are answered
// at once, before askAsset() returns.
//
// Ownership: the destructor skips what is queued, ends the reading under
// way (its helper is ended, ReadingStopScope.h) and joins the worker, which
// then never waits for a helper. A queue is owned by what goes only at the
// end (the main window's controller, at the quit); a panel drops its batch
// and never waits.
//
// Threads: the asks, newBatch(), Batch::drop() and the destructor on the
// main thread (without an application object, answers run on the worker at
// once); endAsks() and waiting() on any.

#include "platform/media/AudioAsset.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace tessaly {

class AudioAssetCache;
class SerialQueue;

class SoundAsks {
 public:
  class Batch {
   public:
    void drop() { dropped_.store(true); }
    bool dropped() const { return dropped_.load(); }

   private:
    std::atomic<bool> dropped_{false};
  };

  explicit SoundAsks(QString label);
  ~SoundAsks();
  SoundAsks(const SoundAsks&) = delete;
  SoundAsks& operator=(const SoundAsks&) = delete;

  static std::shared_ptr<Batch> newBatch() { return std::make_shared<Batch>(); }

  // The file's facts (an asset whose hasAudio() is false for a file that
  // cannot be read or has no sound); `answer` runs on the main thread unless
  // `batch` was dropped by then, at once when the cache knows the file.
  void askAsset(const std::shared_ptr<Batch>& batch, const QString& path,
                std::function<void(const AudioAsset& asset)> answer);
  // Runs `work` on the worker; `answer` gets its result on the main thread
  // unless `batch` was dropped by then. `work` reads only what it was handed.
  template <class Result>
  void ask(const std::shared_ptr<Batch>& batch, std::function<Result()> work,
           std::function<void(const Result&)> answer) {
    post(batch, [work = std::move(work), answer = std::move(answer)]() mutable -> std::function<void()> {
      return [result = work(), answer = std::move(answer)] { answer(result); };
    });
  }

  // Ends the reading under way and every one asked afterwards at once (a
  // probe answers no sound; other work sees its helpers refuse), for an
  // owner about to go whose helpers are wanted elsewhere first (the quit).
  void endAsks();
  // Asks queued or running now.
  std::size_t waiting() const;

 private:
  struct Shared;
  // `job` runs on the worker inside the queue's stop scope and gives back
  // what to run on the main thread.
  void post(const std::shared_ptr<Batch>& batch, std::function<std::function<void()>()> job);

  const QString label_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<SerialQueue> worker_;
};

}  // namespace tessaly
