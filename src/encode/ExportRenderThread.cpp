#include "encode/ExportRenderThread.h"

#include "encode/EncodeConstants.h"
#include "encode/EncoderController.h"
#include "encode/ExportProgress.h"
#include "encode/RGBConverterObject.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Dispatch.h"
#include "platform/gl/GLContext.h"
#include "render/RenderGlobals.h"

#include <QFile>

#include <chrono>

namespace tessaly {

using namespace encode;

namespace {

std::int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QVariantMap progressEntry(ExportRoute route) {
  if (route == ExportRoute::FFmpegMovie) return QVariantMap{{kProgressKeyStart, 0.1f}, {kProgressKeyStep, 0.9f}};
  return dvdEncodingProgressSteps().value(kStepFFMMpegIIDVD).toMap();
}

// Reports reach the host on the main thread only while it still lives.
struct HostRef {
  std::weak_ptr<ExportHost> host;
  void report(float value) const {
    const QString text = progressText(value);
    Dispatch::asyncMain([h = host, value, text] {
      if (auto strong = h.lock()) {
        strong->updateCompressProcess(value);
        strong->updateCompressInfo(text);
      }
    });
  }
};

}  // namespace

void runExportRenderThread(ExportHost& host, const RenderThreadArgs& args, ExportRoute route) {
  const QString fifo = args.strVideoFIFO;
  const auto encoder = args.encoderController;
  const auto project = SlideshowProject::currentProject();
  const HostRef reporter{host.weak_from_this()};
  const QVariantMap entry = progressEntry(route);

  auto projectCancelled = [project] { return project && project->bExportProgressCancelButtonClicked(); };
  // What makes the pipe's waits give up: the encoder has stopped taking
  // frames (movie), or the user cancelled (the other routes).
  PipeStopCondition stop;
  if (route == ExportRoute::Movie) stop = [encoder] { return !encoder || encoder->shouldStopRendering(); };
  else stop = projectCancelled;

  // A failure of the frame pipe: the ffmpeg routes' tool, on its other end,
  // tells its own.
  bool pipeFailed = false;
  auto endThread = [&](const QString& failure) {
    if (!failure.isEmpty() && encoder && !encoder->bCancelRequest()) encoder->renderThreadFailed(failure);
    if (!failure.isEmpty() && !encoder && !pipeFailed && args.failed) args.failed(failure);
    if (encoder) encoder->setBVideoReadThreadFinished(true);
    reporter.report(1.0f);
    if (route != ExportRoute::Movie) {
      removeNamedPipe(fifo);
      QFile::remove(fifo);
    }
  };

  // 2. A context of our own, sharing the preview's objects.
  std::unique_ptr<GLContext> context = GLContext::create(host.mainContext());
  auto director = host.director();
  if (!context || !context->makeCurrent() || !director) {
    endThread(QStringLiteral("The show cannot be drawn: no OpenGL context or director."));
    return;
  }

  // 3. The slides.
  if (route == ExportRoute::DVDMenu) {
    const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
    director->setSlideshowArray(manager ? manager->dvdMenuSlideArray() : QList<SlideItemPtr>{});
  } else {
    director->setSlideshowArray(host.slideshowArray());
  }

  // 4. The converter at the export size.
  const QSizeF size = SlideshowProject::sizeVideoOutput();
  auto converter = std::make_shared<RGBConverterObject>(int(size.width()), int(size.height()));
  converter->setStrVideoFIFOFullPath(fifo);
  converter->setStopCondition(stop);
  converter->setContext(context.get());
  converter->switchOffScreenFBO();

  // 5. Lent to the director, from the first frame.
  director->setRgbConverterObject(converter);
  director->setNCurrentFrame(0);
  if (route == ExportRoute::DVDMenu && project) project->setEncodingSlideshow(true);

  // 6, 7. Every frame; frame 0 is drawn and dropped.
  const quint64 total = director->nTotalFrames();
  QString failure;
  bool stopped = false;
  for (quint64 i = 0; i < total; ++i) {
    if (route != ExportRoute::Movie && projectCancelled()) {
      stopped = true;
      break;
    }
    g_screenRatio = 16.0f / 9.0f;
    const std::int64_t drawStart = steadyNowNs();
    // Bound flat (without the depth buffer, the cheaper target on the
    // software renderer); the director binds it again with the depth buffer
    // for the frames that need one.
    converter->switchOffScreenFBO(FrameBufferObject::Depth::Without);
    if (!director->playOneFrame()) break;
    if (failure = director->drawingFailure(); !failure.isEmpty()) {
      // Told before the pipe closes below, so the writer never takes the
      // frames so far for the whole movie.
      if (encoder && !encoder->bCancelRequest()) encoder->renderThreadFailed(failure);
      break;
    }
    const std::int64_t handOverStart = steadyNowNs();
    if (encoder) encoder->stageTimes().draw += handOverStart - drawStart;
    if (i == 0) continue;
    if (route == ExportRoute::Movie && stop()) {
      stopped = true;
      break;
    }
    const bool converted = converter->convertFIFO();
    if (encoder) encoder->stageTimes().handOver += steadyNowNs() - handOverStart;
    if (!converted) {
      stopped = stop();
      if (!stopped) failure = converter->pipeError();
      pipeFailed = true;
      break;
    }
    reporter.report(progressValue(entry, float(i) / float(total)));
  }
  // The last frame drawn is still being read back: write it too.
  if (!stopped && failure.isEmpty() && total > 1 && !converter->finishFIFO()) {
    if (!stop()) failure = converter->pipeError();
    pipeFailed = true;
  }

  // 8. The director gives the converter back; releasing it closes the pipe,
  // the end of the stream for the reader. Then the director's loaders end,
  // and the thread lets go of the director and its context before it
  // reports its end.
  context->makeCurrent();
  director->setRgbConverterObject(nullptr);
  converter.reset();
  context->doneCurrent();
  context.reset();
  director->finishDrawing();
  director.reset();

  // 9-11.
  endThread(failure);
}

void ExportHost::readRGBAFIFOThread(const RenderThreadArgs& args) {
  runExportRenderThread(*this, args, ExportRoute::Movie);
}

void ExportHost::dvdMPEGIIReadRGBAThreadProc(const RenderThreadArgs& args) {
  runExportRenderThread(*this, args, ExportRoute::DVD);
}

void ExportHost::dvdMenuMPEGIIReadRGBAThreadProc(const RenderThreadArgs& args) {
  runExportRenderThread(*this, args, ExportRoute::DVDMenu);
}

void ExportHost::createMP4ReadRGBAThreadProc(const RenderThreadArgs& args) {
  runExportRenderThread(*this, args, ExportRoute::FFmpegMovie);
}

void notifyEncodeMpegiiProgress(ExportHost& host, const Notification& note) {
  const QVariantMap entry = note.userInfo.value(kProgressKeyBaseInfo).toMap();
  const float value = progressValue(entry, note.userInfo.value(kProgressKeyProgress).toFloat());
  HostRef{host.weak_from_this()}.report(value);
}

ObserverGuard initByOpenGLConvert_Catg(std::weak_ptr<ExportHost> host) {
  auto& center = NotificationCenter::defaultCenter();
  return ObserverGuard(center, center.addObserver(kNotifyEncodeMpegiiProgress, [host](const Notification& note) {
                         if (auto h = host.lock()) notifyEncodeMpegiiProgress(*h, note);
                       }));
}

}  // namespace tessaly
