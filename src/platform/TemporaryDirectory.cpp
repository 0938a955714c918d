/*
 * Picks one base folder for the process from the environment, then creates it with mode 0700 and
 * checks that it is a real folder owned by this user before handing out its path. call_once does
 * the choice and the check once, and every later call returns the same string.
 */
#include "platform/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

QString chooseBase() {
  QByteArray env = qgetenv("TESSALY_TMPDIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  env = qgetenv("XDG_RUNTIME_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env) + "/tessaly";
  return QDir::homePath() + "/.cache/tessaly/tmp";
}

QString makePrivate(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray native = QFile::encodeName(path);
  // Only the parent chain comes from mkpath; the last level goes through mkdir so it is 0700 from
  // the start, and an entry already there is inspected below.
  if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create temporary folder " + path.toStdString() + ": " + std::strerror(errno));
  struct stat st {};
  // lstat, not stat: a symbolic link at the path fails S_ISDIR and the call throws instead of
  // following it.
  if (lstat(native.constData(), &st) != 0)
    throw std::runtime_error("cannot inspect temporary folder " + path.toStdString());
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    throw std::runtime_error("temporary folder " + path.toStdString() + " is not a folder owned by this user");
  if ((st.st_mode & 0777) != 0700 && chmod(native.constData(), 0700) != 0)
    throw std::runtime_error("cannot make temporary folder " + path.toStdString() + " private");
  return path;
}

}  // namespace

QString TemporaryDirectory() {
  static std::once_flag once;
  static QString dir;
  std::call_once(once, [] { dir = makePrivate(QDir::cleanPath(chooseBase())); });
  return dir;
}

QString temporaryFilePath(const QString& fileName) { return TemporaryDirectory() + "/" + fileName; }

}  // namespace tessaly
