/*
 * Opens clips through the installed stream route, or refuses in words when none is installed.
 */
#include "platform/media/MediaStreamRoute.h"

#include "platform/RouteSlot.h"

#include <algorithm>

namespace tessaly {

namespace {

RouteSlot<MediaStreamRoute::Streams> g_streamRoute;

std::shared_ptr<const MediaStreamRoute::Streams> currentStreams() { return g_streamRoute.current(); }

}  // namespace

std::shared_ptr<ClipStream> MediaStreamRoute::openClip(const QString& path, QSize bound, int picturesHeld,
                                                       QString* error,
                                                       const std::shared_ptr<ReadingInterrupt>& interrupt) {
  // picturesHeld is raised to at least 1, so 0 or a negative count still gives the stream's ring
  // one slot.
  if (const auto route = currentStreams())
    return route->clip(path, bound, std::max(1, picturesHeld), error, interrupt);
  if (error)
    *error = QStringLiteral("The clip \"%1\" was not played: no clip decoding is set up in this program.").arg(path);
  // With no route a null stream comes back, and *error is set only when the caller asked for it.
  return nullptr;
}

std::shared_ptr<const MediaStreamRoute::Streams> MediaStreamRoute::install(std::shared_ptr<const Streams> streams) {
  return g_streamRoute.install(std::move(streams));
}

}  // namespace tessaly
