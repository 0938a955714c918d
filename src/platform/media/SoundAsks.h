#pragma once
// Sound files the window's thread asks about without waiting on a helper:
// each ask (a sound file's facts, MediaProbeRoute, so in a helper in the
// application, or any other reading a window needs, such as a song's copy
// and tags) runs on an AskQueue's worker, and its answer runs on the main
// thread. What the window shows meanwhile (a Play button showing Stop, a
// song's length not yet known) is the asker's choice. A batch is dropped
// when another song is chosen, Stop pressed or the panel closed; batches,
// ownership and threads are AskQueue's.
//
// A file's facts the queue's cache already holds (AudioAssetCache: the same
// size and modification time) are answered at once, before askAsset()
// returns.

#include "platform/AskQueue.h"
#include "platform/media/AudioAsset.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace tessaly {

class AudioAssetCache;

class SoundAsks {
 public:
  using Batch = AskQueue::Batch;

  explicit SoundAsks(QString label);

  static std::shared_ptr<Batch> newBatch() { return AskQueue::newBatch(); }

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
    queue_.post(batch, [work = std::move(work), answer = std::move(answer)]() mutable -> std::function<void()> {
      return [result = work(), answer = std::move(answer)] { answer(result); };
    });
  }

  // Ends the reading under way and every one asked afterwards at once (a
  // probe answers no sound; other work sees its helpers refuse), for an
  // owner about to go whose helpers are wanted elsewhere first (the quit).
  void endAsks() { queue_.endAsks(); }
  // Asks queued or running now.
  std::size_t waiting() const { return queue_.waiting(); }

 private:
  // Read on the main thread and filled by the worker's asks, which hold it
  // too.
  const std::shared_ptr<AudioAssetCache> assets_;
  AskQueue queue_;
};

}  // namespace tessaly
