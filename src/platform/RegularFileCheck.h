#pragma once
// A person's file is read only when it is a regular file: a device (a .jpg
// linked to /dev/zero never ends), a named pipe (it waits for a writer), a
// folder or a socket is refused as what it is, before any reader opens it.
// Every road that takes a person's file (the decoders, the copies of clips
// and songs, the DVD menu's choices, a project's open) words it this way.

#include <QString>

namespace tessaly {

// Why `path` is not read, in words beginning with `subject` (the picture
// "x.jpg"); empty for a regular file, or a link to one, and for a path that
// cannot be looked at (its reader says why in its own words).
QString notRegularFileRefusal(const QString& subject, const QString& path);

// Opens `path` for reading without waiting on it and checks what was opened:
// a device is looked at by name and not even opened, the open never blocks
// (O_NONBLOCK: a named pipe without a writer, a device swapped in after the
// look), and the descriptor is looked at (fstat) before anything is read,
// so a file swapped for a pipe after the check above is refused all the
// same. Returns the descriptor (close-on-exec, blocking again for its
// reads), or -1 with *why set: the refusal above when it is not a regular
// file, else "cannot read <path>: <reason>".
int openRegularFileForReading(const QString& subject, const QString& path, QString* why);

// Opens `path` for reading and checks the file opened, so that what is read
// (through the descriptor, by a decode helper that may open nothing by
// name) is what was checked: a device is not even opened (looked at by name
// first), the open does not wait on a named pipe, and the opened file must
// be a regular one. The descriptor (close-on-exec, blocking again), or -1
// with *refusal in the words of notRegularFileRefusal ("... is a named pipe,
// not a file; it was not read."), or, when it cannot be opened, "<subject>
// could not be opened (<the system's reason>); it was not read."
// *openError (when given) is the system's error when the open failed, else 0.
int openRegularFile(const QString& subject, const QString& path, QString* refusal, int* openError = nullptr);

// Words for a file the system would not open, as the clip and sound
// readers word it: "the file does not exist (No such file or directory)".
QString unopenedFileFault(int error);

// Tests: lets named pipes through openRegularFileForReading, so a test can
// hold a copy in a read that waits (a stalled disk) by writing nothing.
void letNamedPipesThroughForTesting(bool letThrough);

}  // namespace tessaly
