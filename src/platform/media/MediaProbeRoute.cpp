/*
 * Sends each probe to the route installed last. With no route installed it refuses in words and
 * returns an empty info.
 */
#include "platform/media/MediaProbeRoute.h"

#include "platform/RouteSlot.h"

namespace tessaly {

namespace {

// Holds the installed Probes; installing replaces them while calls already running keep their own
// reference.
RouteSlot<MediaProbeRoute::Probes> g_probeRoute;

std::shared_ptr<const MediaProbeRoute::Probes> currentProbes() { return g_probeRoute.current(); }

void refuse(QString* error, const QString& kind, const QString& path) {
  // error may be null, in which case the refusal goes unreported.
  if (error)
    *error = QStringLiteral("The %1 \"%2\" was not read: no media probing is set up in this program.").arg(kind, path);
}

}  // namespace

ClipInfo MediaProbeRoute::probeClip(const QString& path, QString* error) {
  // The shared_ptr keeps the route alive for this call even if another thread installs a new one.
  if (const auto route = currentProbes()) return route->clip(path, error);
  refuse(error, QStringLiteral("clip"), path);
  return {};
}

AudioFileInfo MediaProbeRoute::probeSound(const QString& path, QString* error) {
  if (const auto route = currentProbes()) return route->sound(path, error);
  refuse(error, QStringLiteral("sound file"), path);
  return {};
}

std::shared_ptr<const MediaProbeRoute::Probes> MediaProbeRoute::install(std::shared_ptr<const Probes> probes) {
  return g_probeRoute.install(std::move(probes));
}

}  // namespace tessaly
