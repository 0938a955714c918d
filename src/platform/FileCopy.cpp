#include "platform/FileCopy.h"

#include <QFile>

namespace tessaly {

namespace {

constexpr qint64 kBlockBytes = qint64(1) << 20;

}  // namespace

FileCopyResult copyFileToNew(const QString& source, const QString& target, const std::function<bool()>& cancelled,
                             QString* error, const std::function<void()>& blockCopied) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
    return FileCopyResult::Failed;
  }
  QFile out(target);
  // NewOnly: made here or not at all, so a file that appeared meanwhile is
  // never written over.
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (QFile::exists(target)) return FileCopyResult::TargetExists;
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    return FileCopyResult::Failed;
  }
  const auto abandon = [&](FileCopyResult result, const QString& why) {
    out.close();
    QFile::remove(target);
    if (error && !why.isEmpty()) *error = why;
    return result;
  };
  QByteArray block;
  for (;;) {
    if (cancelled && cancelled()) return abandon(FileCopyResult::Cancelled, {});
    block = in.read(kBlockBytes);
    if (block.isEmpty()) {
      if (in.error() != QFileDevice::NoError)
        return abandon(FileCopyResult::Failed, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
      break;
    }
    if (out.write(block) != block.size())
      return abandon(FileCopyResult::Failed, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    if (blockCopied) blockCopied();
  }
  if (!out.flush() || out.size() != in.size()) {
    return abandon(FileCopyResult::Failed, QStringLiteral("the copy at %1 is incomplete").arg(target));
  }
  out.close();
  return FileCopyResult::Copied;
}

}  // namespace tessaly
