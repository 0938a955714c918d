#include "platform/decode/RegularFileCheck.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tessaly {

namespace {

QString kindOf(mode_t mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("something other than a file");
}

}  // namespace

QString notRegularFileRefusal(const QString& subject, const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat target{};
  if (::stat(name.constData(), &target) != 0 || S_ISREG(target.st_mode)) return {};
  struct stat link{};
  if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
    return QStringLiteral("%1 is a link to %2 (%3), not to a file; it was not read.")
        .arg(subject, kindOf(target.st_mode), QFileInfo(path).canonicalFilePath());
  return QStringLiteral("%1 is %2, not a file; it was not read.").arg(subject, kindOf(target.st_mode));
}

}  // namespace tessaly
