/*
 * Keeps the run's noted paths in one list, without duplicates and guarded by a mutex, and removes
 * them from disk when the run ends.
 */
#include "dvd/DVDRunFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessaly {

void DVDRunFiles::note(const QString& path) {
  if (path.isEmpty()) return;
  std::lock_guard lock(mutex_);
  if (!paths_.contains(path)) paths_.append(path);
}

void DVDRunFiles::note(const QStringList& paths) {
  for (const QString& path : paths) note(path);
}

void DVDRunFiles::noteIfNew(const QString& path) {
  // A name taken by something else (a file, a folder or a dangling link) is
  // not the run's.
  const QFileInfo info(path);
  if (info.exists() || info.isSymLink()) return;
  note(path);
}

void DVDRunFiles::release(const QString& path) {
  std::lock_guard lock(mutex_);
  paths_.removeAll(path);
}

void DVDRunFiles::removeAll() {
  QStringList paths;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the list under the lock, so the deletion runs outside it and a second call
    // finds nothing left to remove.
    paths.swap(paths_);
  }
  for (const QString& path : paths) {
    const QFileInfo info(path);
    // A link to a folder is removed as a link, never followed into.
    if (info.isDir() && !info.isSymLink()) QDir(path).removeRecursively();
    else QFile::remove(path);
  }
}

QStringList DVDRunFiles::paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

}  // namespace tessaly
