/*
 * Makes the DVD's MPEG-2 streams. A start operation on the main thread clears the work files and
 * the failure state, then starts one counted thread. That thread runs one or two makeStream()
 * steps and ends with endRun(), which either posts success or queues the cancelled handler.
 * makeStream() exports the stream's soundtrack to the temporary M4A file and creates the two named
 * pipes. It then starts a render thread, in which the host writes frames, and a tool thread built
 * by startFFMMEncodeProc(), and waits for both. renderEnded_ tells the tool run that the frame
 * writer has ended. The static helpers build ffmpeg's arguments, the 4:3 filter and the
 * frame-count check.
 */
#include "dvd/DVDMPEGIICreateObject.h"

#include "dvd/DVDConstants.h"
#include "dvd/DVDMenuAudioMixerObject.h"
#include "dvd/DVDPictureArea.h"
#include "encode/EncodeConstants.h"
#include "encode/ExportProgress.h"
#include "encode/ExportServices.h"
#include "encode/FFmpegPipeRun.h"
#include "encode/SoundtrackExport.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/TemporaryDirectory.h"
#include "platform/fifo/NamedPipe.h"
#include "platform/media/AudioExportSession.h"

#include <QFile>

#include <cmath>

namespace tessaly {

using namespace encode;
using namespace dvd;

DVDMPEGIICreateObject::DVDMPEGIICreateObject(std::shared_ptr<ExportHost> host) : FFMMCreateObjectBase(std::move(host)) {}

QString DVDMPEGIICreateObject::strTempM2VVideoFullPath() {
  // The "%@" placeholder of the name format is replaced with the shared file stem.
  return temporaryFilePath(
      QString::fromLatin1(kTempM2VNameFormat).replace(QLatin1String("%@"), QLatin1String(kTempFileStem)));
}

void DVDMPEGIICreateObject::deleteTempFiles() {
  FFMMCreateObjectBase::deleteTempFiles();
  // The base removes its own work files; this adds the m2v file.
  QFile::remove(strTempM2VVideoFullPath());
}

QVariantMap DVDMPEGIICreateObject::dictEncodingProgressStep() { return dvdEncodingProgressSteps(); }

QString DVDMPEGIICreateObject::targetString(bool pal, bool aspect16x9) {
  if (pal) return QString::fromLatin1(aspect16x9 ? kTargetPal16x9 : kTargetPal4x3);
  return QString::fromLatin1(aspect16x9 ? kTargetNtsc16x9 : kTargetNtsc4x3);
}

QString DVDMPEGIICreateObject::videoFilter(bool pal, bool aspect16x9) {
  // Without a filter, ffmpegArguments() leaves out "-vf" altogether.
  if (aspect16x9) return {};
  const QSize frame = dvdFrameSize(pal);
  const QRect area = dvdPictureArea(pal, aspect16x9);
  // Scales to the picture area, then pads to the full frame at the area's offset; e.g. an area of
  // 720×360 at (0,60) in a 720×480 frame gives "scale=720:360,pad=720:480:0:60:black".
  return QStringLiteral("scale=%1:%2,pad=%3:%4:%5:%6:black")
      .arg(area.width())
      .arg(area.height())
      .arg(frame.width())
      .arg(frame.height())
      .arg(area.x())
      .arg(area.y());
}

// "%0.f" rounds the size to whole pixels, e.g. 1280.4×720 gives "1280x720". The frames are input 0
// and the soundtrack input 1.
QStringList DVDMPEGIICreateObject::ffmpegArguments(QSizeF size, const QString& videoFifo, const QString& m4a,
                                                   const QString& filter, const QString& target,
                                                   const QString& output) {
  // "-nostdin": the tool never waits on keys from a terminal it does not have.
  QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-y"),
                   QStringLiteral("-vcodec"),  QStringLiteral("rawvideo"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
                   QStringLiteral("-f"),       QStringLiteral("rawvideo"),
                   QStringLiteral("-s"),       QString::asprintf("%0.fx%0.f", size.width(), size.height()),
                   QStringLiteral("-r"),       QStringLiteral("30"),
                   QStringLiteral("-i"),       ffmpegFileUrl(videoFifo),
                   QStringLiteral("-i"),       ffmpegFileUrl(m4a)};
  if (!filter.isEmpty()) args << QStringLiteral("-vf") << filter;
  // The target options are split into separate arguments; empty pieces from doubled spaces are
  // dropped.
  args << target.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // The output path comes last, after all options.
  args << ffmpegFileUrl(output);
  return args;
}

bool DVDMPEGIICreateObject::framesComplete(qint64 encoded, quint64 totalFrames, bool pal) {
  // Zero or one frame always counts as complete.
  if (totalFrames < 2) return true;
  // The frames arrive at 30 a second; the target writes 25 (PAL) or
  // 30000/1001 (NTSC) a second, dropping frames to keep time.
  const double rate = pal ? 25.0 : 30000.0 / 1001.0;
  // E.g. 301 frames at PAL: 300 × 25 / 30 = 250 expected, tolerance max(3, 5) = 5, so 245 to 255
  // pass. At NTSC: about 299.7 expected with a tolerance of about 6.
  const double expected = double(totalFrames - 1) * rate / 30.0;
  const double tolerance = std::max(3.0, expected * 0.02);
  // A negative count never passes.
  return encoded >= 0 && std::abs(double(encoded) - expected) <= tolerance;
}

// ---- Start operations ------------------------------------------------------------------------

bool DVDMPEGIICreateObject::startThread(const QVariantMap& args,
                                        void (DVDMPEGIICreateObject::*proc)(const QVariantMap&)) {
  deleteTempFiles();
  // 30 matches the "-r 30" the tool reads the frames at and the rate that framesComplete()
  // assumes.
  SlideshowProjectManager::setULFrameRate(30);
  clearFailure();
  // Stays false until endRun() on the run's thread.
  runFinished_ = false;
  // The thread holds a shared pointer, so the object lives until the proc returns; the object must
  // be owned by a shared_ptr.
  auto self = std::static_pointer_cast<DVDMPEGIICreateObject>(shared_from_this());
  // threads_ is the base's counted set, which waitUntilThreadsEnd() covers.
  threads_.start([self, args, proc] { ((*self).*proc)(args); }, QStringLiteral("DVD stream"));
  return true;
}

bool DVDMPEGIICreateObject::startRun(const QVariantMap& args) {
  // The output path is set here, on the main thread, before the thread starts.
  setStrOutputFullPath(args.value(kArgOutputFullPath).toString());
  return startThread({{kArgAudioFifo, strAudioFIFOName()}, {kArgVideoFifo, strVideoFIFOName()}},
                     &DVDMPEGIICreateObject::startRunThreadProc);
}

bool DVDMPEGIICreateObject::startRunDVDMenu(const QVariantMap& args) {
  setStrOutputFullPath(args.value(kArgOutputFullPath).toString());
  return startThread({{kArgAudioFifo, strAudioFIFOName()}, {kArgVideoFifo, strVideoFIFOName()}},
                     &DVDMPEGIICreateObject::startRunDVDMenuThreadProc);
}

bool DVDMPEGIICreateObject::startRunDVDMenuAndSlideshow(const QVariantMap& args) {
  bNeedCreateDVDMenuAndSlideshow_ = true;
  // The arguments pass on unchanged, so the thread can read both output paths.
  return startThread(args, &DVDMPEGIICreateObject::startRunDVDMenuAndSlideshowThreadProc);
}

// ---- The run's threads ---------------------------------------------------------------------------

namespace {

// A function-local static shared by every object of this class.
std::function<void()>& streamsBeforeSuccessReported() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void DVDMPEGIICreateObject::setBeforeSuccessReportedForTesting(std::function<void()> hook) {
  streamsBeforeSuccessReported() = std::move(hook);
}

void DVDMPEGIICreateObject::endRun(bool postFinished) {
  // A cancel that follows a failure counts as a failure, so the cancelled handler does not run
  // then.
  const bool wasCancelled = cancelled() && !failed();
  if (postFinished && !wasCancelled && !failed()) {
    if (streamsBeforeSuccessReported()) streamsBeforeSuccessReported()();
    NotificationCenter::defaultCenter().postOnMainThread(kNotifyEncodeMovieFinished);
  }
  // Set before the cancelled handler is queued, so the handler sees the run as finished.
  runFinished_ = true;
  if (wasCancelled && cancelledHandler_) Dispatch::asyncMain(cancelledHandler_);
}

void DVDMPEGIICreateObject::startRunThreadProc(const QVariantMap&) {
  endRun(makeStream(Stream::Show, strOutputFullPath()));
}

void DVDMPEGIICreateObject::startRunDVDMenuThreadProc(const QVariantMap&) {
  endRun(makeStream(Stream::Menu, strOutputFullPath()));
}

void DVDMPEGIICreateObject::startRunDVDMenuAndSlideshowThreadProc(const QVariantMap& args) {
  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  if (manager && manager->bUseDVDMenu()) {
    // A menu that fails or is cancelled ends the run without the show.
    if (!makeStream(Stream::Menu, args.value(kArgDVDMenuOutputFullPath).toString())) {
      endRun(false);
      return;
    }
  }
  endRun(makeStream(Stream::Show, args.value(kArgOutputFullPath).toString()));
}

bool DVDMPEGIICreateObject::makeStream(Stream stream, const QString& output) {
  setStrOutputFullPath(output);
  stream_ = stream;
  // Reset for each stream, so the show's tool does not see the menu's render end.
  bFFMMEncodeFinished_ = false;
  renderEnded_.reset();
  const auto project = SlideshowProject::currentProject();
  const auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
  const auto host = slideshowMainObject();
  // The output is checked after it is stored, so strOutputFullPath() holds it either way.
  if (!project || !manager || !host || output.isEmpty()) {
    fail(QStringLiteral("No project is open, or no stream file was given."));
    return false;
  }
  // Clears the previous stream's soundtrack and pipes.
  deleteTempFiles();

  // The soundtrack, its progress passed on and cancelled on request.
  const QString tempAudio = strTempM4AAudioFullPath();
  const QVariantMap musicStep = dictEncodingProgressStep().value(kStepTempBackgroundMusic).toMap();
  SoundtrackExportHooks hooks;
  hooks.cancelled = [this] { return cancelled(); };
  hooks.started = [this](const std::shared_ptr<AudioExportSession>& session) { setExporter(session); };
  hooks.progress = [this, musicStep](float progress) {
    NotificationCenter::defaultCenter().post(
        kNotifyEncodeMpegiiProgress, {}, {{kProgressKeyProgress, progress}, {kProgressKeyBaseInfo, musicStep}}, this);
  };
  std::shared_ptr<AudioExportSession> exporter;
  if (stream == Stream::Menu) {
    auto mixer = std::make_shared<DVDMenuAudioMixerObject>();
    manager->setDvdMenuAudioMixer(mixer);
    mixer->mixProjectAudio();
    exporter = exportSoundtrack(mixer->composition(), mixer->audioMix(), tempAudio, hooks);
    manager->setDvdMenuAudioMixer(nullptr);
  } else {
    exporter = exportProjectSoundtrack(*project, tempAudio, hooks);
    // The project's mixer is cleared once its soundtrack has exported.
    project->setAudioMixer(nullptr);
  }
  // Clears the session set by the started hook, however the export ended.
  setExporter(nullptr);
  if (cancelled()) {
    deleteTempFiles();
    return false;
  }
  if (exporter->status() != AudioExportSession::Status::Completed) {
    // Without its soundtrack the tool could only fail; say why instead.
    fail(exporter->errorString().isEmpty() ? QStringLiteral("The soundtrack could not be made.")
                                           : exporter->errorString());
    deleteTempFiles();
    return false;
  }

  // The pipes, the render thread and the stream step.
  const QVariantMap pipes{{kArgAudioFifo, strAudioFIFOName()}, {kArgVideoFifo, strVideoFIFOName()}};
  // Both pipes must exist before either thread starts; either one failing ends the stream.
  for (const QString& fifo : {strAudioFIFOName(), strVideoFIFOName()}) {
    QString why;
    if (!createNamedPipe(fifo, &why)) {
      fail(localized(kTextCannotOpenPipe) + QLatin1Char('\n') + why);
      deleteTempFiles();
      return false;
    }
  }
  // The render thread and the tool's thread are this stream thread's own:
  // it waits for both to end, so the run's count covers them.
  auto self = std::static_pointer_cast<DVDMPEGIICreateObject>(shared_from_this());
  const RenderThreadArgs renderArgs = renderThreadArgs(strVideoFIFOName());
  ExportThreads streamThreads;
  streamThreads.start(
      [self, host, renderArgs, stream] {
        if (stream == Stream::Menu) host->dvdMenuMPEGIIReadRGBAThreadProc(renderArgs);
        else host->dvdMPEGIIReadRGBAThreadProc(renderArgs);
        // Raised when the render proc returns, whether it succeeded or not.
        self->renderEnded_.raise();
      },
      QStringLiteral("DVD render"));
  streamThreads.start([self, pipes] { self->startFFMMEncodeProc(pipes); }, QStringLiteral("DVD ffmpeg"));
  streamThreads.waitUntilEnded();
  // A stream counts as written only when neither a cancel nor a failure came during it.
  return !cancelled() && !failed();
}

void DVDMPEGIICreateObject::startFFMMEncodeProc(const QVariantMap& pipes) {
  const QString videoFifo = pipes.value(kArgVideoFifo).toString();
  const QString output = strOutputFullPath();
  const auto project = SlideshowProject::currentProject();
  // Without a project, NTSC at 4:3 is used.
  const bool pal = project && project->bTVSystemPAL();
  const bool wide = project && project->bDVDVideoAspect16_9();
  const auto host = slideshowMainObject();
  // The menu's render thread gives the menu slides to the director, the
  // show's the project's: read the total once the thread has set them up.
  const auto director = host ? host->director() : nullptr;

  FFmpegPipeRun run;
  run.videoFifo = videoFifo;
  run.arguments = ffmpegArguments(SlideshowProject::sizeVideoOutput(), videoFifo, strTempM4AAudioFullPath(),
                                  videoFilter(pal, wide), targetString(pal, wide), output);
  run.output = output;
  run.cancelled = [this] { return cancelled(); };
  run.renderEnded = &renderEnded_;
  run.renderFailure = [this] { return renderFailure(); };
  if (director)
    run.framesComplete = [director, pal](qint64 frames) { return framesComplete(frames, director->nTotalFrames(), pal); };
  run.removeWorkFiles = [] { deleteTempFiles(); };
  const FFmpegPipeResult result = runFFmpegOnFramePipe(run);

  // A tool failure during a cancel is not reported.
  if (!result.failure.isEmpty() && !cancelled()) fail(result.failure);
  // Set after a failure too, once the tool run has returned.
  bFFMMEncodeFinished_ = true;
}

}  // namespace tessaly
