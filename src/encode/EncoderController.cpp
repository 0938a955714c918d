#include "encode/EncoderController.h"

#include "encode/EncodeConstants.h"
#include "encode/SoundtrackExport.h"
#include "encode/ExportProgress.h"
#include "encode/ExportServices.h"
#include "encode/NSAudioMixerObject.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/FreedHeap.h"
#include "platform/NotificationCenter.h"
#include "platform/TemporaryDirectory.h"
#include "platform/fifo/NamedPipe.h"
#include "platform/media/SoundStreamRoute.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tessaly {

using namespace encode;

namespace {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sample frames read from the soundtrack per append: the most a sound
// stream answers in one request (0.7 s), as each read of the soundtrack is a
// round trip to its decode helper; well inside the writer's one-second
// interleaving window.
constexpr std::int64_t kAudioChunk = 32768;

QString withStem(const char* format) {
  return QString::fromLatin1(format).replace(QLatin1String("%@"), QLatin1String(kTempFileStem));
}

}  // namespace


// Reads frames from the pipe on a thread of its own, ahead of the encoder,
// straight into the writer's pixel buffers, and converts them to the
// encoder's layout on a second thread. The render side's writes then
// complete while earlier frames are converted and encoded, so drawing,
// reading back, handing over, converting and encoding run side by side
// instead of in turn (the pipe itself holds only a fraction of a frame, so
// its reader does nothing else).
//
// Converted frames give their BGRA pixels back and wait in the encoder's
// layout only (width x height x 1.5 bytes), so the reader can run ahead of
// the encoder: drawing a transition costs several times what a photo frame
// does, and the frames drawn ahead while photos show keep the encoder busy
// through the next transition instead of letting it wait for each frame.
// How far is a memory budget (`kAheadBytes`), not a count of frames, so the
// export's memory stays within a fixed amount above the encoder's own at
// every size: small frames may run up to `kMaxAhead` frames ahead, large
// ones fewer, never fewer than `kMinAhead`.
class EncoderController::FrameReadAhead {
 public:
  struct Frame {
    AssetWriter::PixelBufferRef buffer;
    PipeResult result = PipeResult::Failed;
    int error = 0;
  };
  // 8 frames at 1080p, 18 at 720p, 32 at 540p, 48 at 360p: deeper at
  // 1080p, the export's peak would pass the encoder's own by more than a
  // quarter GiB, and the encoder's wait for frames hardly shrinks.
  static constexpr std::size_t kAheadBytes = std::size_t(24) << 20;
  static constexpr std::size_t kMinAhead = 8;
  static constexpr std::size_t kMaxAhead = 48;
  // Of the frames ahead, those read but not yet converted (still holding
  // their BGRA pixels).
  static constexpr std::size_t kUnconverted = 1;

  // The frames taken from the pool and not yet handed to the encoder, at
  // most, for frames of `size`.
  static std::size_t depthFor(QSize size) {
    const std::size_t converted = std::size_t(std::max(size.width(), 2)) * std::size_t(std::max(size.height(), 2)) * 3 / 2;
    return std::clamp(kAheadBytes / converted, kMinAhead, kMaxAhead);
  }

  FrameReadAhead(QString fifo, std::shared_ptr<AssetWriter> writer, QSize size, PipeStopCondition stop)
      : fifo_(std::move(fifo)), writer_(std::move(writer)), stop_(std::move(stop)), ahead_(depthFor(size)) {
    thread_ = std::thread([this] { run(); });
    converter_ = std::thread([this] { convert(); });
  }
  ~FrameReadAhead() { stopAndJoin(); }

