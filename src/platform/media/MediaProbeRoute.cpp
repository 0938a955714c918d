#include "platform/media/MediaProbeRoute.h"

#include "platform/RouteSlot.h"

namespace tessaly {

namespace {

RouteSlot<MediaProbeRoute::Probes> g_probeRoute;

std::shared_ptr<const MediaProbeRoute::Probes> currentProbes() { return g_probeRoute.current(); }

}  // namespace

ClipInfo MediaProbeRoute::probeClip(const QString& path, QString* error) {
  if (const auto route = currentProbes()) return route->clip(path, error);
  return ClipReader::probe(path, error);
}

AudioFileInfo MediaProbeRoute::probeSound(const QString& path, QString* error) {
  if (const auto route = currentProbes()) return route->sound(path, error);
  return AudioFileReader::probe(path, error);
}

void MediaProbeRoute::install(std::shared_ptr<const Probes> probes) {
  g_probeRoute.install(std::move(probes));
}

}  // namespace tessaly
