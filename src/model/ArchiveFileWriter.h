#pragma once
// Writes the project's archive files on one background thread, so an edit
// waits only for its archive to be made, not for the disk. Every write is
// atomic (the old file stays whole until the new one is complete and on
// disk). Writes of one path happen in the order they were asked for; when
// several are waiting for the same path, only the newest is written.
//
// Any thread. Pending writes are finished before the process exits.

#include <QByteArray>
#include <QString>

#include <functional>

namespace tessaly::ArchiveFileWriter {

// Called on the writer thread when a queued write failed: path and reason.
using FailureHandler = std::function<void(const QString& path, const QString& error)>;

// Queues `data` for `path`, replacing any write of that path not yet started.
void writeLater(const QString& path, const QByteArray& data, FailureHandler onFailure);

// Writes `data` now, after the writes already queued, and waits for it.
// A queued write of the same path that has not started is dropped (this one
// supersedes it). False with *error when it failed.
bool writeNow(const QString& path, const QByteArray& data, QString* error = nullptr);

// Waits until every queued write has finished.
void waitForPendingWrites();

}  // namespace tessaly::ArchiveFileWriter
