#pragma once
// Reads a whole file whose size has a ceiling, allocating what the file
// holds rather than the ceiling: the buffer grows with the bytes actually
// read, so a small file costs a small buffer, and a file that is (or grows)
// past the ceiling is refused as soon as the read passes it. Special files
// that never end (a pipe, a device) are refused the same way.

#include <QByteArray>
#include <QString>

namespace tessaly {

enum class BoundedReadResult {
  Ok,
  CannotOpen,  // *error holds the system's reason
  TooLarge,    // more than `limit` bytes
  ReadFailed,  // *error holds the system's reason
};

// Reads the file at `path` into *out (cleared first). On anything but Ok,
// *out is empty; *error (when given) has the system's reason for
// CannotOpen and ReadFailed, or, for what is not a regular file (a named
// pipe, a device, a folder), the words of platform/RegularFileCheck.h.
BoundedReadResult readFileWithin(const QString& path, qint64 limit, QByteArray* out, QString* error = nullptr);

}  // namespace tessaly