  // The next frame, waiting for it; Stopped when `stop` answers true while
  // none is queued. The reader always queues something in the end (a frame,
  // or how its reading ended: the pipe's end, a failure, or Stopped once its
  // own stop condition, which holds whenever `stop` does, is seen), so this
  // sleeps until the converter queues, never on a clock.
  Frame next(const PipeStopCondition& stop) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !queue_.empty() || stop(); });
    if (queue_.empty()) return Frame{nullptr, PipeResult::Stopped, 0};
    Frame frame = std::move(queue_.front());
    queue_.pop_front();
    --inFlight_;
    cv_.notify_all();
    return frame;
  }

  void stopAndJoin() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (converter_.joinable()) converter_.join();
  }

 private:
  // A frame read (or the end of reading) for the converter.
  void pushRead(Frame frame) {
    std::lock_guard lock(mutex_);
    read_.push_back(std::move(frame));
    cv_.notify_all();
  }

  void run() {
    PipeReader reader;
    if (reader.open(fifo_) != PipeResult::Ok) {
      pushRead(Frame{nullptr, PipeResult::Failed, reader.lastErrno()});
      return;
    }
    const PipeStopCondition stop = [this] { return quit_.load() || stop_(); };
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return quit_ || (inFlight_ < ahead_ && read_.size() < kUnconverted); });
        if (quit_) return;
        ++inFlight_;
      }
      auto buffer = writer_->pixelBufferFromPool();
      if (!buffer) {
        pushRead(Frame{nullptr, PipeResult::Failed, 0});
        return;
      }
      const PipeResult r = reader.readFully(buffer->baseAddress(), buffer->size(), stop);
      pushRead(Frame{r == PipeResult::Ok ? std::move(buffer) : nullptr, r, reader.lastErrno()});
      if (r != PipeResult::Ok) return;
    }
  }

  // Converts the frames read, in order, and queues them for the encoder;
  // the first failed read (or the end) is passed on as it is.
  void convert() {
    for (;;) {
      Frame frame;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return quit_ || !read_.empty(); });
        if (quit_) return;
        frame = std::move(read_.front());
        read_.pop_front();
      }
      cv_.notify_all();  // a place for the reader
      const bool ok = frame.result == PipeResult::Ok;
      if (ok && writer_->prepareFrame(*frame.buffer)) writer_->releasePixels(*frame.buffer);
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(frame));
      }
      cv_.notify_all();
      if (!ok) return;
    }
  }

  QString fifo_;
  std::shared_ptr<AssetWriter> writer_;
  PipeStopCondition stop_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Frame> read_;   // read, not converted yet
  std::deque<Frame> queue_;  // ready for the encoder
  const std::size_t ahead_;
  std::size_t inFlight_ = 0;
  std::atomic<bool> quit_{false};
  std::thread thread_;     // the pipe's reader
  std::thread converter_;
};

bool EncoderController::softwareAvailable() { return AssetWriter::encodersAvailable(); }

QSize EncoderController::maximumFrameSize() {
  // Computed once: the encoders do not come and go while the program runs.
  static const QSize size = softwareAvailable() ? QSize(1920, 1080) : QSize(0, 0);
  return size;
}

bool EncoderController::deviceSupportsVideoEncoding() {
  const QSize size = maximumFrameSize();
  return softwareAvailable() && size.width() > 0 && size.height() > 0;
}

namespace {
// The latest export's number: the work files have fixed names, so an export
// removes them only while no newer one has started.
std::atomic<quint64> g_exportGeneration{0};
}  // namespace

QString EncoderController::strOpenGLRGBAVideoFIFOFullPath() {
  return temporaryFilePath(QString::asprintf(kMovieFifoNameFormat, int(::getpid())));
}

QString EncoderController::strTempM4AAudioFullPath() { return temporaryFilePath(withStem(kTempAudioNameFormat)); }

EncoderController::EncoderController() = default;

void EncoderController::startThread(std::function<void()> body, const QString& name) {
  threads_.start(std::move(body), name);
}

void EncoderController::whenThreadsEnded(std::function<void()> report) { threads_.whenEnded(std::move(report)); }

bool EncoderController::waitUntilThreadsEnd(std::chrono::milliseconds timeout) {
  return threads_.waitUntilEnded(timeout);
}

EncoderController::~EncoderController() {
  readAhead_.reset();  // its thread asks this object's flags until it ends
  deInitVar();
}

std::shared_ptr<ExportHost> EncoderController::slideshowMainObject() const {
  std::lock_guard lock(mutex_);
  return host_;
}

void EncoderController::setSlideshowMainObject(std::shared_ptr<ExportHost> host) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
}

QString EncoderController::strVideoOutputFullPath() const {
  std::lock_guard lock(mutex_);
  return strVideoOutputFullPath_;
}

void EncoderController::setStrVideoOutputFullPath(const QString& path) {
  std::lock_guard lock(mutex_);
  strVideoOutputFullPath_ = path;
}

QString EncoderController::strVideoFIFOPath() const {
  std::lock_guard lock(mutex_);
  return strVideoFIFOPath_;
}

QVariantMap EncoderController::dictEncodeResult() const {
  std::lock_guard lock(mutex_);
  return dictEncodeResult_;
}

