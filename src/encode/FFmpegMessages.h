#pragma once
// What the export reads from the ffmpeg tool's messages (its progress lines
// and, for a failure, its last lines). Plain functions, so they can be fed
// anything (fuzz/dvd/DiscToolOutputFuzz.cpp does): the messages are the
// tool's, outside input.

#include <QByteArray>
#include <QString>

namespace tessaly {

// The frame count of the tool's last progress line ("frame=  59 fps=...");
// -1 when there is none (or it is no number a qint64 holds).
qint64 ffmpegFramesEncoded(const QByteArray& messages);

// The last three lines of the tool's messages ("\r" ends a line too), for a
// failure's description.
QString ffmpegLastLines(const QByteArray& messages);

}  // namespace tessaly
