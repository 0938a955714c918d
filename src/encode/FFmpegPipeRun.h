#pragma once
// One run of the ffmpeg tool that reads raw frames from an export's frame
// pipe (written by a render thread) and writes a movie: shared by the ffmpeg
// movie route and the DVD stream encoder.
//
// The run holds its own ends of the pipe while the tool runs, so neither the
// tool nor the render thread can wait for ever on the other: the tool's open
// never waits for a render thread that failed before its first frame, and the
// render thread's open never waits for a tool that failed before opening its
// input. Ours close as soon as the side they stand in for has ended.
//
// Runs on the calling thread, which launches the tool, reads its messages and
// waits for it; returns once the tool has ended and the render thread has
// finished (`renderEnded` must be given). It sleeps on the tool (a message,
// its exit), never on a clock: the render thread's end closes the held
// writing end from that thread, and stops the tool when the export was
// cancelled.

#include "encode/FFmpegMessages.h"
#include "encode/ThreadEndSignal.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tessaly {

struct FFmpegPipeRun {
  QString videoFifo;        // the frame pipe (already made)
  QStringList arguments;    // the tool's arguments
  QString output;           // the movie; removed unless the run succeeded
  // True stops the tool (cancel). Asked as the render thread ends (which a
  // cancel makes it do), at each of the tool's messages and at its end.
  std::function<bool()> cancelled;
  // Raised by the render thread as it ends; the run waits on it before it
  // returns.
  const ThreadEndSignal* renderEnded = nullptr;
  // Whether the tool's closing frame count ("frame=" of its last progress
  // line) shows the whole show; a render thread that stopped early closes
  // the pipe just like one that finished. Empty: not checked.
  std::function<bool(qint64 framesEncoded)> framesComplete;
  // Why the render thread stopped early, in its own words ("" when it did
  // not, or when its pipe failed); asked once it has ended. Its words, which
  // name what failed, stand in for what its early end made of the tool's run
  // (a short frame count, a pipe gone before the tool opened it).
  std::function<QString()> renderFailure;
  // Removes the work files (pipes, soundtrack).
  std::function<void()> removeWorkFiles;
};

struct FFmpegPipeResult {
  bool cancelled = false;
  QString failure;  // empty on success
  bool ok() const { return !cancelled && failure.isEmpty(); }
};

FFmpegPipeResult runFFmpegOnFramePipe(const FFmpegPipeRun& run);

// A path as ffmpeg's "file:" protocol takes it: absolute, so a name that
// begins with "-" or holds "://" or "pipe:" means nothing but the file.
QString ffmpegFileUrl(const QString& path);

}  // namespace tessaly