void EncoderController::setResult(const QString& desc, int errnoValue) {
  std::lock_guard lock(mutex_);
  // The first reason is the one worth showing; later ones follow from it.
  if (!dictEncodeResult_.isEmpty()) return;
  dictEncodeResult_ = {{kResultKeyResult, false}, {kResultKeyDesc, desc}};
  if (errnoValue != 0) dictEncodeResult_.insert(kResultKeyErrno, errnoValue);
}

bool EncoderController::cancelled() const {
  if (bCancelRequest_) return true;
  const auto project = SlideshowProject::currentProject();
  return project && project->bExportProgressCancelButtonClicked();
}

void EncoderController::setBCancelRequest(bool v) {
  bCancelRequest_.store(v);
  if (v) interruptReadings();
}

void EncoderController::interruptReadings() {
  std::shared_ptr<ReadingInterrupt> readings;
  {
    std::lock_guard lock(readingsMutex_);
    readings = readings_;
  }
  readings->interrupt();
  if (const auto project = SlideshowProject::currentProject()) project->interruptExportReading();
}

bool EncoderController::shouldStopRendering() const {
  return (bCancelRequest_ || failed_) && bVideoWriteThreadFinished_ && bAudioThreadFinished_;
}

void EncoderController::renderThreadFailed(const QString& desc) {
  setResult(desc);
  failed_ = true;
}

void EncoderController::setWriterSideFinished() {
  bVideoWriteThreadFinished_ = true;
  bAudioThreadFinished_ = true;
  removeWorkFilesIfEnded();
}

void EncoderController::setBVideoReadThreadFinished(bool v) {
  bVideoReadThreadFinished_.store(v);
  if (v) removeWorkFilesIfEnded();
}

void EncoderController::removeWorkFilesIfEnded() {
  // Each side sets its flags before it looks here, so the side that ends
  // last sees all three; the exchange lets only one of them remove.
  if (!(bVideoReadThreadFinished_ && bVideoWriteThreadFinished_ && bAudioThreadFinished_)) return;
  if (workFilesRemoved_.exchange(true)) return;
  removeWorkFiles();
}

void EncoderController::removeWorkFiles() {
  if (generation_ != g_exportGeneration.load()) return;
  removeNamedPipe(strOpenGLRGBAVideoFIFOFullPath());
  QFile::remove(strTempM4AAudioFullPath());
}

bool EncoderController::doesExistProtectedMusicFileInProject() {
  const auto project = SlideshowProject::currentProject();
  if (!project) return false;
  QStringList titles;
  for (const auto& item : project->musicArray()) {
    if (item && QFileInfo(item->strFilePath()).suffix().compare(kProtectedSongExtension, Qt::CaseInsensitive) == 0)
      titles << item->strTitle();
  }
  if (titles.isEmpty()) return false;
  QString message = localized(kTextProtectedMusic);
  message += QStringLiteral(" %1").arg(titles.first());
  for (int i = 1; i < titles.size(); ++i) message += QStringLiteral(", %1").arg(titles[i]);
  std::lock_guard lock(mutex_);
  dictEncodeResult_ = {{kResultKeyResult, false}, {kResultKeyDesc, message}};
  return true;
}

void EncoderController::deInitVar() {
  std::shared_ptr<AssetWriter> writer;
  std::shared_ptr<AudioExportSession> exporter;
  {
    std::lock_guard lock(mutex_);
    writer = std::move(assetWriter_);
    exporter = std::move(exporter_);
    assetReaderAudio_.reset();
    dictEncodeResult_.clear();
  }
  {
    std::lock_guard lock(readingsMutex_);
    if (readings_->interrupted()) readings_ = std::make_shared<ReadingInterrupt>();
  }
  bCancelRequest_ = false;
  bVideoReadThreadFinished_ = false;
  bVideoWriteThreadFinished_ = false;
  bAudioThreadFinished_ = false;
  failed_ = false;
  renderStarted_ = false;
  framesWritten_ = 0;
  frameCounter_ = 0;
  videoEnded_ = false;
  if (writer) writer->cancelWriting();
  if (exporter) exporter->cancelExport();
}

