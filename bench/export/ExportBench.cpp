// Exports a show through the movie export road (the director, render thread,
// converter, frame pipe, encoder with its soundtrack step) and prints frames
// per second and where a frame's time goes.
// With --photos it also times, in the same run, ffmpeg encoding the same
// number of raw BGRA frames of the same show with the same x264 settings
// (the encoder-only limit), and prints as its last line the ratio of the
// export's wall time to that limit.
//
// Usage: export_bench (--photos N | --bundle PATH) [--backgrounds] [--size 0|1|2|3] [--out FILE]
//                     [--draw-only [--hashes FILE] [--dump-every K --dump-dir DIR]]
//   --photos N  a show of N generated photos, 4 s each, 2 s transitions, a
//               generated song
//   --bundle    an existing project bundle
//   --backgrounds  the generated photos get blurred background pictures as
//               imported photos do (otherwise the background is black)
//   --size      0 640x360, 1 960x540, 2 1280x720 (default), 3 1920x1080
//   --draw-only draws and reads back every frame without encoding and prints
//               CPU and wall ms a frame by kind of frame (photo, fade-in,
//               each transition); --hashes writes a hash of every frame, and
//               --dump-every keeps every K-th frame as raw BGRA, to check
//               that a change of the drawing keeps the pictures the same
// Needs a display (e.g. under xvfb-run).

#include "BenchShow.h"

#include "encode/EncodeConstants.h"
#include "encode/EncoderController.h"
#include "encode/ExportServices.h"
#include "encode/ExportSettings.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/fifo/NamedPipe.h"
#include "platform/gl/GLContext.h"
#include "platform/media/AssetWriter.h"
#include "encode/DirectorFrameSource.h"
#include "render/PBufferRenderer.h"
#include "render/RenderHooks.h"
#include "render/RenderRandom.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <cstring>
#include <thread>

using namespace tessaly;

namespace {

double cpuSeconds(int who) {
  rusage u {};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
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
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    const bool more = i + 1 < argc;
    if (a == "--photos" && more) o->photos = std::atoi(argv[++i]);
    else if (a == "--bundle" && more) o->bundle = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--size" && more) o->size = std::atoi(argv[++i]);
    else if (a == "--out" && more) o->out = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--draw-only") o->drawOnly = true;
    else if (a == "--backgrounds") o->backgrounds = true;
    else if (a == "--hashes" && more) o->hashes = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--dump-every" && more) o->dumpEvery = std::atoi(argv[++i]);
    else if (a == "--dump-dir" && more) o->dumpDir = QString::fromLocal8Bit(argv[++i]);
    else return false;
  }
  return (o->photos > 0) != !o->bundle.isEmpty() && o->size >= 0 && o->size <= 3 &&
         (o->dumpEvery <= 0 || !o->dumpDir.isEmpty());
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

// The encoder-only limit: ffmpeg takes `count` raw BGRA frames through a
// pipe (cycling through `frames`) and encodes them with the export's x264
// settings. Answers the wall time in seconds, or -1.
double encoderOnlySeconds(const std::vector<std::vector<unsigned char>>& frames, quint64 count, QSize size,
                          quint64 bitrate, const QString& workDir) {
  const QString fifo = workDir + "/baseline_fifo";
  if (!createNamedPipe(fifo)) return -1;
  Task ffmpeg;
  ffmpeg.setLaunchPath(Task::findExecutable("ffmpeg"));
  ffmpeg.setArguments({"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                       QString("%1x%2").arg(size.width()).arg(size.height()), "-r", "30", "-i", fifo, "-c:v",
                       "libx264", "-preset", AssetWriter::x264Preset(), "-b:v", QString::number(bitrate), "-g", "30",
                       "-keyint_min", "30", "-x264-params", "scenecut=0", "-pix_fmt", "yuv420p", "-f", "mp4",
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
  feeder.join();
  ffmpeg.waitUntilExit();
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  removeNamedPipe(fifo);
  return ffmpeg.terminationStatus() == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: export_bench (--photos N | --bundle PATH) [--backgrounds] [--size 0|1|2|3] [--out FILE]\n"
                 "                    [--draw-only [--hashes FILE] [--dump-every K --dump-dir DIR]]\n");
    return 2;
  }
  // Keep everything the application writes out of the user's own folders.
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  qputenv("XDG_VIDEOS_DIR", (home.path() + "/Videos").toLocal8Bit());
  qputenv("TESSALY_TMPDIR", (home.path() + "/tmp").toLocal8Bit());
  QGuiApplication app(argc, argv);
  // The same random transitions in every run, so runs compare.
  setRenderRandomSource([state = 20261212u]() mutable {
    state = state * 1103515245u + 12345u;
    return int(state >> 1);
  });

  auto mainContext = GLContext::create();
  if (!mainContext || !mainContext->makeCurrent() || !loadSharedShaderPrograms()) {
    std::fprintf(stderr, "no OpenGL context or programs\n");
    return 1;
  }
  installSlidePictureHooks();
  installSlidePictureSources();
  mainContext->doneCurrent();

  QString error;
  const SlideshowProjectPtr project = options.photos > 0 ? bench::makeGeneratedShow(options.photos, options.backgrounds, &error)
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
  mainContext->makeCurrent();
  auto slideshowDirector = SlideshowDirector::create(mainContext.get());
  if (project->themeManger()) slideshowDirector->SlideshowThemeChanged(project->themeManger()->currentThemeDict());
  mainContext->doneCurrent();
  auto director = std::make_shared<DirectorFrameSource>(slideshowDirector);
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
  std::printf("show: %d slides, %llu frames, %dx%d at %llu bit/s, x264 preset %s\n",
              int(project->slideshowArray().size()), static_cast<unsigned long long>(total), size.width(),
              size.height(), static_cast<unsigned long long>(bitrate), AssetWriter::x264Preset());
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
  if (options.photos <= 0) return 0;

  // The same show's frames for the baseline: 150 consecutive frames from
  // the end of the first photo through its transition into the second.
  std::vector<std::vector<unsigned char>> sample;
  if (!bench::renderFrames(*director, mainContext.get(), project, size, 90, 150, &sample) || sample.empty()) {
    std::fprintf(stderr, "the baseline frames cannot be drawn\n");
    return 1;
  }
  const double limit = encoderOnlySeconds(sample, frames, size, bitrate, home.path());
  if (limit <= 0) {
    std::fprintf(stderr, "the encoder-only baseline failed\n");
    return 1;
  }
  std::printf("encoder only (ffmpeg, same frames and x264 settings): %.2f s, %.1f frames/s, %.1f CPU s\n", limit,
              double(frames) / limit, cpuSeconds(RUSAGE_CHILDREN));
  std::printf("ratio export / encoder-only: %.3f\n", ours / limit);
  return 0;
}
