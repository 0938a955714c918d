#pragma once
// A person's file is read only when it is a regular file: a device (a .jpg
// linked to /dev/zero never ends), a named pipe (it waits for a writer), a
// folder or a socket is refused as what it is, before any reader opens it.

#include <QString>

namespace tessaly {

// Why `path` is not read, in words beginning with `subject` (the picture
// "x.jpg"); empty for a regular file, or a link to one, and for a path that
// cannot be looked at (its reader says why in its own words).
QString notRegularFileRefusal(const QString& subject, const QString& path);

}  // namespace tessaly