bool EncoderController::encodeVideo_2_FIFO() {
  const QSizeF sizeF = SlideshowProject::sizeVideoOutput();
  const QSize size(int(sizeF.width()), int(sizeF.height()));
  deInitVar();
  generation_ = ++g_exportGeneration;
  workFilesRemoved_ = false;
  if (const auto project = SlideshowProject::currentProject()) project->beginExportReading();
  if (doesExistProtectedMusicFileInProject()) return false;

  const QString output = strVideoOutputFullPath();
  if (!slideshowMainObject() || output.isEmpty()) {
    setResult(localized(kTextInputNotCompatible));
    return false;
  }

  const QString fifo = strOpenGLRGBAVideoFIFOFullPath();
  {
    std::lock_guard lock(mutex_);
    strVideoFIFOPath_ = fifo;
    size_ = size;
  }
  QString why;
  if (!createNamedPipe(fifo, &why)) {
    setResult(localized(kTextCannotOpenPipe) + "\n" + why, errno);
    return false;
  }

  // The project's movie of an earlier export at this size stays until the
  // new one is complete: the writer makes it under a part name beside it
  // and renames it over the earlier one only then.
  QFile::remove(strTempM4AAudioFullPath());

  const QFileInfo outInfo(output);
  if (!QFileInfo(outInfo.absolutePath()).isDir() || !QFileInfo(outInfo.absolutePath()).isWritable()) {
    setResult(QStringLiteral("The movie cannot be written to %1.").arg(QDir::toNativeSeparators(outInfo.absolutePath())));
    removeWorkFiles();
    return false;
  }
  const auto type = SlideshowProject::strVideoOutputFormat() == QLatin1String("MOV") ? AssetWriter::FileType::QuickTimeMovie
                                                                                      : AssetWriter::FileType::MPEG4;
  auto writer = std::make_shared<AssetWriter>(output, type);
  AssetWriter::VideoSettings video;
  video.width = size.width();
  video.height = size.height();
  video.averageBitRate = std::int64_t(nEncodeVideoBitrate_);
  video.maxKeyFrameInterval = 30;
  video.timeScale = 30;
  if (!writer->canAddVideoInput(video)) {
    setResult(localized(kTextInputNotCompatible));
    removeWorkFiles();
    return false;
  }
  writer->addVideoInput(video);
  {
    std::lock_guard lock(mutex_);
    assetWriter_ = writer;
  }
  auto self = shared_from_this();
  startThread([self] { self->encodeVideo_2_FIFO_ThreadProc(); }, QStringLiteral("encoder"));
  return true;
}

void EncoderController::failAfterStart(const QString& desc) {
  setResult(desc);
  failed_ = true;
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = assetWriter_;
  }
  if (writer) writer->cancelWriting();
  if (!renderStarted_) bVideoReadThreadFinished_ = true;
  setWriterSideFinished();
  reportFailure();
}

void EncoderController::reportFailure() {
  whenThreadsEnded([host = slideshowMainObject(), result = dictEncodeResult()] {
    if (host) Dispatch::asyncMain([host, result] { host->movieEncoderDidFail(result); });
  });
}

bool EncoderController::initAudioVar(int songIndex) {
  std::lock_guard lock(mutex_);
  assetReaderAudio_.reset();
  const QString path = strTempM4AAudioFullPath();
  if (!QFileInfo::exists(path)) return false;
  std::shared_ptr<ReadingInterrupt> readings;
  {
    std::lock_guard readingsLock(readingsMutex_);
    readings = readings_;
  }
  auto reader = SoundStreamRoute::openSound(path, AudioReadFormat{44100, 2}, nullptr, readings);
  if (!reader) {
    const auto project = SlideshowProject::currentProject();
    const QString title = project ? project->getSongTitle(songIndex) : QString();
    dictEncodeResult_ = {{kResultKeyResult, false},
                         {kResultKeyDesc, localized(kTextCannotReadSong).replace(QLatin1String("%@"), title)}};
    return false;
  }
  assetReaderAudio_ = std::move(reader);
  return true;
}

