/*
 * Finds a timeline picture by name in a fixed list of resource folders and keeps each result,
 * found or not, in a process-wide cache, so a name is looked up only once.
 */
#include "views/timeline/TimelineImages.h"

#include "platform/Bundle.h"

#include <QFileInfo>
#include <QHash>

namespace tessaly {

QImage timelineImage(const QString& name) {
  static QHash<QString, QImage> cache;
  if (name.isEmpty()) return {};
  auto found = cache.constFind(name);
  if (found != cache.constEnd()) return *found;

  const QFileInfo info(name);
  // "drag3.png" is looked up as base "drag3" of type "png"; "photo_bk" as "photo_bk", also of type
  // "png".
  const QString base = info.suffix().isEmpty() ? name : info.completeBaseName();
  const QString type = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
  QImage image;
  // The transitions' icons live with the pickers' pictures in "icons".
  for (const char* folder : {"timeline", "icons", "transitions", ""}) {
    const QString path = Bundle::main().pathForResource(base, type, QString::fromLatin1(folder));
    if (!path.isEmpty() && image.load(path)) break;
  }
  cache.insert(name, image);
  return image;
}

}  // namespace tessaly
