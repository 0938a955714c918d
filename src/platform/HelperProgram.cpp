#include "platform/HelperProgram.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace tessaly {

QString helperProgramPath(const QString& name, const QString& built) {
  // Beside the running program: /proc/self/exe names it whatever the
  // working folder and whether an application object exists.
  const QString beside = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() +
                         QLatin1Char('/') + name;
  if (QFileInfo(beside).isExecutable()) return beside;
  if (!built.isEmpty() && QFileInfo(built).isExecutable()) return built;
  return beside;
}

long long ownStatusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

}  // namespace tessaly
