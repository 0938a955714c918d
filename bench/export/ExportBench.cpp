// Exports a show through the movie export road (the director, render thread,
// converter, frame pipe, encoder with its soundtrack step) and prints frames
// per second and where a frame's time goes.
// With --photos it also times, in the same run, ffmpeg encoding the same
// number of raw BGRA frames of the same show with the same x264 settings
// (the encoder-only limit), and prints as its last line the ratio of the
// export's wall time to that limit, the CPU the export spends beyond the
// limit's as a share of the limit's, and the peak resident memory of both
// (the export's process and the encoder alone) and their difference.
// With --quality it instead compares the movie with the show's lossless
// frames (luma SSIM and PSNR), beside the same frames encoded by x264 at
// the "faster" and "medium" presets and the same bit rate, with the
// encoder's CPU seconds of each; without --size at the four sizes, each in
// a process of its own.
//
// Usage: export_bench (--photos N [--clip S] | --bundle PATH) [--backgrounds] [--size 0|1|2|3] [--out FILE] [--helpers]
//                     [--export-only]
//                     [--draw-only [--hashes FILE] [--dump-every K --dump-dir DIR]]
//                     [--quality [--x264 PRESET[:PARAMS]]...]
//   --photos N  a show of N generated photos, 4 s each, 2 s transitions, a
//               generated song
//   --bundle    an existing project bundle
//   --backgrounds  the generated photos get blurred background pictures as
//               imported photos do (otherwise the background is black)
//   --helpers   pictures and clips are decoded in the bounded helper
//               processes, as in the application (otherwise in this process)
//   --clip S    the generated show also holds a 1080p H.264 clip of S seconds
//               with sound, between its photos
//   --export-only  the export's lines alone, without the encoder-only limit
//   --size      0 640x360, 1 960x540, 2 1280x720 (default), 3 1920x1080
//   --draw-only draws and reads back every frame without encoding and prints
//               CPU and wall ms a frame by kind of frame (photo, fade-in,
//               each transition); --hashes writes a hash of every frame, and
//               --dump-every keeps every K-th frame as raw BGRA, to check
//               that a change of the drawing keeps the pictures the same
//   --quality   the quality table; --x264 adds a configuration to it (a
//               preset, optionally with x264 parameters, "veryfast:ref=2")
// Needs a display (e.g. under xvfb-run).

#include "BenchShow.h"
#include "QualityTable.h"
#include "ScratchHome.h"

#include "encode/EncodeConstants.h"
#include "encode/EncoderController.h"
#include "encode/ExportServices.h"
#include "encode/ExportSettings.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/decode/InProcessDecoding.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/fifo/NamedPipe.h"
#include "platform/gl/GLContext.h"
#include "platform/media/AssetWriter.h"
#include "encode/DirectorFrameSource.h"
#include "render/PBufferRenderer.h"
#include "render/RenderHooks.h"
#include "render/RenderRandom.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace tessaly;

namespace {

double cpuSeconds(int who) {
  rusage u {};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The same random transitions in every pass over the show, so runs and the
// passes of one run (the movie, its reference frames) compare.
void fixRandomTransitions() {
  setRenderRandomSource([state = 20261212u]() mutable {
    state = state * 1103515245u + 12345u;
    return int(state >> 1);
  });
}

// This process's resident memory now, in MiB.
double residentMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// This process's peak resident memory in MiB.
double peakResidentMiB() {
  rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

struct Options {
  int photos = 0;
  QString bundle;
  int size = 2;
  QString out;
  bool backgrounds = false;
  bool drawOnly = false;
  QString hashes;
  int dumpEvery = 0;
  QString dumpDir;
  bool sizeGiven = false;
  bool quality = false;
  bool helpers = false;
  int clipSeconds = 0;
  bool exportOnly = false;
  QStringList configurations;  // more x264 configurations for the quality table
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    const bool more = i + 1 < argc;
    if (a == "--photos" && more) o->photos = std::atoi(argv[++i]);
    else if (a == "--bundle" && more) o->bundle = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--size" && more) {
      o->size = std::atoi(argv[++i]);
      o->sizeGiven = true;
    }
    else if (a == "--quality") o->quality = true;
    else if (a == "--helpers") o->helpers = true;
    else if (a == "--clip" && more) o->clipSeconds = std::atoi(argv[++i]);
    else if (a == "--export-only") o->exportOnly = true;
    else if (a == "--x264" && more) o->configurations << QString::fromLocal8Bit(argv[++i]);
    else if (a == "--out" && more) o->out = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--draw-only") o->drawOnly = true;
    else if (a == "--backgrounds") o->backgrounds = true;
    else if (a == "--hashes" && more) o->hashes = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--dump-every" && more) o->dumpEvery = std::atoi(argv[++i]);
    else if (a == "--dump-dir" && more) o->dumpDir = QString::fromLocal8Bit(argv[++i]);
    else return false;
  }
  return (o->photos > 0) != !o->bundle.isEmpty() && (o->clipSeconds <= 0 || o->photos > 0) && o->size >= 0 && o->size <= 3 &&
         (o->dumpEvery <= 0 || !o->dumpDir.isEmpty()) && !(o->quality && o->drawOnly);
}

class BenchHost : public ExportHost {
 public:
  std::shared_ptr<ExportFrameSource> director() override { return director_; }
  GLContext* mainContext() override { return mainContext_; }
  QList<SlideItemPtr> slideshowArray() override { return SlideshowProject::currentProject()->slideshowArray(); }
  void updateCompressProcess(float) override {}
  void updateCompressInfo(const QString&) override {}
  void movieEncoderDidFail(const QVariantMap& result) override {
    std::fprintf(stderr, "export failed: %s\n", qPrintable(result.value("desc").toString()));
    failed = true;
  }

