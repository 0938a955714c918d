#include "encode/FFmpegMessages.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace tessaly {

qint64 ffmpegFramesEncoded(const QByteArray& messages) {
  const qsizetype at = messages.lastIndexOf("frame=");
  if (at < 0) return -1;
  qsizetype i = at + 6;
  while (i < messages.size() && messages[i] == ' ') ++i;
  qsizetype end = i;
  while (end < messages.size() && messages[end] >= '0' && messages[end] <= '9') ++end;
  bool ok = false;
  const qint64 n = messages.mid(i, end - i).toLongLong(&ok);
  return ok ? n : -1;
}

QString ffmpegLastLines(const QByteArray& messages) {
  const QList<QByteArray> lines = QByteArray(messages).replace('\r', '\n').trimmed().split('\n');
  QStringList tail;
  for (qsizetype i = std::max<qsizetype>(0, lines.size() - 3); i < lines.size(); ++i)
    tail << QString::fromLocal8Bit(lines[i]).trimmed();
  return tail.join('\n');
}

}  // namespace tessaly
