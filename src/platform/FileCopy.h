#pragma once
// A file copied block by block into a new file, so the copy of a large file
// (a finished movie, a song) can be stopped between two blocks: a stopped or
// failed copy removes what it wrote, and an existing file is never replaced.
//
// Any thread; blocking.

#include <QString>

#include <functional>

namespace tessaly {

enum class FileCopyResult {
  Copied,
  TargetExists,  // nothing written: a file of that name is there
  Cancelled,     // stopped on request; the partial file removed
  Failed,        // *error holds why; the partial file removed
};

// Copies `source` to `target`, which is made new (exclusively). `cancelled`
// (may be empty) is asked before each block; true stops the copy.
// `blockCopied` (tests, may be empty) runs after each block written.
FileCopyResult copyFileToNew(const QString& source, const QString& target, const std::function<bool()>& cancelled,
                             QString* error = nullptr, const std::function<void()>& blockCopied = {});

}  // namespace tessaly
