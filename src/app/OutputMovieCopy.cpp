#include "app/OutputMovieCopy.h"

#include "model/MediaFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessaly {

namespace {

QString safeTitle(const QString& title, const QString& fallbackTitle) {
  QString safe = safeFileNameComponent(title);
  if (safe.isEmpty()) safe = safeFileNameComponent(fallbackTitle);
  if (safe.isEmpty()) safe = QStringLiteral("Movie");
  return safe;
}

}  // namespace

QString outputMovieFilePath(const QString& folder, const QString& title, const QString& ext,
                            const QString& fallbackTitle) {
  return firstFreeNumberedPath(folder, safeTitle(title, fallbackTitle), ext);
}

QString copyMovieToOutputFolder(const QString& source, const QString& folder, const QString& title,
                                const QString& ext, const QString& fallbackTitle, QString* error) {
  if (!QFileInfo(source).isFile()) {
    if (error) *error = QStringLiteral("no movie at %1").arg(source);
    return {};
  }
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("cannot make the folder %1").arg(folder);
    return {};
  }
  // QFile::copy refuses an existing target, so a file that appears between
  // choosing the name and copying is never replaced: take the next name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString target = outputMovieFilePath(folder, title, ext, fallbackTitle);
    if (QFile::copy(source, target)) {
      if (QFileInfo(target).size() == QFileInfo(source).size()) return target;
      QFile::remove(target);
      if (error) *error = QStringLiteral("the copy at %1 is incomplete").arg(target);
      return {};
    }
    if (!QFileInfo::exists(target)) {
      if (error) *error = QStringLiteral("cannot copy %1 to %2").arg(source, target);
      return {};
    }
  }
  if (error) *error = QStringLiteral("no free name for the movie in %1").arg(folder);
  return {};
}

}  // namespace tessaly
