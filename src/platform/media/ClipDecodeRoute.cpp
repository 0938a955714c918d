/*
 * Forwards clip opens and stills to the Readers installed in a process-wide RouteSlot, or answers
 * empty with a refusal in words when none is installed. Each call takes its own reference to the
 * current readers, so replacing them mid-call leaves that call working.
 */
#include "platform/media/ClipDecodeRoute.h"

#include "platform/RouteSlot.h"

namespace tessaly {

namespace {

RouteSlot<ClipDecodeRoute::Readers> g_clipReaders;

std::shared_ptr<const ClipDecodeRoute::Readers> currentReaders() { return g_clipReaders.current(); }

QString noRoute(const QString& path) {
  return QStringLiteral("The clip \"%1\" was not read: no clip decoding is set up in this program.").arg(path);
}

}  // namespace

QSize ClipDecodeRoute::stillBound(QSize bound) {
  // A default QSize is empty, so it becomes a square of kClipPictureMaxSide a side.
  return bound.isEmpty() ? QSize(kClipPictureMaxSide, kClipPictureMaxSide) : bound;
}

ClipInfo ClipDecodeRoute::open(const QString& path, QString* error) {
  if (const auto route = currentReaders()) return route->open(path, error);
  if (error) *error = noRoute(path);
  return {};
}

QImage ClipDecodeRoute::still(const QString& path, double seconds, QSize bound, QString* error) {
  if (const auto route = currentReaders()) return route->still(path, seconds, bound, error);
  if (error) *error = noRoute(path);
  return {};
}

std::shared_ptr<const ClipDecodeRoute::Readers> ClipDecodeRoute::install(std::shared_ptr<const Readers> readers) {
  return g_clipReaders.install(std::move(readers));
}

}  // namespace tessaly
