/*
 * Runs ffmpeg as a child process to build the quality table. writeReference turns drawn BGRA
 * frames, fed through a named pipe, into a raw yuv420p reference file. encodeReference encodes
 * that reference with x264 at a given preset and bit rate. compareToReference measures a movie
 * against it, and parseQuality reads the luma SSIM and PSNR from ffmpeg's log. The reference must
 * exist before the other steps, and every step reads it at the same size and 30 frames a second.
 */
#include "QualityTable.h"

#include "platform/Task.h"
#include "platform/fifo/NamedPipe.h"

#include <QRegularExpression>

#include <cmath>
#include <sys/resource.h>

namespace tessaly::bench {

namespace {

// User plus system CPU seconds of all waited-for children, so the difference taken around one
// Task::run is that child's share.
double childrenCpuSeconds() {
  rusage u {};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString sizeArgument(QSize size) { return QString("%1x%2").arg(size.width()).arg(size.height()); }

QString ffmpeg() { return Task::findExecutable("ffmpeg"); }

// Answers true on failure and fills `error` with the task's own error, or else the last 2000 bytes
// of its standard error.
bool failed(const Task::Result& r, const QString& what, QString* error) {
  if (r.ok()) return false;
  *error = what + ": " + (r.error.isEmpty() ? QString::fromLocal8Bit(r.standardError.right(2000)) : r.error);
  return true;
}

}  // namespace

bool writeReference(const QString& workDir, QSize size, const FrameProducer& produce, const QString& referencePath,
                    QString* error) {
  const QString fifo = workDir + "/reference_fifo";
  if (!createNamedPipe(fifo, error)) return false;
  Task task;
  task.setLaunchPath(ffmpeg());
  // The export's converter: libswscale, bilinear, BT.601 limited range.
  task.setArguments({"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", sizeArgument(size), "-r", "30",
                     "-i", fifo, "-sws_flags", "bilinear", "-pix_fmt", "yuv420p", "-f", "rawvideo", referencePath});
  if (!task.launch(error)) {
    removeNamedPipe(fifo);
    return false;
  }
  // The producer writes into the pipe while ffmpeg reads it; the stop condition turns true once
  // ffmpeg has exited, so a write does not wait on a reader that is gone.
  const bool produced = produce(fifo, [&task] { return !task.isRunning(); });
  task.waitUntilExit();
  removeNamedPipe(fifo);
  // A drawing failure is reported rather than ffmpeg's status, since ffmpeg then sees its input
  // end early.
  if (!produced || task.terminationStatus() != 0) {
    *error = produced ? "ffmpeg could not convert the reference: " + QString::fromLocal8Bit(task.readAvailableStandardError())
                      : QStringLiteral("the reference frames could not be drawn");
    return false;
  }
  return true;
}

bool encodeReference(const QString& referencePath, QSize size, quint64 bitrate, const QString& preset,
                     const QString& x264Params, const QString& moviePath, double* cpuSeconds, QString* error) {
  // scenecut=0 keeps keyframes at the fixed 30-frame interval set by -g and -keyint_min; for
  // example "ref=2" becomes "scenecut=0:ref=2".
  const QString params = x264Params.isEmpty() ? QStringLiteral("scenecut=0") : "scenecut=0:" + x264Params;
  const double before = childrenCpuSeconds();
  const auto r = Task::run(ffmpeg(), {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                      sizeArgument(size), "-r", "30", "-i", referencePath, "-c:v", "libx264", "-preset",
                                      preset, "-b:v", QString::number(bitrate), "-g", "30", "-keyint_min", "30",
                                      "-x264-params", params, "-f", "mp4", moviePath});
  *cpuSeconds = childrenCpuSeconds() - before;
  return !failed(r, "x264 " + preset, error);
}

bool compareToReference(const QString& moviePath, const QString& referencePath, QSize size, Quality* quality,
                        QString* error) {
  // Input 0 is the movie and input 1 the raw reference; split gives psnr and ssim a copy each, the
  // output is discarded, and the figures come from standard error.
  const auto r = Task::run(ffmpeg(), {"-hide_banner", "-nostats", "-i", moviePath, "-f", "rawvideo", "-pix_fmt",
                                      "yuv420p", "-s", sizeArgument(size), "-r", "30", "-i", referencePath, "-lavfi",
                                      "[1:v]split[r1][r2];[0:v][r1]psnr[p];[p][r2]ssim", "-f", "null", "-"});
  if (failed(r, "comparing " + moviePath, error)) return false;
  if (parseQuality(QString::fromLocal8Bit(r.standardError), quality)) return true;
  *error = "no SSIM or PSNR in ffmpeg's output for " + moviePath;
  return false;
}

bool parseQuality(const QString& log, Quality* quality) {
  // The bracketed SSIM figure is "inf" for identical pictures, so that word is mapped to INFINITY
  // explicitly, as is PSNR's.
  static const QRegularExpression ssim(R"(SSIM Y:([0-9.]+) \(([0-9.]+|inf)\))");
  static const QRegularExpression psnr(R"(PSNR y:([0-9.]+|inf))");
  const auto s = ssim.match(log);
  const auto p = psnr.match(log);
  // Both figures are needed; with either missing the quality is left unchanged.
  if (!s.hasMatch() || !p.hasMatch()) return false;
  quality->ssim = s.captured(1).toDouble();
  quality->ssimDb = s.captured(2) == "inf" ? INFINITY : s.captured(2).toDouble();
  quality->psnr = p.captured(1) == "inf" ? INFINITY : p.captured(1).toDouble();
  return true;
}

}  // namespace tessaly::bench
