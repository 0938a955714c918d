/*
 * Loads named images from the application bundle and keeps them, and brushes made from them, in
 * two process-wide hashes behind one mutex. A name starting with a slash is used as a path. Other
 * names are looked up first in the bundle's frames directory, then at its top level. Failed loads
 * are logged and never cached.
 */
#include "render/QuartzUtils.h"

#include "platform/Bundle.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QDebug>
#include <QHash>

#include <mutex>

namespace tessaly {

namespace {

// Function-local statics are built on first use, so callers from any thread share the same mutex
// and caches.
std::mutex& cacheMutex() {
  static std::mutex mutex;
  return mutex;
}
QHash<QString, QImage>& imageCache() {
  static QHash<QString, QImage> cache;
  return cache;
}
QHash<QString, QBrush>& patternCache() {
  static QHash<QString, QBrush> cache;
  return cache;
}

QString resolve(const QString& name) {
  if (name.startsWith('/')) return name;
  const Bundle& bundle = Bundle::main();
  QString path = bundle.pathForResource(name, {}, "frames");
  // Falls back to the bundle's top level when the frames directory does not have the name.
  if (path.isEmpty()) path = bundle.pathForResource(name, {});
  return path;
}

QImage loadNamed(const QString& name) {
  const QString path = resolve(name);
  if (path.isEmpty()) {
    qWarning("Couldn't find bundle image resource '%s'", qPrintable(name));
    return {};
  }
  QImage image = CreateCGImageFromFile(path);
  if (image.isNull()) qWarning("Failed to load image from %s", qPrintable(path));
  return image;
}

}  // namespace

QImage CreateCGImageFromFile(const QString& path) { return PictureDecodeRoute::decodeFile(path).image; }

QImage GetCGImageNamed(const QString& name) {
  {
    std::lock_guard lock(cacheMutex());
    auto it = imageCache().constFind(name);
    if (it != imageCache().constEnd()) return it.value();
  }
  // Decode outside the lock; a second decoder racing for the same name only
  // wastes work, and the first stored picture wins.
  QImage image = loadNamed(name);
  std::lock_guard lock(cacheMutex());
  // A failed decode is not stored, so a later call retries it.
  if (image.isNull()) return image;  // not cached: a later call may find it
  return *imageCache().insert(name, image);
}

QBrush CreatePatternColor(const QImage& image) {
  // A null image gives an empty brush rather than an image brush.
  if (image.isNull()) return QBrush(Qt::NoBrush);
  return QBrush(image);
}

QBrush GetCGPatternNamed(const QString& name) {
  {
    std::lock_guard lock(cacheMutex());
    auto it = patternCache().constFind(name);
    if (it != patternCache().constEnd()) return it.value();
  }
  // Called with the lock released, because GetCGImageNamed takes the same mutex.
  const QImage image = GetCGImageNamed(name);
  if (image.isNull()) return QBrush(Qt::NoBrush);
  std::lock_guard lock(cacheMutex());
  // Checked again after relocking, because another thread may have stored a brush in the meantime;
  // that stored one is returned.
  auto it = patternCache().constFind(name);
  if (it != patternCache().constEnd()) return it.value();
  return *patternCache().insert(name, CreatePatternColor(image));
}

}  // namespace tessaly
