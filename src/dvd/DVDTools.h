#pragma once
// The command-line tools of the DVD road (ffmpeg, pngquant, spumux,
// dvdauthor, mkisofs) are found by name on the search path and always run
// through platform/Task from an argument list, never a shell. Every run's
// exit status is read: a tool that is missing, cannot start, crashes or ends
// with a non-zero status is a failure with a message for the user.

#include "dvd/DiscToolOutput.h"
#include "platform/Task.h"

#include <QString>

namespace tessaly {

// The tool's full path; "" (with *error set to a message naming the tool)
// when it is not installed.
QString findDVDTool(const QString& name, QString* error = nullptr);

// The message for a failed run: the tool's name and the last lines of what
// it wrote (or why it did not start).
QString toolFailureText(const QString& name, const Task::Result& result);
QString toolFailureText(const QString& name, const QString& why, const QByteArray& output);

// A disc image is written into a part file beside its target and replaces
// the target only when complete, so a failed or cancelled image leaves no
// file and an older one as it was.
// The new empty part file ("<target>.XXXXXX.part", readable by all like a
// file the user saves); "" (with *error) when none can be made there.
QString createPartFileBeside(const QString& target, QString* error = nullptr);
// Moves the part file over `target` in one step (an older target is
// replaced and its permission bits kept). False (with *error, the part file
// removed) when it cannot.
bool replaceWithPartFile(const QString& part, const QString& target, QString* error = nullptr);

}  // namespace tessaly