  std::shared_ptr<ExportFrameSource> director_;
  GLContext* mainContext_ = nullptr;
  std::atomic<bool> failed{false};
};

// The peak resident memory in MiB of this process's child running
// `program` (the first found; 0 when there is none). Read from the child's
// own /proc status while it runs: the rusage figure of a child counts the
// pages it shared with this process between its fork and its exec.
double childPeakResidentMiB(const QByteArray& program) {
  double peak = 0;
  QDir proc("/proc");
  const QByteArray parent = QByteArray::number(qint64(::getpid()));
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status("/proc/" + entry + "/status");
    if (!entry.at(0).isDigit() || !status.open(QIODevice::ReadOnly)) continue;
    QByteArray name, ppid, hwm;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Name:")) name = line.mid(5).trimmed();
      else if (line.startsWith("PPid:")) ppid = line.mid(5).trimmed();
      else if (line.startsWith("VmHWM:")) hwm = line.mid(6).trimmed();
    }
    if (name == program && ppid == parent) peak = std::max(peak, hwm.split(' ').value(0).toDouble() / 1024.0);
  }
  return peak;
}

// The encoder-only limit: ffmpeg takes `count` raw BGRA frames through a
// pipe (cycling through `frames`) and encodes them with the export's x264
// settings. Answers the wall time in seconds, or -1, and ffmpeg's peak
// resident memory in *peakMiB.
double encoderOnlySeconds(const std::vector<std::vector<unsigned char>>& frames, quint64 count, QSize size,
                          quint64 bitrate, const QString& workDir, double* peakMiB) {
  const QString fifo = workDir + "/baseline_fifo";
  if (!createNamedPipe(fifo)) return -1;
  Task ffmpeg;
  ffmpeg.setLaunchPath(Task::findExecutable("ffmpeg"));
  ffmpeg.setArguments({"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                       QString("%1x%2").arg(size.width()).arg(size.height()), "-r", "30", "-i", fifo, "-c:v",
                       "libx264", "-preset", AssetWriter::x264Preset(), "-b:v", QString::number(bitrate), "-g", "30",
                       "-keyint_min", "30", "-x264-params", AssetWriter::x264Params(size.height()), "-pix_fmt", "yuv420p", "-f", "mp4",
                       workDir + "/baseline.mp4"});
  QElapsedTimer timer;
  timer.start();
  QString error;
  if (!ffmpeg.launch(&error)) {
    std::fprintf(stderr, "ffmpeg: %s\n", qPrintable(error));
    return -1;
  }
  std::thread feeder([&] {
    PipeWriter writer;
    if (writer.open(fifo, [&] { return !ffmpeg.isRunning(); }) != PipeResult::Ok) return;
    for (quint64 i = 0; i < count; ++i) {
      const auto& frame = frames[i % frames.size()];
      // Handed over by reference, as the export hands its frames over: the
      // frames stay unchanged until ffmpeg has read them all.
      if (writer.spliceAll(frame.data(), frame.size(), {}) != PipeResult::Ok) return;
    }
  });
  // ffmpeg's peak, looked at until it ends (the encoder's memory is all
  // taken within its first frames and kept to the end).
  *peakMiB = 0;
  while (!ffmpeg.waitUntilExit(50)) *peakMiB = std::max(*peakMiB, childPeakResidentMiB("ffmpeg"));
  feeder.join();
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  removeNamedPipe(fifo);
  return ffmpeg.terminationStatus() == 0 ? seconds : -1;
}

