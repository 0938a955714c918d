#pragma once
// The application's private temporary folder: the fixed work-file names
// (mixed soundtrack, frame pipes, DVD streams) live here rather than in the
// shared /tmp, where another user could pre-create or replace them.
//
// Chosen once per process: $TESSALY_TMPDIR when set (tests), else
// $XDG_RUNTIME_DIR/tessaly, else ~/.cache/tessaly/tmp. The folder is made on
// first use with mode 0700 and must belong to the current user and not be a
// symbolic link; otherwise the call throws std::runtime_error.

#include <QString>

namespace tessaly {

// The folder's absolute path, without a trailing slash.
QString TemporaryDirectory();

// TemporaryDirectory() joined with a file name.
QString temporaryFilePath(const QString& fileName);

}  // namespace tessaly
