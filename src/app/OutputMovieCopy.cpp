#include "app/OutputMovieCopy.h"

#include "model/MediaFileNames.h"
#include "platform/FileCopy.h"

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

std::function<void()>& blockObserver() {
  static std::function<void()> observer;
  return observer;
}

}  // namespace

QString outputMovieFilePath(const QString& folder, const QString& title, const QString& ext,
                            const QString& fallbackTitle) {
  return firstFreeNumberedPath(folder, safeTitle(title, fallbackTitle), ext);
}

void setMovieCopyBlockObserverForTesting(std::function<void()> observer) { blockObserver() = std::move(observer); }

QString copyMovieToOutputFolder(const QString& source, const QString& folder, const QString& title,
                                const QString& ext, const QString& fallbackTitle, QString* error,
                                const std::function<bool()>& cancelled) {
  if (!QFileInfo(source).isFile()) {
    if (error) *error = QStringLiteral("no movie at %1").arg(source);
    return {};
  }
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("cannot make the folder %1").arg(folder);
    return {};
  }
  // The copy is made new, so a file that appears between choosing the name
  // and copying is never replaced: take the next name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString target = outputMovieFilePath(folder, title, ext, fallbackTitle);
    switch (copyFileToNew(source, target, cancelled, error, blockObserver())) {
      case FileCopyResult::Copied:
        return target;
      case FileCopyResult::TargetExists:
        continue;
      case FileCopyResult::Cancelled:
        if (error) *error = QStringLiteral("the copy to %1 was cancelled").arg(target);
        return {};
      case FileCopyResult::Failed:
        return {};
    }
  }
  if (error) *error = QStringLiteral("no free name for the movie in %1").arg(folder);
  return {};
}

}  // namespace tessaly