void EncoderController::encodeVideo_2_FIFO_ThreadProc() {
  // Heap freed before (pictures decoded for import or preview) goes back to
  // the system before the encoder and its frames take theirs.
  returnFreedHeapToSystem();
  const auto project = SlideshowProject::currentProject();
  if (!project) {
    failAfterStart(QStringLiteral("No project is open."));
    return;
  }

  // 1, 2. The soundtrack: the project's mix, exported to the temporary M4A,
  // its progress passed on and cancelled on request.
  const std::int64_t soundtrackStart = nowNs();
  const QVariantMap step = dvdEncodingProgressSteps().value(kStepTempBackgroundMusic).toMap();
  SoundtrackExportHooks hooks;
  hooks.cancelled = [this] { return cancelled(); };
  hooks.started = [this](const std::shared_ptr<AudioExportSession>& session) {
    std::lock_guard lock(mutex_);
    exporter_ = session;
  };
  hooks.progress = [this, step](float progress) {
    NotificationCenter::defaultCenter().post(kNotifyEncodeMpegiiProgress, {},
                                             {{kProgressKeyProgress, progress}, {kProgressKeyBaseInfo, step}}, this);
  };
  const auto exporter = exportProjectSoundtrack(*project, strTempM4AAudioFullPath(), hooks);

  stageTimes_.soundtrack += nowNs() - soundtrackStart;

  // 3. Cancelled during the soundtrack: nothing was written.
  if (cancelled()) {
    {
      std::lock_guard lock(mutex_);
      if (assetWriter_) assetWriter_->cancelWriting();
    }
    bVideoReadThreadFinished_ = true;
    setWriterSideFinished();
    return;
  }
  if (exporter->status() != AudioExportSession::Status::Completed) {
    failAfterStart(exporter->errorString().isEmpty()
                       ? localized(kTextCannotReadSong).replace(QLatin1String("%@"), project->getSongTitle(0))
                       : exporter->errorString());
    return;
  }

  // 4. The soundtrack's reader.
  if (!initAudioVar(0)) {
    const QVariantMap r = dictEncodeResult();
    failAfterStart(r.value(kResultKeyDesc).toString().isEmpty()
                       ? localized(kTextCannotReadSong).replace(QLatin1String("%@"), project->getSongTitle(0))
                       : r.value(kResultKeyDesc).toString());
    return;
  }

  // 5, 6. The audio input, then writing starts.
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = assetWriter_;
  }
  if (!writer) {
    failAfterStart(localized(kTextInputNotCompatible));
    return;
  }
  if (!writer->addAudioInput(AssetWriter::AudioSettings{128000, 44100, 2})) {
    failAfterStart(localized(kTextInputNotCompatible));
    return;
  }
  if (!writer->startWriting()) {
    failAfterStart(writer->errorString());
    return;
  }

  // 7. The input blocks on their own serial thread.
  auto self = shared_from_this();
  startThread([self] { self->runInputBlocks(); }, QStringLiteral("mediaInputQueue"));

  // 8. The render thread fills the pipe.
  const auto host = slideshowMainObject();
  RenderThreadArgs args;
  args.strVideoFIFO = strOpenGLRGBAVideoFIFOFullPath();
  args.encoderController = self;
  renderStarted_ = true;
  startThread([host, args] { host->readRGBAFIFOThread(args); }, QStringLiteral("export render"));
}

void EncoderController::runInputBlocks() {
  std::shared_ptr<AssetWriter> writer;
  QString fifo;
  QSize size;
  {
    std::lock_guard lock(mutex_);
    writer = assetWriter_;
    fifo = strVideoFIFOPath_;
    size = size_;
  }
  readAhead_ = std::make_unique<FrameReadAhead>(
      fifo, writer, size, [this] { return bCancelRequest_ || bVideoReadThreadFinished_ || failed_; });
  while (!videoEnded_) {
    if (bCancelRequest_) {
      // Ended as the video block ends on a cancel: the audio block returns
      // at once on one, so waiting for the video input to be ready again
      // would spin for ever.
      videoEnded_ = true;
      videoBlockFinished_2();
      break;
    }
    bool ran = false;
    if (writer->isReadyForMoreMediaData(AssetWriter::Input::Video)) {
      videoInputBlock();
      ran = true;
    }
    if (videoEnded_) break;
    if (assetReaderAudio_ && writer->isReadyForMoreMediaData(AssetWriter::Input::Audio)) {
      audioInputBlock();
      ran = true;
    }
    if (!ran) {
      if (writer->status() != AssetWriter::Status::Writing) {
        // The writer failed (or was cancelled from outside): end here.
        failed_ = failed_ || !cancelled();
        if (failed_) setResult(writer->errorString());
        videoEnded_ = true;
        videoBlockFinished_2();
        break;
      }
      // While writing, one input is always ready unless the sound waits for
      // a reader that is gone (only this thread appends, and of two
      // unfinished inputs the one behind is ready): nothing would change
      // it, so the video goes on alone, as when the soundtrack runs out.
      writer->markAsFinished(AssetWriter::Input::Audio);
    }
  }
}

