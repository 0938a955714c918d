/*
 * Keeps one process-wide map from path to handed descriptor, guarded by a single mutex; scopes set
 * and restore entries in stack order, and openForReading prefers a mapped descriptor over opening
 * by name.
 */
#include "platform/HandedFile.h"

#include <QFile>
#include <QHash>

#include <mutex>

namespace tessaly::handed_file {

namespace {

std::mutex g_lock;
QHash<QString, int>& handed() {
  static QHash<QString, int> files;
  return files;
}

}  // namespace

Scope::Scope(const QString& path, int fd) : path_(path) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Remembering the earlier descriptor lets an inner scope for the same path put the outer one
  // back when it ends.
  previous_ = handed().value(path, -1);
  handed().insert(path, fd);
}

Scope::~Scope() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (previous_ >= 0)
    handed().insert(path_, previous_);
  else
    handed().remove(path_);
}

int descriptorFor(const QString& path) {
  std::lock_guard<std::mutex> lock(g_lock);
  return handed().value(path, -1);
}

bool openForReading(QFile* file) {
  const int fd = descriptorFor(file->fileName());
  if (fd < 0) return file->open(QIODevice::ReadOnly);
  // Every reader of the file starts at its start, whoever read it before.
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return false;
  // Failing to rewind closes the file again, so the caller sees false.
  if (file->seek(0)) return true;
  file->close();
  return false;
}

}  // namespace tessaly::handed_file
