#include "platform/decode/RegularFileCheck.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

QString kindOf(mode_t mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("something other than a file");
}

// Why a file of this mode, reached through `path`, is not read.
QString notRegularRefusal(const QString& subject, const QString& path, const struct stat& target) {
  const QByteArray name = QFile::encodeName(path);
  struct stat link{};
  if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
    return QStringLiteral("%1 is a link to %2 (%3), not to a file; it was not read.")
        .arg(subject, kindOf(target.st_mode), QFileInfo(path).canonicalFilePath());
  return QStringLiteral("%1 is %2, not a file; it was not read.").arg(subject, kindOf(target.st_mode));
}

}  // namespace

QString notRegularFileRefusal(const QString& subject, const QString& path) {
  struct stat target{};
  if (::stat(QFile::encodeName(path).constData(), &target) != 0 || S_ISREG(target.st_mode)) return {};
  return notRegularRefusal(subject, path, target);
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

int openRegularFile(const QString& subject, const QString& path, QString* refusal, int* openError) {
  if (openError) *openError = 0;
  // Looked at by name first, so a device is not even opened (opening some
  // has effects of its own); then the file opened is checked itself, as the
  // name may have been made to lead elsewhere meanwhile. Not blocking: a
  // named pipe put there would wait for a writer. No terminal's device
  // becomes a controlling terminal.
  if (*refusal = notRegularFileRefusal(subject, path); !refusal->isEmpty()) return -1;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (openError) *openError = error;
    // A socket cannot be opened; it is refused as what it is.
    *refusal = notRegularFileRefusal(subject, path);
    if (refusal->isEmpty())
      *refusal = QStringLiteral("%1 could not be opened (%2); it was not read.")
                     .arg(subject, QString::fromLocal8Bit(std::strerror(error)));
    return -1;
  }
  struct stat opened{};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    const int error = errno;
    *refusal = S_ISREG(opened.st_mode) || opened.st_mode == 0
                   ? QStringLiteral("%1 could not be opened (%2); it was not read.")
                         .arg(subject, QString::fromLocal8Bit(std::strerror(error)))
                   : notRegularRefusal(subject, path, opened);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *refusal = QStringLiteral("%1 could not be opened (%2); it was not read.")
                   .arg(subject, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace tessaly
