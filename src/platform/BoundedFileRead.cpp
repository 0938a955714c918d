#include "platform/BoundedFileRead.h"

#include "platform/RegularFileCheck.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

namespace tessaly {

BoundedReadResult readFileWithin(const QString& path, qint64 limit, QByteArray* out, QString* error) {
  out->clear();
  // Only regular files, checked on the descriptor opened without waiting:
  // opening a named pipe would wait for a writer, and a device may never end.
  QString why;
  const int fd =
      openRegularFileForReading(QStringLiteral("The file \"%1\"").arg(QFileInfo(path).fileName()), path, &why);
  if (fd < 0) {
    if (error) *error = why;
    return BoundedReadResult::CannotOpen;
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (error) *error = file.errorString();
    return BoundedReadResult::CannotOpen;
  }
  // The size the file reports is the first guess of the buffer; the loop
  // trusts only what it reads, so a file that grows meanwhile is still held
  // to the limit.
  constexpr qint64 kFirstChunk = 64 * 1024;
  const qint64 reported = file.size();
  if (reported > limit) return BoundedReadResult::TooLarge;
  QByteArray data;
  // One byte past the reported size, so the end shows as a read of 0 bytes
  // without growing the buffer.
  data.resize(std::min(limit + 1, std::max(reported + 1, kFirstChunk)));
  qint64 used = 0;
  for (;;) {
    if (used == data.size()) data.resize(std::min(limit + 1, 2 * used));
    const qint64 n = file.read(data.data() + used, data.size() - used);
    if (n < 0) {
      if (error) *error = file.errorString();
      return BoundedReadResult::ReadFailed;
    }
    if (n == 0) break;
    used += n;
    if (used > limit) return BoundedReadResult::TooLarge;
  }
  data.resize(used);
  if (data.capacity() - used > kFirstChunk) data.squeeze();
  *out = std::move(data);
  return BoundedReadResult::Ok;
}

}  // namespace tessaly
