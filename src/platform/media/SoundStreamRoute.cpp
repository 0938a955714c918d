#include "platform/media/SoundStreamRoute.h"

#include "platform/RouteSlot.h"

namespace tessaly {

namespace {

RouteSlot<SoundStreamRoute::Streams> g_soundRoute;

}  // namespace

std::unique_ptr<SoundStream> SoundStreamRoute::openSound(const QString& path, AudioReadFormat format,
                                                         QString* error,
                                                         const std::shared_ptr<ReadingInterrupt>& interrupt) {
  if (const auto route = g_soundRoute.current()) return route->sound(path, format, error, interrupt);
  if (error)
    *error = QStringLiteral("The sound file \"%1\" was not read: no sound decoding is set up in this program.").arg(path);
  return nullptr;
}

void SoundStreamRoute::prepare() {
  if (const auto route = g_soundRoute.current(); route && route->prepare) route->prepare();
}

std::shared_ptr<const SoundStreamRoute::Streams> SoundStreamRoute::install(std::shared_ptr<const Streams> streams) {
  return g_soundRoute.install(std::move(streams));
}

}  // namespace tessaly
