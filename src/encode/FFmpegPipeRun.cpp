#include "encode/FFmpegPipeRun.h"

#include "encode/EncodeConstants.h"
#include "platform/Bundle.h"
#include "platform/Task.h"
#include "platform/fifo/NamedPipe.h"

#include <QFile>
#include <QFileInfo>

namespace tessaly {

using namespace encode;

namespace {

constexpr int kTerminateWaitMs = 5000;

}  // namespace

QString ffmpegFileUrl(const QString& path) { return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath(); }

FFmpegPipeResult runFFmpegOnFramePipe(const FFmpegPipeRun& run) {
  FFmpegPipeResult result;
  PipeReader holdReader;
  PipeWriter holdWriter;
  const bool ok = holdReader.open(run.videoFifo) == PipeResult::Ok &&
                  holdWriter.open(run.videoFifo, [] { return true; }) == PipeResult::Ok;

  QByteArray messages;
  Task tool;
  const QString program = Task::findExecutable(kFFmpegTool);
  if (!ok) {
    result.failure = localized(kTextCannotOpenPipe);
  } else if (program.isEmpty()) {
    result.failure = QStringLiteral("The ffmpeg tool is not installed.");
  } else {
    tool.setLaunchPath(program);
    tool.setArguments(run.arguments);
    // Its messages share one channel, read as they come so it never waits
    // on a full pipe; only the last lines are kept, for a failure.
    tool.setMergedOutput(true);
    QString why;
    if (!tool.launch(&why)) result.failure = QStringLiteral("The ffmpeg tool could not be started: %1").arg(why);
  }

  if (result.failure.isEmpty()) {
    // The render thread's end is the end of the frames: the held writing end
    // closes then, so the tool reads to the end of the stream. A render
    // thread that ends on a cancel stops the tool at once. Both run as the
    // render thread raises its signal, so this thread sleeps only on the
    // tool: its messages and its exit.
    run.renderEnded->whenRaised([&holdWriter, &tool, &run] {
      holdWriter.close();
      if (run.cancelled && run.cancelled()) tool.terminate();
    });
    while (tool.isRunning()) {
      // A cancel after the render thread has ended (the tool still encodes
      // the frames it holds) is seen at the tool's next message or its end.
      if (run.cancelled && run.cancelled()) {
        tool.terminate();
        tool.waitUntilExit(kTerminateWaitMs);
        break;
      }
      messages += tool.waitForOutput(-1);
      if (messages.size() > 16384) messages = messages.right(4096);
    }
    run.renderEnded->dropWhenRaised();
    if (tool.isRunning()) {
      tool.kill();
      tool.waitUntilExit(kTerminateWaitMs);
    }
    messages += tool.readAvailableStandardOutput();
    if (run.cancelled && run.cancelled()) result.cancelled = true;
    if (!result.cancelled && (tool.crashed() || tool.terminationStatus() != 0))
      result.failure = QStringLiteral("ffmpeg could not make the movie:\n%1").arg(ffmpegLastLines(messages));
    if (!result.cancelled && result.failure.isEmpty() && run.framesComplete &&
        !run.framesComplete(ffmpegFramesEncoded(messages)))
      result.failure = QStringLiteral("The movie is incomplete: only %1 frames were encoded.")
                           .arg(ffmpegFramesEncoded(messages));
  }
  // The tool is gone: a render thread still writing meets a reader gone.
  holdReader.close();
  holdWriter.close();
  if (!run.renderEnded->raised()) {
    // One waiting to open the pipe meets a pipe gone instead.
    if (run.removeWorkFiles) run.removeWorkFiles();
    run.renderEnded->wait();
  }
  if (run.removeWorkFiles) run.removeWorkFiles();
  if (run.cancelled && run.cancelled()) result.cancelled = true;
  // The render thread has ended: a failure of its own is why the frames
  // fell short or the tool found its pipe gone, and says which file.
  if (!result.cancelled && run.renderFailure)
    if (const QString own = run.renderFailure(); !own.isEmpty()) result.failure = own;
  if (!result.ok()) QFile::remove(run.output);
  return result;
}

}  // namespace tessaly
