#include "app/SongImport.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/RegularFileCheck.h"

#include <QFile>
#include <QFileInfo>

namespace tessaly {

QVariantMap getMusicInfoDict(const QString& path, QString* error, const std::function<bool()>& cancelled) {
  // A named pipe, a device or a folder is said to be what it is, before
  // anything opens it.
  if (const QString why =
          notRegularFileRefusal(QStringLiteral("The song \"%1\"").arg(QFileInfo(path).fileName()), path);
      !why.isEmpty()) {
    if (error) *error = why;
    return {};
  }
  if (!QFileInfo(path).isFile()) {
    if (error) *error = QStringLiteral("The file is not there.");
    return {};
  }
  QVariantMap dict = SlideshowProjectManager::getMusicInfoDict(path, cancelled);
  const QString contents = SlideshowProject::openProjectContentsPath();
  const QString copyName = dict.value(model::kMusicPureFileName).toString();
  const QString copy = contents + "/" + copyName;
  // A file with nothing to play (no sound in it, or none that lasts) would
  // stand in for the songs as silence, with a bar of no width: refused.
  const bool playable = dict.value(model::kMusicDuration).toDouble() > 0.0;
  if (!playable || contents.isEmpty() || copyName.isEmpty() || !QFileInfo(copy).isFile() ||
      QFileInfo(copy).size() != QFileInfo(path).size()) {
    // A partial copy is worse than none: it would be kept as the song.
    if (!contents.isEmpty() && !copyName.isEmpty()) QFile::remove(copy);
    if (error)
      *error = playable ? QStringLiteral("The song could not be copied into the project.")
                        : QStringLiteral("The file holds no sound this program can play.");
    return {};
  }
  return dict;
}

}  // namespace tessaly
