#include "dvd/MKISOFSObject.h"

#include "dvd/DVDConstants.h"
#include "dvd/DVDTools.h"
#include "dvd/DiscToolOutput.h"
#include "platform/Task.h"

#include <QFile>
#include <QFileInfo>

namespace tessaly {

using namespace dvd;

namespace {

constexpr int kSizeQueryTimeoutMs = 120000;

QString environmentEntry() { return QStringLiteral("%1=%2").arg(kEnvLcAll, kLcAllValue); }

}  // namespace

QStringList MKISOFSObject::sizeQueryArguments(const QString& label, const QString& folder) {
  return QStringList{QStringLiteral("-print-size")} + imageArguments(label, folder);
}

QStringList MKISOFSObject::imageArguments(const QString& label, const QString& folder, const QString& output) {
  QStringList args{QStringLiteral("-V"), label, QStringLiteral("-f"), QStringLiteral("-dvd-video")};
  if (!output.isEmpty()) args << QStringLiteral("-o") << QFileInfo(output).absoluteFilePath();
  args << QFileInfo(folder).absoluteFilePath();
  return args;
}

qint64 MKISOFSObject::parseImageSize(const QByteArray& output) { return mkisofsImageBlocks(output); }

void MKISOFSObject::cancel() {
  cancelled_ = true;
  std::lock_guard lock(taskMutex_);
  if (task_) task_->terminate();
}

bool MKISOFSObject::runScript(const QStringList& args, const QString& stdoutFile, int timeoutMs, QByteArray* out,
                              QString* error) {
  if (error) error->clear();
  const QString name = QLatin1String(kToolMkisofs);
  QString why;
  const QString tool = findDVDTool(name, &why);
  if (tool.isEmpty()) {
    if (error) *error = why;
    return false;
  }
  Task task;
  task.setLaunchPath(tool);
  task.setArguments(args);
  task.setEnvironment({environmentEntry()});
  // Both channels are read as they come and keep their ends: the size
  // query's number is the last line, a failure shows the last lines.
  task.setOutputKept(kToolMessagesKept);
  if (!stdoutFile.isEmpty()) task.setStandardOutputFile(stdoutFile);
  {
    // Launched under the lock, so a cancel either comes first and stops the
    // launch, or finds the tool to stop.
    std::lock_guard lock(taskMutex_);
    if (cancelled_) return false;
    if (!task.launch(&why)) {
      if (error) *error = toolFailureText(name, why, {});
      return false;
    }
    task_ = &task;
  }
  // Sleeps until the tool exits (a cancel ends it from another thread) or
  // its bound passes; its output (a progress line a percent and the size
  // query's one number) is taken as it comes meanwhile.
  const bool timedOut = !task.waitUntilExit(timeoutMs);
  if (timedOut) {
    task.kill();
    task.waitUntilExit();
  }
  const QByteArray messages = task.readAvailableStandardError();
  QByteArray printed;
  if (stdoutFile.isEmpty()) printed = task.readAvailableStandardOutput();
  {
    std::lock_guard lock(taskMutex_);
    task_ = nullptr;
  }
  if (out) *out = printed;
  if (cancelled_) return false;
  if (timedOut || task.crashed() || task.terminationStatus() != 0) {
    if (error) {
      const QString status = timedOut ? QStringLiteral("The tool did not finish.")
                                      : QStringLiteral("Exit status %1.").arg(task.terminationStatus());
      *error = toolFailureText(name, status, messages + printed);
    }
    return false;
  }
  return true;
}

qint64 MKISOFSObject::imageSize(QString* error) {
  QByteArray printed;
  QString why;
  if (!runScript(sizeQueryArguments(label_, folder_), {}, kSizeQueryTimeoutMs, &printed, &why)) {
    if (error) *error = why;
    return -1;
  }
  const qint64 blocks = parseImageSize(printed);
  if (blocks <= 0 && error)
    *error = toolFailureText(QLatin1String(kToolMkisofs), QStringLiteral("No image size was printed."), printed);
  return blocks;
}

bool MKISOFSObject::writeImage(const QString& file, QString* error) {
  return runScript(imageArguments(label_, folder_), file, -1, nullptr, error);
}

bool MKISOFSObject::BuildISO(QString* error) {
  if (error) error->clear();
  const QString part = createPartFileBeside(output_, error);
  if (part.isEmpty()) return false;
  if (!runScript(imageArguments(label_, folder_, part), {}, -1, nullptr, error)) {
    QFile::remove(part);
    return false;
  }
  if (cancelled_) {
    QFile::remove(part);
    return false;
  }
  return replaceWithPartFile(part, output_, error);
}

}  // namespace tessaly
