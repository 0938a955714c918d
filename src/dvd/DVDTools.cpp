#include "dvd/DVDTools.h"

#include "dvd/DVDConstants.h"
#include "platform/Bundle.h"

#include <QStringList>

namespace tessaly {

using namespace dvd;

QString findDVDTool(const QString& name, QString* error) {
  const QString path = Task::findExecutable(name);
  if (path.isEmpty() && error) *error = localized(QLatin1String(kTextToolMissing)).arg(name);
  return path;
}

QString lastOutputLines(const QByteArray& output, int lines) {
  const QList<QByteArray> all = QByteArray(output).replace('\r', '\n').split('\n');
  QStringList tail;
  for (qsizetype i = all.size() - 1; i >= 0 && tail.size() < lines; --i) {
    const QString line = QString::fromLocal8Bit(all[i]).trimmed();
    if (!line.isEmpty()) tail.prepend(line);
  }
  return tail.join(QLatin1Char('\n'));
}

QString toolFailureText(const QString& name, const QString& why, const QByteArray& output) {
  QString detail = lastOutputLines(output);
  if (!why.isEmpty()) detail = detail.isEmpty() ? why : why + QLatin1Char('\n') + detail;
  return localized(QLatin1String(kTextToolFailed)).arg(name, detail);
}

QString toolFailureText(const QString& name, const Task::Result& result) {
  QString why = result.error;
  if (why.isEmpty() && result.crashed) why = QStringLiteral("The tool crashed.");
  if (why.isEmpty() && result.exitCode != 0) why = QStringLiteral("Exit status %1.").arg(result.exitCode);
  return toolFailureText(name, why, result.standardError + result.standardOutput);
}

}  // namespace tessaly