// A director of the show, as the application makes it for an export.
std::shared_ptr<DirectorFrameSource> makeDirector(GLContext* mainContext, const SlideshowProjectPtr& project) {
  mainContext->makeCurrent();
  auto slideshowDirector = SlideshowDirector::create(mainContext);
  if (project->themeManger()) slideshowDirector->SlideshowThemeChanged(project->themeManger()->currentThemeDict());
  mainContext->doneCurrent();
  return std::make_shared<DirectorFrameSource>(slideshowDirector);
}

// The quality table at the four sizes, each measured by this program in a
// process of its own (the show's output size is set once a process).
int qualityAtEverySize(const Options& o) {
  QStringList common = {"--quality"};
  if (o.photos > 0) common << "--photos" << QString::number(o.photos);
  else common << "--bundle" << o.bundle;
  if (o.backgrounds) common << "--backgrounds";
  for (const QString& c : o.configurations) common << "--x264" << c;
  for (int size = 0; size <= 3; ++size) {
    const auto r = Task::run(QCoreApplication::applicationFilePath(), common + QStringList{"--size", QString::number(size)});
    std::fputs(r.standardOutput.constData(), stdout);
    std::fflush(stdout);
    if (!r.ok()) {
      std::fprintf(stderr, "size %d: %s%s\n", size, qPrintable(r.error), r.standardError.constData());
      return 1;
    }
  }
  return 0;
}

// The export's x264 configuration as the quality table names one:
// "export (veryfast)", "export (veryfast:ref=2)".
QString exportLabel(QSize size) {
  const QString beyond = AssetWriter::x264Params(size.height()).section(':', 1);
  const QString preset = QString::fromLatin1(AssetWriter::x264Preset());
  return QString("export (%1)").arg(beyond.isEmpty() ? preset : preset + ":" + beyond);
}

