#include "encode/FFMMP4CreateObject.h"

#include "encode/EncodeConstants.h"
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

#include <chrono>
#include <thread>

namespace tessaly {

using namespace encode;

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(300);
constexpr int kTerminateWaitMs = 5000;

QVariantMap stepEntry(float start, float step, const char* desc) {
  return {{kProgressKeyStart, start}, {kProgressKeyStep, step}, {kProgressKeyDesc, localized(desc)}};
}

// A path as ffmpeg's "file:" protocol takes it: absolute, so a name that
// begins with "-" or holds "://" or "pipe:" means nothing but the file.
QString fileUrl(const QString& path) { return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath(); }

// The tail of the tool's messages, for the failure's description.
QString lastLines(const QByteArray& output) {
  const QList<QByteArray> lines = QByteArray(output).replace('\r', '\n').trimmed().split('\n');
  QStringList tail;
  for (qsizetype i = std::max<qsizetype>(0, lines.size() - 3); i < lines.size(); ++i)
    tail << QString::fromLocal8Bit(lines[i]).trimmed();
  return tail.join('\n');
}

// The frame count of the tool's last progress line ("frame=  59 fps=...");
// -1 when there is none.
qint64 framesEncoded(const QByteArray& messages) {
  const qsizetype at = messages.lastIndexOf("frame=");
  if (at < 0) return -1;
  qsizetype i = at + 6;
  while (i < messages.size() && messages[i] == ' ') ++i;
  qsizetype end = i;
  while (end < messages.size() && messages[end] >= '0' && messages[end] <= '9') ++end;
  bool ok = false;
  const qint64 n = messages.mid(i, end - i).toLongLong(&ok);
  return ok ? n : -1;
}

}  // namespace

FFMMP4CreateObject::FFMMP4CreateObject(std::shared_ptr<ExportHost> host) : host_(std::move(host)) {}

FFMMP4CreateObject::~FFMMP4CreateObject() {
  setStrOutputFullPath({});
  std::shared_ptr<AudioExportSession> exporter;
  {
    std::lock_guard lock(mutex_);
    exporter = std::move(exporter_);
  }
  // The exporter's own destructor cancels and waits for its thread.
}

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
                   QStringLiteral("-i"),       fileUrl(videoFifo),
                   QStringLiteral("-i"),       fileUrl(m4a)};
  args << QString::fromLatin1(kFFmpegMP4OutputOptions).split(QLatin1Char(' '));
  args << fileUrl(output);
  return args;
}

std::shared_ptr<ExportHost> FFMMP4CreateObject::slideshowMainObject() const {
  std::lock_guard lock(mutex_);
  return host_;
}

void FFMMP4CreateObject::setSlideshowMainObject(std::shared_ptr<ExportHost> host) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
}

void FFMMP4CreateObject::deInitVar() {
  FFMMCreateObjectBase::deInitVar();
  std::lock_guard lock(mutex_);
  dictEncodeResult_.clear();
  failed_ = false;
  renderFinished_ = false;
}

QVariantMap FFMMP4CreateObject::dictEncodeResult() const {
  std::lock_guard lock(mutex_);
  return dictEncodeResult_;
}

bool FFMMP4CreateObject::cancelled() const {
  const auto project = SlideshowProject::currentProject();
  return project && project->bExportProgressCancelButtonClicked();
}

void FFMMP4CreateObject::cancelCreateTempM4A() {
  std::shared_ptr<AudioExportSession> exporter;
  {
    std::lock_guard lock(mutex_);
    exporter = exporter_;
  }
  if (exporter) exporter->cancelExport();
}

void FFMMP4CreateObject::fail(const QString& desc) {
  // The first failure is the one worth telling.
  if (failed_.exchange(true)) return;
  const QVariantMap result{{kResultKeyResult, false}, {kResultKeyDesc, desc}};
  {
    std::lock_guard lock(mutex_);
    dictEncodeResult_ = result;
  }
  if (const auto host = slideshowMainObject()) Dispatch::asyncMain([host, result] { host->movieEncoderDidFail(result); });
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
  renderFinished_ = false;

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
  hooks.pollStep = kPollStep;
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
  Dispatch::detachThread(
      [self, host, videoFifo] {
        host->createMP4ReadRGBAThreadProc(RenderThreadArgs{videoFifo, nullptr});
        self->renderFinished_ = true;
      },
      QStringLiteral("ffmpeg movie render"));
  Dispatch::detachThread([self, threadArgs] { self->startFFMMEncodeProc(threadArgs); },
                         QStringLiteral("ffmpeg movie encoder"));

  // 6. Both ended: the movie is complete unless cancelled or failed. Only
  // this thread announces it, once.
  while (!bFFMMEncodeFinished_ || !renderFinished_) std::this_thread::sleep_for(kPollStep);
  if (!cancelled() && !failed_) NotificationCenter::defaultCenter().postOnMainThread(kNotifyEncodeMovieFinished);
}

