#include "platform/decode/IsolatedDecoding.h"

#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/ClipDecodeRoute.h"
#include "platform/media/MediaProbeRoute.h"

namespace tessaly {

IsolatedDecoding::IsolatedDecoding(DecodeHelperPool::Config config)
    : pool_(std::make_shared<DecodeHelperPool>(std::move(config))) {
  // Each route holds the pool, so a call that took a route keeps it alive.
  auto pictures = std::make_shared<PictureDecodeRoute::Decoders>();
  pictures->file = [pool = pool_](const QString& path, const DecodeOptions& options) {
    return pool->decodeFile(path, options);
  };
  pictures->data = [pool = pool_](const QByteArray& bytes, const DecodeOptions& options, const QString& hint) {
    return pool->decodeData(bytes, options, hint);
  };
  auto probes = std::make_shared<MediaProbeRoute::Probes>();
  probes->clip = [pool = pool_](const QString& path, QString* error) { return pool->probeClip(path, error); };
  probes->sound = [pool = pool_](const QString& path, QString* error) { return pool->probeSound(path, error); };
  auto clips = std::make_shared<ClipDecodeRoute::Readers>();
  clips->open = [pool = pool_](const QString& path, QString* error) { return pool->openClip(path, error); };
  clips->still = [pool = pool_](const QString& path, double seconds, QSize bound, QString* error) {
    return pool->clipStill(path, seconds, bound, error);
  };
  PictureDecodeRoute::install(std::move(pictures));
  MediaProbeRoute::install(std::move(probes));
  ClipDecodeRoute::install(std::move(clips));
}

IsolatedDecoding::~IsolatedDecoding() {
  PictureDecodeRoute::install(nullptr);
  MediaProbeRoute::install(nullptr);
  ClipDecodeRoute::install(nullptr);
  pool_->shutdown();
}

}  // namespace tessaly
