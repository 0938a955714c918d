#include "platform/archive/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

std::atomic<void (*)()> g_beforeRename{nullptr};

bool fail(QString* error, const QString& path, const QString& what, int err) {
  if (error)
    *error = QStringLiteral("Could not save \"%1\": %2 (%3)").arg(path, what, QString::fromLocal8Bit(std::strerror(err)));
  return false;
}

bool writeAll(int fd, const char* p, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= n;
  }
  return true;
}

}  // namespace

namespace detail {
void setBeforeRenameHookForTesting(void (*hook)()) { g_beforeRename.store(hook); }
}  // namespace detail

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error) {
  const QFileInfo info(path);
  const QByteArray target = QFile::encodeName(info.absoluteFilePath());
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  if (info.fileName().isEmpty()) return fail(error, path, QStringLiteral("no file name"), EINVAL);

  mode_t mode = 0644;
  struct stat old {};
  if (::stat(target.constData(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return fail(error, path, QStringLiteral("a folder has that name"), EISDIR);
    mode = old.st_mode & 07777;
  }

  // A hidden name beside the target: the rename stays inside one file system.
  QByteArray temp = folder + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(error, path, QStringLiteral("cannot create a file in its folder"), errno);
  // Held until the file is closed: tells removeLeftoverTemporaries that this
  // temporary belongs to a write still running (in any process).
  ::flock(fd, LOCK_EX);

  auto abandon = [&](const QString& what) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.constData());
    return fail(error, path, what, err);
  };
  if (!writeAll(fd, data.constData(), data.size())) return abandon(QStringLiteral("write failed"));
  if (::fchmod(fd, mode) != 0) return abandon(QStringLiteral("cannot set permissions"));
  // The data must be on disk before the rename makes it the file's contents,
  // or a power cut could leave an empty file under the old name.
  if (::fsync(fd) != 0) return abandon(QStringLiteral("flush to disk failed"));
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.constData());
    return fail(error, path, QStringLiteral("write failed"), err);
  }

  if (auto hook = g_beforeRename.load()) hook();

  if (::rename(temp.constData(), target.constData()) != 0) {
    const int err = errno;
    ::unlink(temp.constData());
    return fail(error, path, QStringLiteral("cannot replace the old file"), err);
  }
  // Make the rename itself durable; a failure here no longer risks the data.
  const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

namespace {

// mkostemp's six characters after the hidden name and its dot.
bool isTemporaryNameOf(const QString& candidate, const QString& fileName) {
  const QString prefix = QLatin1Char('.') + fileName + QLatin1Char('.');
  if (candidate.size() != prefix.size() + 6 || !candidate.startsWith(prefix)) return false;
  for (qsizetype i = prefix.size(); i < candidate.size(); ++i) {
    const QChar c = candidate.at(i);
    if (c.unicode() > 0x7f || !c.isLetterOrNumber()) return false;
  }
  return true;
}

}  // namespace

int removeLeftoverTemporaries(const QString& path) {
  const QFileInfo info(path);
  if (info.fileName().isEmpty()) return 0;
  const QDir folder = info.absoluteDir();
  const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  int removed = 0;
  for (const QString& name : names) {
    if (!isTemporaryNameOf(name, info.fileName())) continue;
    const QByteArray full = QFile::encodeName(folder.absoluteFilePath(name));
    const int fd = ::open(full.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A write still running holds its lock; a file of another user or of
    // another kind is not ours to remove.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(full.constData()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace tessaly