// The movie against the show's lossless frames, beside the same frames
// encoded by ffmpeg's x264 at "veryfast", "faster", "medium" and the extra
// configurations, all at the export's bit rate.
bool qualityTable(const Options& o, GLContext* mainContext,
                  const SlideshowProjectPtr& project, QSize size, quint64 bitrate, const QString& movie,
                  quint64 movieFrames, const QString& workDir) {
  QString error;
  const QString reference = workDir + "/reference.yuv";
  const quint64 total = project->totalFrameCount();
  // A new director with the random transitions from their start again: the
  // movie's own frames, drawn as the export drew them.
  fixRandomTransitions();
  auto director = makeDirector(mainContext, project);
  const bool referenced = bench::writeReference(
      workDir, size,
      [&](const QString& pipe, const PipeStopCondition& readerGone) {
        PipeWriter writer;
        quint64 n = 0;
        return bench::drawFrames(*director, mainContext, project, size, 0, total,
                                 [&](const std::vector<unsigned char>& frame) {
                                   // The export draws frame 0 and drops it.
                                   if (n++ == 0) return true;
                                   if (!writer.isOpen() && writer.open(pipe, readerGone) != PipeResult::Ok) return false;
                                   return writer.writeAll(frame.data(), frame.size(), readerGone) == PipeResult::Ok;
                                 });
      },
      reference, &error);
  if (!referenced) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
  }
  std::printf("quality at %dx%d, %llu bit/s, %llu frames against the lossless frames (luma):\n", size.width(),
              size.height(), static_cast<unsigned long long>(bitrate), static_cast<unsigned long long>(movieFrames));
  std::printf("  %-26s %8s %8s %8s %12s %10s\n", "movie", "SSIM", "SSIM dB", "PSNR dB", "encoder CPU", "vs first");
  bench::Quality q;
  if (!bench::compareToReference(movie, reference, size, &q, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
  }
  std::printf("  %-26s %8.5f %8.2f %8.2f %12s %10s\n", qPrintable(exportLabel(size)),
              q.ssim, q.ssimDb, q.psnr, "-", "-");
  QStringList configurations = {AssetWriter::x264Preset(), "faster", "medium"};
  configurations << o.configurations;
  double firstCpu = 0;
  for (const QString& configuration : configurations) {
    const QString preset = configuration.section(':', 0, 0);
    const QString params = configuration.section(':', 1);
    const QString encoded = workDir + "/x264_" + QString(configuration).replace(QRegularExpression("[^A-Za-z0-9=]"), "_") + ".mp4";
    double cpu = 0;
    if (!bench::encodeReference(reference, size, bitrate, preset, params, encoded, &cpu, &error) ||
        !bench::compareToReference(encoded, reference, size, &q, &error)) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return false;
    }
    if (firstCpu == 0) firstCpu = cpu;
    std::printf("  %-26s %8.5f %8.2f %8.2f %10.1f s %9.0f%%\n", qPrintable("x264 " + configuration), q.ssim, q.ssimDb,
                q.psnr, cpu, 100.0 * cpu / firstCpu);
    std::fflush(stdout);
    QFile::remove(encoded);
  }
  QFile::remove(reference);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: export_bench (--photos N [--clip S] | --bundle PATH) [--backgrounds] [--size 0|1|2|3] [--out FILE] [--helpers]\n"
                 "                    [--export-only] [--draw-only [--hashes FILE] [--dump-every K --dump-dir DIR]]\n"
                 "                    [--quality [--x264 PRESET[:PARAMS]]...]\n");
    return 2;
  }
  // Keep everything the application writes out of the user's own folders.
  QTemporaryDir home;
  bench::useScratchHome(home.path());
  QGuiApplication app(argc, argv);
  std::optional<IsolatedDecoding> isolatedDecoding;
  if (options.helpers) isolatedDecoding.emplace();
  // Destroyed after everything below and before the application object:
  // the surfaces of contexts released on other threads (the director's
  // loaders) go while the application exists.
  struct RetiredSurfaces {
    ~RetiredSurfaces() { GLContext::deleteRetiredSurfaces(); }
  } retiredSurfaces;
  if (options.quality && !options.sizeGiven) return qualityAtEverySize(options);
  fixRandomTransitions();

  auto mainContext = GLContext::create();
  if (!mainContext || !mainContext->makeCurrent() || !loadSharedShaderPrograms()) {
    std::fprintf(stderr, "no OpenGL context or programs\n");
    return 1;
  }
  installSlidePictureHooks();
  installSlidePictureSources();
  mainContext->doneCurrent();

  QString error;
  const SlideshowProjectPtr project =
      options.photos > 0 ? bench::makeGeneratedShow(options.photos, options.backgrounds, &error, options.clipSeconds)
                         : bench::openBundle(options.bundle, &error);
  if (!project) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  const ExportSettings settings = exportSettingsForVideoSize(options.size);
  const QSize size = settings.size;
  const quint64 bitrate = settings.bitrate;
  SlideshowProject::setSizeVideoOutput(size);
  SlideshowProject::setULEncodeVideoBitrate(bitrate);
  project->setBPlayLoop(false);
  project->setEncodingSlideshow(true);
  const QString out = options.out.isEmpty() ? home.path() + "/export_bench.mp4" : QFileInfo(options.out).absoluteFilePath();

  // The application's director, as the export sees it.
  auto director = makeDirector(mainContext.get(), project);
  auto host = std::make_shared<BenchHost>();
  host->director_ = director;
  host->mainContext_ = mainContext.get();
  const quint64 total = project->totalFrameCount();

  if (options.drawOnly) {
    bench::DrawTimes times;
    if (!bench::timeDrawing(*director, mainContext.get(), project, size, options.hashes, options.dumpEvery,
                            options.dumpDir, &times)) {
      std::fprintf(stderr, "the frames cannot be drawn\n");
      return 1;
    }
    std::printf("drawing and read-back only, %dx%d, %d frames, ms a frame (CPU of all threads / wall):\n",
                size.width(), size.height(), times.total.frames);
    for (const auto& [kind, k] : times.kinds)
      std::printf("  %-60s %5d frames  CPU %6.2f  wall %6.2f\n", kind.c_str(), k.frames, k.cpuMs / k.frames,
                  k.wallMs / k.frames);
    std::printf("  %-60s %5d frames  CPU %6.2f  wall %6.2f\n", "all", times.total.frames,
                times.total.cpuMs / times.total.frames, times.total.wallMs / times.total.frames);
    return 0;
  }

  std::atomic<bool> finished{false};
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard guard(center, center.addObserver(encode::kNotifyEncodeMovieFinished,
                                                 [&](const Notification&) { finished = true; }));
  auto encoder = std::make_shared<EncoderController>();
  encoder->setSlideshowMainObject(host);
  encoder->setNEncodeVideoBitrate(bitrate);
  encoder->setStrVideoOutputFullPath(out);

  const double residentBefore = residentMiB();
  QElapsedTimer timer;
  timer.start();
  const double cpuBefore = cpuSeconds(RUSAGE_SELF);
  if (!encoder->encodeVideo_2_FIFO()) {
    std::fprintf(stderr, "export refused: %s\n", qPrintable(encoder->dictEncodeResult().value("desc").toString()));
    return 1;
  }
  // Sleep in the event loop until the end arrives (a timer wakes it now and then).
  QTimer tick;
  tick.start(100);
  while (!finished && !host->failed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double ours = double(timer.nsecsElapsed()) / 1e9;
  if (host->failed) return 1;
  const quint64 frames = quint64(encoder->framesWritten());
  std::printf("show: %d slides, %llu frames, %dx%d at %llu bit/s, x264 preset %s, %s\n",
              int(project->slideshowArray().size()), static_cast<unsigned long long>(total), size.width(),
              size.height(), static_cast<unsigned long long>(bitrate), AssetWriter::x264Preset(),
              qPrintable(AssetWriter::x264Params(size.height())));
  std::printf("export: %llu frames in %.2f s, %.1f frames/s, %.1f CPU s (%s)\n",
              static_cast<unsigned long long>(frames), ours, double(frames) / ours,
              cpuSeconds(RUSAGE_SELF) - cpuBefore, qPrintable(out));
  auto& t = encoder->stageTimes();
  const auto perFrame = [&](const std::atomic<std::int64_t>& ns) { return double(ns.load()) / 1e6 / double(frames); };
  std::printf("stages, ms a frame: draw %.2f, read-back and pipe write %.2f | pipe wait %.2f, video encode %.2f, "
              "audio %.2f | soundtrack step %.2f s\n",
              perFrame(t.draw), perFrame(t.handOver), perFrame(t.pipeWait), perFrame(t.encodeVideo),
              perFrame(t.encodeAudio), double(t.soundtrack.load()) / 1e9);
  std::fflush(stdout);
  // Before anything else is drawn or held: the export's own peak.
  const double exportPeak = peakResidentMiB();
  const double exportCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
  if (options.quality) {
    return qualityTable(options, mainContext.get(), project, size, bitrate, out, frames, home.path()) ? 0 : 1;
  }
  if (options.photos <= 0 || options.exportOnly) return 0;

  // The same show's frames for the baseline: 150 consecutive frames from
  // the end of the first photo through its transition into the second.
  std::vector<std::vector<unsigned char>> sample;
  if (!bench::renderFrames(*director, mainContext.get(), project, size, 90, 150, &sample) || sample.empty()) {
    std::fprintf(stderr, "the baseline frames cannot be drawn\n");
    return 1;
  }
  const double childrenCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
  double limitPeak = 0;
  const double limit = encoderOnlySeconds(sample, frames, size, bitrate, home.path(), &limitPeak);
  if (limit <= 0) {
    std::fprintf(stderr, "the encoder-only baseline failed\n");
    return 1;
  }
  const double limitCpu = cpuSeconds(RUSAGE_CHILDREN) - childrenCpuBefore;
  std::printf("encoder only (ffmpeg, same frames and x264 settings): %.2f s, %.1f frames/s, %.1f CPU s\n", limit,
              double(frames) / limit, limitCpu);
  std::printf("ratio export / encoder-only: %.3f\n", ours / limit);
  std::printf("export CPU beyond the encoder-only CPU: %.1f%% of the encoder-only CPU\n",
              100.0 * (exportCpu - limitCpu) / limitCpu);
  std::printf("peak resident memory: export %.0f MiB (%.0f MiB before it began), encoder only %.0f MiB, "
              "difference %+.0f MiB\n",
              exportPeak, residentBefore, limitPeak, exportPeak - limitPeak);
  return 0;
}
