#include "platform/media/MediaProbeRoute.h"

#include <mutex>

namespace tessaly {

namespace {

std::mutex g_lock;
std::shared_ptr<const MediaProbeRoute::Probes> g_probes;

std::shared_ptr<const MediaProbeRoute::Probes> currentProbes() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_probes;
}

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
  std::lock_guard<std::mutex> lock(g_lock);
  g_probes = std::move(probes);
}

}  // namespace tessaly
