#include "encode/FFMMCreateObjectBase.h"

#include "encode/EncodeConstants.h"
#include "encode/ExportServices.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Dispatch.h"
#include "platform/TemporaryDirectory.h"
#include "platform/fifo/NamedPipe.h"
#include "platform/media/AudioExportSession.h"

#include <QFile>

namespace tessaly {

using namespace encode;

namespace {

QString tempPath(const char* format) {
  return temporaryFilePath(QString::fromLatin1(format).replace(QLatin1String("%@"), QLatin1String(kTempFileStem)));
}

}  // namespace

FFMMCreateObjectBase::FFMMCreateObjectBase(std::shared_ptr<ExportHost> host) : host_(std::move(host)) {}

FFMMCreateObjectBase::~FFMMCreateObjectBase() {
  std::lock_guard lock(mutex_);
  strOutputFullPath_.clear();
  exporter_.reset();
}

QString FFMMCreateObjectBase::strVideoFIFOName() { return tempPath(kVideoFifoNameFormat); }

QString FFMMCreateObjectBase::strAudioFIFOName() { return tempPath(kAudioFifoNameFormat); }

QString FFMMCreateObjectBase::strTempM4AAudioFullPath() { return tempPath(kTempAudioNameFormat); }

void FFMMCreateObjectBase::deleteTempFiles() {
  QFile::remove(strTempM4AAudioFullPath());
  removeNamedPipe(strVideoFIFOName());
  removeNamedPipe(strAudioFIFOName());
}

bool FFMMCreateObjectBase::startEncodeMovie(const QVariantMap& args) {
  deleteTempFiles();
  SlideshowProjectManager::setULFrameRate(30);
  // An earlier export's cancel or failure ended its readings, not this one's.
  if (const auto project = SlideshowProject::currentProject()) project->beginExportReading();
  auto self = shared_from_this();
  threads_.start([self, args] { self->startEncodeMovieThreadProc(args); }, QStringLiteral("ffmpeg movie"));
  return true;
}

void FFMMCreateObjectBase::startEncodeMovieThreadProc(const QVariantMap&) {}

void FFMMCreateObjectBase::deInitVar() {
  bCancelRequest_ = false;
  clearFailure();
}

std::shared_ptr<ExportHost> FFMMCreateObjectBase::slideshowMainObject() const {
  std::lock_guard lock(mutex_);
  return host_;
}

void FFMMCreateObjectBase::setSlideshowMainObject(std::shared_ptr<ExportHost> host) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
}

QVariantMap FFMMCreateObjectBase::dictEncodeResult() const {
  std::lock_guard lock(mutex_);
  return dictEncodeResult_;
}

bool FFMMCreateObjectBase::cancelled() const {
  const auto project = SlideshowProject::currentProject();
  return project && project->bExportProgressCancelButtonClicked();
}

void FFMMCreateObjectBase::setExporter(std::shared_ptr<AudioExportSession> exporter) {
  std::lock_guard lock(mutex_);
  exporter_ = std::move(exporter);
}

void FFMMCreateObjectBase::cancelCreateTempM4A() {
  std::shared_ptr<AudioExportSession> exporter;
  {
    std::lock_guard lock(mutex_);
    exporter = exporter_;
  }
  if (exporter) exporter->cancelExport();
}

void FFMMCreateObjectBase::clearFailure() {
  std::lock_guard lock(mutex_);
  dictEncodeResult_.clear();
  failed_ = false;
}

void FFMMCreateObjectBase::fail(const QString& desc) {
  // The first failure is the one worth telling.
  if (failed_.exchange(true)) return;
  const QVariantMap result{{kResultKeyResult, false}, {kResultKeyDesc, desc}};
  {
    std::lock_guard lock(mutex_);
    dictEncodeResult_ = result;
  }
  // Told once no thread of the run is left: the host ends the run there and
  // the next may start at once, so nothing of this one may still be going
  // on then (removing its work files, whose names the next run's share, or
  // drawing with the director the next run draws with).
  const auto host = slideshowMainObject();
  if (!host) return;
  threads_.notifyWhenEnded([host, result] { Dispatch::asyncMain([host, result] { host->movieEncoderDidFail(result); }); });
}

RenderThreadArgs FFMMCreateObjectBase::renderThreadArgs(const QString& videoFifo) {
  {
    std::lock_guard lock(mutex_);
    renderFailure_.clear();
  }
  RenderThreadArgs args{videoFifo, nullptr, {}};
  args.failed = [weak = weak_from_this()](const QString& desc) {
    if (const auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      self->renderFailure_ = desc;
    }
  };
  return args;
}

QString FFMMCreateObjectBase::renderFailure() const {
  std::lock_guard lock(mutex_);
  return renderFailure_;
}

QString FFMMCreateObjectBase::strOutputFullPath() const {
  std::lock_guard lock(mutex_);
  return strOutputFullPath_;
}

void FFMMCreateObjectBase::setStrOutputFullPath(const QString& path) {
  std::lock_guard lock(mutex_);
  strOutputFullPath_ = path;
}

}  // namespace tessaly
