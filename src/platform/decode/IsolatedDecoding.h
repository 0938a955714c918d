#pragma once
// Routes the application's picture decodes (PictureDecodeRoute), clip and
// sound probes (MediaProbeRoute) and clip checks and stills (ClipDecodeRoute)
// through a pool of bounded helper processes (DecodeHelperPool), and gives
// each clip stream played (MediaStreamRoute) and each sound file read
// (SoundStreamRoute) a bounded helper of its own (StreamSession.h,
// SoundStreamSession.h), for as long as it lives; once sound is about to play
// (SoundStreamRoute::prepare()) two sound helpers are kept started ahead
// (WarmStreamHelpers), so a Play does not wait for its helpers to start. The application makes one at
// start, before any thread decodes, and lets it go at the end: the routes go
// back to what was installed before (in the application nothing, so nothing
// decodes any more), every helper is ended and reaped, and a call still in
// progress is refused rather than left waiting.

#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/WarmStreamHelpers.h"
#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/ClipDecodeRoute.h"
#include "platform/media/MediaProbeRoute.h"
#include "platform/media/MediaStreamRoute.h"
#include "platform/media/SoundStreamRoute.h"

#include <chrono>
#include <memory>
#include <optional>

namespace tessaly {

class IsolatedDecoding {
 public:
  explicit IsolatedDecoding(DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig());
  ~IsolatedDecoding();
  // What the destructor does, once: the routes put back, every helper ended
  // and the calls in progress waited for, until `deadline` when given (the
  // quit's). False when a call was still in progress then; it is left to its
  // thread, and the program must end without freeing what that thread uses.
  bool end(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  IsolatedDecoding(const IsolatedDecoding&) = delete;
  IsolatedDecoding& operator=(const IsolatedDecoding&) = delete;

  DecodeHelperPool& pool() { return *pool_; }
  // The helpers the sound streams take, started ahead once sound is about
  // to play (SoundStreamRoute::prepare()).
  WarmStreamHelpers& warmSoundHelpers() { return *warmSound_; }

  // Sound helpers kept started ahead: a song and a slide sound starting
  // together at a Play each find one.
  static constexpr int kWarmSoundHelpers = 2;

 private:
  std::shared_ptr<DecodeHelperPool> pool_;
  std::shared_ptr<WarmStreamHelpers> warmSound_;
  bool ended_ = false;
  // The routes installed before, put back at the end.
  struct {
    std::shared_ptr<const PictureDecodeRoute::Decoders> pictures;
    std::shared_ptr<const MediaProbeRoute::Probes> probes;
    std::shared_ptr<const MediaStreamRoute::Streams> streams;
    std::shared_ptr<const SoundStreamRoute::Streams> sounds;
    std::shared_ptr<const ClipDecodeRoute::Readers> clips;
  } previous_;
};

}  // namespace tessaly
