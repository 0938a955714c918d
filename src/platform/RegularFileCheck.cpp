#include "platform/RegularFileCheck.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

std::atomic<bool> g_pipesLetThrough{false};

QString kindOf(mode_t mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("something other than a file");
}

// `target` is what the path leads to; a link to it is named as a link.
QString refusal(const QString& subject, const QString& path, mode_t target) {
  const QByteArray name = QFile::encodeName(path);
  struct stat link{};
  if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
    return QStringLiteral("%1 is a link to %2 (%3), not to a file; it was not read.")
        .arg(subject, kindOf(target), QFileInfo(path).canonicalFilePath());
  return QStringLiteral("%1 is %2, not a file; it was not read.").arg(subject, kindOf(target));
}

}  // namespace

QString notRegularFileRefusal(const QString& subject, const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat target{};
  if (::stat(name.constData(), &target) != 0 || S_ISREG(target.st_mode)) return {};
  return refusal(subject, path, target.st_mode);
}

int openRegularFileForReading(const QString& subject, const QString& path, QString* why) {
  const QByteArray name = QFile::encodeName(path);
  // A device is looked at by name and never opened: opening some has
  // effects of its own. (A named pipe, a folder or a socket is refused
  // below, as what was opened; the look here is on the thread that opens.)
  struct stat named{};
  if (::stat(name.constData(), &named) == 0 && (S_ISCHR(named.st_mode) || S_ISBLK(named.st_mode))) {
    if (why) *why = refusal(subject, path, named.st_mode);
    return -1;
  }
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A socket cannot be opened at all: it is still named as what it is.
    const int error = errno;
    const QString refused = notRegularFileRefusal(subject, path);
    if (why)
      *why = !refused.isEmpty()
                 ? refused
                 : QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    return -1;
  }
  struct stat opened{};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    if (why) *why = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    return -1;
  }
  const bool letThrough = S_ISFIFO(opened.st_mode) && g_pipesLetThrough.load();
  if (!S_ISREG(opened.st_mode) && !letThrough) {
    ::close(fd);
    if (why) *why = refusal(subject, path, opened.st_mode);
    return -1;
  }
  // Reads wait as usual: a regular file's never did, and a pipe let through
  // for a test is there to wait.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

QString unopenedFileFault(int error) {
  const QString system = QString::fromLocal8Bit(std::strerror(error));
  switch (error) {
    case ENOENT: return QStringLiteral("the file does not exist (%1)").arg(system);
    case EACCES:
    case EPERM: return QStringLiteral("the file may not be read (%1)").arg(system);
    case EIO: return QStringLiteral("the file could not be read from its disk (%1)").arg(system);
    default: return QStringLiteral("it could not be opened (%1)").arg(system);
  }
}

int openRegularFile(const QString& subject, const QString& path, QString* refused, int* openError) {
  if (openError) *openError = 0;
  // Looked at by name first, so a device is not even opened (opening some
  // has effects of its own); then the file opened is checked itself, as the
  // name may have been made to lead elsewhere meanwhile. Not blocking: a
  // named pipe put there would wait for a writer. No terminal's device
  // becomes a controlling terminal.
  if (*refused = notRegularFileRefusal(subject, path); !refused->isEmpty()) return -1;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (openError) *openError = error;
    // A socket cannot be opened; it is refused as what it is.
    *refused = notRegularFileRefusal(subject, path);
    if (refused->isEmpty())
      *refused = QStringLiteral("%1 could not be opened (%2); it was not read.")
                     .arg(subject, QString::fromLocal8Bit(std::strerror(error)));
    return -1;
  }
  struct stat opened{};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    const int error = errno;
    *refused = S_ISREG(opened.st_mode) || opened.st_mode == 0
                   ? QStringLiteral("%1 could not be opened (%2); it was not read.")
                         .arg(subject, QString::fromLocal8Bit(std::strerror(error)))
                   : refusal(subject, path, opened.st_mode);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *refused = QStringLiteral("%1 could not be opened (%2); it was not read.")
                   .arg(subject, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return -1;
  }
  return fd;
}

void letNamedPipesThroughForTesting(bool letThrough) { g_pipesLetThrough = letThrough; }

}  // namespace tessaly
