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

void letNamedPipesThroughForTesting(bool letThrough) { g_pipesLetThrough = letThrough; }

}  // namespace tessaly
