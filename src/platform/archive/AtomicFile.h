#pragma once
// Replaces a file's contents so that, whatever happens, the file holds either
// the old contents or the new ones in full: the data goes to a temporary file
// in the same folder, is flushed to disk, and is renamed over the old file.
// A failure (or a crash before the rename) leaves the old file as it was.
// Safe to call from any thread; two writers of the same path race only in
// which of them lands last.

#include <QByteArray>
#include <QString>

namespace tessaly {

// False, with *error set and the old file untouched, when anything fails.
// The new file takes the old one's permission bits (0644 for a new file).
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Removes what interrupted writes of `path` left behind: the hidden
// temporary files (".<name>.XXXXXX") beside it that are regular files of
// this user and that no running write holds (each write keeps its temporary
// locked until it is renamed or removed). Answers how many were removed.
int removeLeftoverTemporaries(const QString& path);

namespace detail {
// Tests only: called after the temporary file is complete and before the
// rename (for example to kill the process at that moment). nullptr clears it.
void setBeforeRenameHookForTesting(void (*hook)());
}  // namespace detail

}  // namespace tessaly