void FFMMP4CreateObject::startFFMMEncodeProc(const QVariantMap& args) {
  const QString videoFifo = args.value(kArgVideoFifo).toString();
  const QString output = strOutputFullPath();
  const QSizeF sizeF = SlideshowProject::sizeVideoOutput();

  // Our own ends of the frame pipe, held while the tool runs: with a writer
  // of ours the tool's open never waits for a render thread that failed
  // before its first frame, and with a reader of ours the render thread's
  // open never waits for a tool that failed before opening its input. Ours
  // are closed as soon as the side they stand in for has ended, so the tool
  // still sees the end of the frames and the render thread a reader gone.
  PipeReader holdReader;
  PipeWriter holdWriter;
  bool ok = holdReader.open(videoFifo) == PipeResult::Ok &&
            holdWriter.open(videoFifo, [] { return true; }) == PipeResult::Ok;

  QString failure;
  QByteArray messages;
  Task tool;
  const QString program = Task::findExecutable(kFFmpegTool);
  if (!ok) {
    failure = localized(kTextCannotOpenPipe);
  } else if (program.isEmpty()) {
    failure = QStringLiteral("The ffmpeg tool is not installed.");
  } else {
    tool.setLaunchPath(program);
    tool.setArguments(ffmpegArguments(QSize(int(sizeF.width()), int(sizeF.height())), videoFifo,
                                      strTempM4AAudioFullPath(), output));
    // Its messages share one channel, read as they come so it never waits
    // on a full pipe; only the last lines are kept, for a failure.
    tool.setMergedOutput(true);
    QString why;
    if (!tool.launch(&why)) failure = QStringLiteral("The ffmpeg tool could not be started: %1").arg(why);
  }

  bool wasCancelled = false;
  if (failure.isEmpty()) {
    while (tool.isRunning()) {
      if (cancelled()) {
        wasCancelled = true;
        tool.terminate();
        tool.waitUntilExit(kTerminateWaitMs);
        break;
      }
      messages += tool.waitForOutput(int(kPollStep.count()));
      if (messages.size() > 16384) messages = messages.right(4096);
      if (renderFinished_ && holdWriter.isOpen()) holdWriter.close();
    }
    if (tool.isRunning()) {
      tool.kill();
      tool.waitUntilExit(kTerminateWaitMs);
    }
    messages += tool.readAvailableStandardOutput();
    if (!wasCancelled && (tool.crashed() || tool.terminationStatus() != 0))
      failure = QStringLiteral("ffmpeg could not make the movie:\n%1").arg(lastLines(messages));
    // A render thread that stopped early closes the pipe like one that
    // finished: the tool then ends well with a short movie. Its closing
    // count of frames tells the two apart.
    const auto director = slideshowMainObject() ? slideshowMainObject()->director() : nullptr;
    const quint64 total = director ? director->nTotalFrames() : 0;
    if (!wasCancelled && failure.isEmpty() && total > 1 && framesEncoded(messages) != qint64(total - 1))
      failure = QStringLiteral("The movie is incomplete: %1 of %2 frames were encoded.")
                    .arg(framesEncoded(messages))
                    .arg(total - 1);
  }
  // The tool is gone: a render thread still writing meets a reader gone.
  holdReader.close();
  holdWriter.close();
  if (!renderFinished_) {
    // One waiting to open the pipe meets a pipe gone instead.
    deleteTempFiles();
    while (!renderFinished_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  deleteTempFiles();

  if (cancelled() || wasCancelled || !failure.isEmpty()) QFile::remove(output);
  if (!failure.isEmpty() && !cancelled()) fail(failure);
  bFFMMEncodeFinished_ = true;
}

}  // namespace tessaly
