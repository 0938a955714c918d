/*
 * Finds the DVD road's tools, words their failures for the user and writes disc images through a
 * part file: createPartFileBeside makes the empty file in the target's folder, the image is
 * written into it, and replaceWithPartFile renames it over the target.
 */
#include "dvd/DVDTools.h"

#include "dvd/DVDConstants.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace tessaly {

using namespace dvd;

QString findDVDTool(const QString& name, QString* error) {
  const QString path = Task::findExecutable(name);
  if (path.isEmpty() && error) *error = localized(QLatin1String(kTextToolMissing)).arg(name);
  return path;
}

QString toolFailureText(const QString& name, const QString& why, const QByteArray& output) {
  QString detail = lastOutputLines(output);
  if (!why.isEmpty()) detail = detail.isEmpty() ? why : why + QLatin1Char('\n') + detail;
  return localized(QLatin1String(kTextToolFailed)).arg(name, detail);
}

QString toolFailureText(const QString& name, const Task::Result& result) {
  QString why = result.error;
  // A reason the task gave comes first; a crash, then a non-zero exit status, is named only when
  // it gave none.
  if (why.isEmpty() && result.crashed) why = QStringLiteral("The tool crashed.");
  if (why.isEmpty() && result.exitCode != 0) why = QStringLiteral("Exit status %1.").arg(result.exitCode);
  // The standard error goes first, so the last lines shown are taken from the end of the standard
  // output when it wrote any.
  return toolFailureText(name, why, result.standardError + result.standardOutput);
}

QString createPartFileBeside(const QString& target, QString* error) {
  const QFileInfo info(target);
  QTemporaryFile part(info.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
  // The file must outlive this QTemporaryFile, which would otherwise delete it when it goes out of
  // scope.
  part.setAutoRemove(false);
  if (target.isEmpty() || !part.open()) {
    if (error)
      *error = localized(QLatin1String(kTextCannotWriteFile))
                   .arg(info.absoluteFilePath(), part.errorString().isEmpty() ? QString() : part.errorString());
    return {};
  }
  const QString path = part.fileName();
  part.close();
  // QTemporaryFile makes the file readable by its owner alone; this widens it to reading by group
  // and others.
  part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther);
  return path;
}

bool replaceWithPartFile(const QString& part, const QString& target, QString* error) {
  if (QFileInfo::exists(target)) QFile::setPermissions(part, QFile::permissions(target));
  // A rename within one folder replaces the older file in one step: it is
  // either the old file or the complete new one, never half of either.
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(QFile::encodeName(part).toStdString()),
                          std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
  if (!ec) return true;
  QFile::remove(part);
  if (error)
    *error = localized(QLatin1String(kTextCannotWriteFile))
                 .arg(QFileInfo(target).absoluteFilePath(), QString::fromLocal8Bit(ec.message().c_str()));
  return false;
}

}  // namespace tessaly
