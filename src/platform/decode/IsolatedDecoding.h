#pragma once
// Routes the application's picture decodes (PictureDecodeRoute), clip and
// sound probes (MediaProbeRoute) and clip checks and stills (ClipDecodeRoute)
// through a pool of bounded helper processes (DecodeHelperPool), and gives
// each clip stream played (MediaStreamRoute) and each sound file read
// (SoundStreamRoute) a bounded helper of its own (StreamSession.h,
// SoundStreamSession.h), for as long as it lives. The application makes one at
// start, before any thread decodes, and lets it go at the end: the routes go
// back to in-process decoding, every helper is ended and reaped, and a call
// still in progress is refused rather than left waiting.

#include "platform/decode/DecodeHelperPool.h"

#include <memory>

namespace tessaly {

class IsolatedDecoding {
 public:
  explicit IsolatedDecoding(DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig());
  ~IsolatedDecoding();
  IsolatedDecoding(const IsolatedDecoding&) = delete;
  IsolatedDecoding& operator=(const IsolatedDecoding&) = delete;

  DecodeHelperPool& pool() { return *pool_; }

 private:
  std::shared_ptr<DecodeHelperPool> pool_;
};

}  // namespace tessaly
