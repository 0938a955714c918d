#include "encode/FFMMP4CreateObject.h"

#include "encode/EncodeConstants.h"
#include "encode/FFmpegPipeRun.h"
#include "encode/SoundtrackExport.h"
#include "encode/ExportServices.h"
#include "encode/NSAudioMixerObject.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/fifo/NamedPipe.h"
#include "platform/media/AudioExportSession.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>


namespace tessaly {

using namespace encode;

namespace {

QVariantMap stepEntry(float start, float step, const char* desc) {
  return {{kProgressKeyStart, start}, {kProgressKeyStep, step}, {kProgressKeyDesc, localized(desc)}};
}

}  // namespace

FFMMP4CreateObject::FFMMP4CreateObject(std::shared_ptr<ExportHost> host) : FFMMCreateObjectBase(std::move(host)) {}

QVariantMap FFMMP4CreateObject::dictEncodingProgressStep() {
  return {{kStepTempBackgroundMusic, stepEntry(0.0f, 0.1f, kTextCreatingBackgroundMusic)},
          {kStepFFMMP4, stepEntry(0.1f, 0.9f, kTextEncodingSlideshow)}};
}

QStringList FFMMP4CreateObject::ffmpegArguments(QSize size, const QString& videoFifo, const QString& m4a,
                                                const QString& output) {
  // "-nostdin": the tool never waits on keys from a terminal it does not have.
  QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-y"),
                   QStringLiteral("-vcodec"),  QStringLiteral("rawvideo"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
                   QStringLiteral("-f"),       QStringLiteral("rawvideo"),
                   QStringLiteral("-s"),       QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                   QStringLiteral("-r"),       QStringLiteral("30"),
                   QStringLiteral("-i"),       ffmpegFileUrl(videoFifo),
                   QStringLiteral("-i"),       ffmpegFileUrl(m4a)};
  args << QString::fromLatin1(kFFmpegMP4OutputOptions).split(QLatin1Char(' '));
  args << ffmpegFileUrl(output);
  return args;
}

void FFMMP4CreateObject::deInitVar() {
  FFMMCreateObjectBase::deInitVar();
  renderEnded_.reset();
  toolEnded_.reset();
}

void FFMMP4CreateObject::startEncodeMovieThreadProc(const QVariantMap& argument) {
  // 1. The paths and the threads' arguments.
  const QString videoFifo = strVideoFIFOName();
  const QString audioFifo = strAudioFIFOName();
  const QString tempAudio = strTempM4AAudioFullPath();
  const QVariantMap threadArgs{{kArgAudioFifo, audioFifo}, {kArgVideoFifo, videoFifo}};
  const QString output = argument.value(kShareOptionOutputFullPath).toString();
  setStrOutputFullPath(output);
  bFFMMEncodeFinished_ = false;
  failed_ = false;
  renderEnded_.reset();
  toolEnded_.reset();

  const auto project = SlideshowProject::currentProject();
  const auto host = slideshowMainObject();
  if (!project || !host || output.isEmpty()) {
    fail(QStringLiteral("No project is open, or no movie file was given."));
    return;
  }

  // 2-4. The soundtrack: the project's mix, exported to the temporary M4A,
  // its progress passed on and cancelled on request.
  const QVariantMap musicStep = dictEncodingProgressStep().value(kStepTempBackgroundMusic).toMap();
  SoundtrackExportHooks hooks;
  hooks.cancelled = [this] { return cancelled(); };
  hooks.started = [this](const std::shared_ptr<AudioExportSession>& session) {
    std::lock_guard lock(mutex_);
    exporter_ = session;
  };
  hooks.progress = [this, musicStep](float progress) {
    NotificationCenter::defaultCenter().post(
        kNotifyEncodeMpegiiProgress, {}, {{kProgressKeyProgress, progress}, {kProgressKeyBaseInfo, musicStep}}, this);
  };
  const auto exporter = exportProjectSoundtrack(*project, tempAudio, hooks);

  // 5. The mixer's work is done.
  project->setAudioMixer(nullptr);
  bFFMMEncodeFinished_ = false;
  if (cancelled()) return;
  if (exporter->status() != AudioExportSession::Status::Completed) {
    // Without its soundtrack the tool could only fail; say why instead.
    fail(exporter->errorString().isEmpty() ? QStringLiteral("The soundtrack could not be made.")
                                           : exporter->errorString());
    return;
  }
  for (const QString& fifo : {audioFifo, videoFifo}) {
    QString why;
    if (!createNamedPipe(fifo, &why)) {
      fail(localized(kTextCannotOpenPipe) + QLatin1Char('\n') + why);
      deleteTempFiles();
      return;
    }
  }
  auto self = std::static_pointer_cast<FFMMP4CreateObject>(shared_from_this());
  threads_.start(
      [self, host, renderArgs = renderThreadArgs(videoFifo)] {
        host->createMP4ReadRGBAThreadProc(renderArgs);
        self->renderEnded_.raise();
      },
      QStringLiteral("ffmpeg movie render"));
  threads_.start([self, threadArgs] { self->startFFMMEncodeProc(threadArgs); }, QStringLiteral("ffmpeg movie encoder"));

  // 6. Both ended: the movie is complete unless cancelled or failed. Only
  // this thread announces it, once.
  renderEnded_.wait();
  toolEnded_.wait();
  if (!cancelled() && !failed_) NotificationCenter::defaultCenter().postOnMainThread(kNotifyEncodeMovieFinished);
}

void FFMMP4CreateObject::startFFMMEncodeProc(const QVariantMap& args) {
  const QString videoFifo = args.value(kArgVideoFifo).toString();
  const QString output = strOutputFullPath();
  const QSizeF sizeF = SlideshowProject::sizeVideoOutput();
  const auto director = slideshowMainObject() ? slideshowMainObject()->director() : nullptr;
  const quint64 total = director ? director->nTotalFrames() : 0;

  FFmpegPipeRun run;
  run.videoFifo = videoFifo;
  run.arguments = ffmpegArguments(QSize(int(sizeF.width()), int(sizeF.height())), videoFifo,
                                  strTempM4AAudioFullPath(), output);
  run.output = output;
  run.cancelled = [this] { return cancelled(); };
  run.renderEnded = &renderEnded_;
  run.renderFailure = [this] { return renderFailure(); };
  // Frame 0 is drawn and dropped: the movie holds the other total - 1.
  if (total > 1) run.framesComplete = [total](qint64 frames) { return frames == qint64(total - 1); };
  run.removeWorkFiles = [] { deleteTempFiles(); };
  const FFmpegPipeResult result = runFFmpegOnFramePipe(run);

  if (!result.failure.isEmpty() && !cancelled()) fail(result.failure);
  bFFMMEncodeFinished_ = true;
  toolEnded_.raise();
}

}  // namespace tessaly
