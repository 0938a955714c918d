#pragma once
// The command-line tools of the DVD road (ffmpeg, pngquant, spumux,
// dvdauthor, mkisofs) are found by name on the search path and always run
// through platform/Task from an argument list, never a shell. Every run's
// exit status is read: a tool that is missing, cannot start, crashes or ends
// with a non-zero status is a failure with a message for the user.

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

// The last `lines` non-empty lines of a tool's output ("\r" counts as a line
// end, for progress lines).
QString lastOutputLines(const QByteArray& output, int lines = 3);

}  // namespace tessaly