void EncoderController::videoInputBlock() {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = assetWriter_;
  }
  const PipeStopCondition cancel = [this] { return bCancelRequest_.load(); };

  while (writer->isReadyForMoreMediaData(AssetWriter::Input::Video)) {
    ++frameCounter_;
    if (bCancelRequest_) {
      videoEnded_ = true;
      break;
    }
    const std::int64_t readStart = nowNs();
    FrameReadAhead::Frame frame = readAhead_->next(cancel);
    const std::int64_t encodeStart = nowNs();
    stageTimes_.pipeWait += encodeStart - readStart;
    if (frame.result == PipeResult::Ok) {
      const bool appended = writer->appendPixelBuffer(*frame.buffer, frameCounter_);
      stageTimes_.encodeVideo += nowNs() - encodeStart;
      if (!appended) {
        setResult(writer->errorString());
        failed_ = true;
        videoEnded_ = true;
        break;
      }
      ++framesWritten_;
      continue;
    }
    // The end of the pipe, a cancel, or the render thread gone: no complete
    // frame came, nothing is appended, and the movie ends on the show's
    // last picture.
    if (frame.result == PipeResult::Failed) {
      setResult(frame.buffer || frame.error == 0 ? writer->errorString() : localized(kTextCannotOpenPipe),
                frame.error);
      failed_ = true;
    }
    videoEnded_ = true;
    break;
  }
  if (videoEnded_) videoBlockFinished_2();
}

void EncoderController::audioInputBlock() {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = assetWriter_;
  }
  std::vector<float> samples(std::size_t(kAudioChunk) * 2);
  while (assetReaderAudio_ && writer->isReadyForMoreMediaData(AssetWriter::Input::Audio)) {
    if (bCancelRequest_) return;
    const std::int64_t start = nowNs();
    const std::int64_t n = assetReaderAudio_->read(samples.data(), kAudioChunk);
    if (n > 0) {
      const bool appended = writer->appendAudioSamples(samples.data(), n);
      stageTimes_.encodeAudio += nowNs() - start;
      if (!appended) return;  // the writer failed; the loop ends it
      continue;
    }
    // Ended by a cancel (or the writer side's early end): no failure of
    // the file's; the video block ends the export.
    if (bCancelRequest_ || failed_) return;
    if (assetReaderAudio_->readingStopped()) {
      // Its reader was stopped from outside: the export ends, naming the file.
      setResult(assetReaderAudio_->errorString());
      failed_ = true;
      videoEnded_ = true;
      videoBlockFinished_2();
      return;
    }
    // The soundtrack has run out; the video goes on alone.
    writer->markAsFinished(AssetWriter::Input::Audio);
    std::lock_guard lock(mutex_);
    assetReaderAudio_.reset();
    return;
  }
}

void EncoderController::readDiscardFIFOVideoData() {
  // The drain's end is opened here, before the video block lets go of its
  // own, so a render thread still drawing (after a cancel or a failure)
  // always has a reader and never blocks or breaks on a full pipe.
  auto drain = std::make_shared<PipeReader>();
  if (drain->open(strVideoFIFOPath()) != PipeResult::Ok) return;
  auto self = shared_from_this();
  startThread(
      [self, drain] {
        drain->discardUntilEnd([self] { return self->bVideoReadThreadFinished_.load(); });
        drain->close();
      },
      QStringLiteral("export drain"));
}

void EncoderController::videoBlockFinished_2() {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = assetWriter_;
  }
  readDiscardFIFOVideoData();
  // The drain has the pipe now: the read-ahead may let go of it, and of the
  // frames it holds.
  readAhead_.reset();
  writer->markAsFinished(AssetWriter::Input::Video);
  writer->markAsFinished(AssetWriter::Input::Audio);

  const bool cancel = cancelled();
  bool ok = false;
  if (cancel) {
    writer->cancelWriting();
  } else if (failed_ || framesWritten_ == 0) {
    if (framesWritten_ == 0) setResult(QStringLiteral("No frame of the show arrived."));
    writer->cancelWriting();
  } else {
    ok = writer->finishWriting();
    if (!ok) setResult(writer->errorString());
  }
  {
    std::lock_guard lock(mutex_);
    assetReaderAudio_.reset();
  }
  failed_ = !ok && !cancel;
  // Ended early: a clip slide's reading the render thread waits on ends now.
  if (!ok) interruptReadings();

  setWriterSideFinished();
  if (ok) {
    movieEncoderDidFinishEncoding();
  } else if (failed_) {
    reportFailure();
  }
  std::lock_guard lock(mutex_);
  assetWriter_.reset();
}

void EncoderController::movieEncoderDidFinishEncoding() {
  whenThreadsEnded([] { NotificationCenter::defaultCenter().postOnMainThread(kNotifyEncodeMovieFinished); });
}

}  // namespace tessaly
