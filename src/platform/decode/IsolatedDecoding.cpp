#include "platform/decode/IsolatedDecoding.h"

#include "platform/decode/SoundStreamSession.h"
#include "platform/decode/StreamHelperLink.h"
#include "platform/decode/StreamSession.h"

#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/ClipDecodeRoute.h"
#include "platform/media/MediaProbeRoute.h"
#include "platform/media/MediaStreamRoute.h"
#include "platform/media/SoundStreamRoute.h"

namespace tessaly {

IsolatedDecoding::IsolatedDecoding(DecodeHelperPool::Config config)
    : pool_(std::make_shared<DecodeHelperPool>(config)),
      warmSound_(std::make_shared<WarmStreamHelpers>(config, kWarmSoundHelpers)) {
  // Each route holds the pool, so a call that took a route keeps it alive.
  auto pictures = std::make_shared<PictureDecodeRoute::Decoders>();
  pictures->file = [pool = pool_](const QString& path, const DecodeOptions& options) {
    return pool->decodeFile(path, options);
  };
  pictures->data = [pool = pool_](const QByteArray& bytes, const DecodeOptions& options, const QString& hint) {
    return pool->decodeData(bytes, options, hint);
  };
  pictures->edit = [pool = pool_](const QString& path, const QByteArray& bytes, const QString& hint,
                                  const PictureEdit& edit) { return pool->editPicture(path, bytes, hint, edit); };
  auto probes = std::make_shared<MediaProbeRoute::Probes>();
  probes->clip = [pool = pool_](const QString& path, QString* error) { return pool->probeClip(path, error); };
  probes->sound = [pool = pool_](const QString& path, QString* error) { return pool->probeSound(path, error); };
  // Each stream a helper of its own, started as the pool starts its helpers.
  auto streams = std::make_shared<MediaStreamRoute::Streams>();
  streams->clip = [config](const QString& path, QSize bound, int picturesHeld, QString* error,
                           const std::shared_ptr<ReadingInterrupt>& interrupt) {
    return openClipStreamInHelper(config, path, bound, picturesHeld, error, interrupt);
  };
  auto sounds = std::make_shared<SoundStreamRoute::Streams>();
  sounds->sound = [config, warm = warmSound_](const QString& path, AudioReadFormat format, QString* error,
                                             const std::shared_ptr<ReadingInterrupt>& interrupt) {
    return openSoundStreamInHelper(config, path, format, error, interrupt, warm.get());
  };
  sounds->prepare = [warm = warmSound_] { warm->fill(); };
  auto clips = std::make_shared<ClipDecodeRoute::Readers>();
  clips->open = [pool = pool_](const QString& path, QString* error) { return pool->openClip(path, error); };
  clips->still = [pool = pool_](const QString& path, double seconds, QSize bound, QString* error) {
    return pool->clipStill(path, seconds, bound, error);
  };
  previous_.pictures = PictureDecodeRoute::install(std::move(pictures));
  previous_.probes = MediaProbeRoute::install(std::move(probes));
  previous_.streams = MediaStreamRoute::install(std::move(streams));
  previous_.sounds = SoundStreamRoute::install(std::move(sounds));
  previous_.clips = ClipDecodeRoute::install(std::move(clips));
}

IsolatedDecoding::~IsolatedDecoding() { end(); }

bool IsolatedDecoding::end(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (ended_) return true;
  ended_ = true;
  PictureDecodeRoute::install(std::move(previous_.pictures));
  MediaProbeRoute::install(std::move(previous_.probes));
  MediaStreamRoute::install(std::move(previous_.streams));
  SoundStreamRoute::install(std::move(previous_.sounds));
  ClipDecodeRoute::install(std::move(previous_.clips));
  warmSound_->shutdown();
  const bool streamsEnded = endStreamHelpers(deadline);
  return pool_->shutdown(deadline) && streamsEnded;
}

}  // namespace tessaly
