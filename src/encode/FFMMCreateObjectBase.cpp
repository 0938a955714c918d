#include "encode/FFMMCreateObjectBase.h"

#include "encode/EncodeConstants.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Dispatch.h"
#include "platform/TemporaryDirectory.h"
#include "platform/fifo/NamedPipe.h"

#include <QFile>

namespace tessaly {

using namespace encode;

namespace {

QString tempPath(const char* format) {
  return temporaryFilePath(QString::fromLatin1(format).replace(QLatin1String("%@"), QLatin1String(kTempFileStem)));
}

}  // namespace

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
  auto self = shared_from_this();
  Dispatch::detachThread([self, args] { self->startEncodeMovieThreadProc(args); }, QStringLiteral("ffmpeg movie"));
  return true;
}

void FFMMCreateObjectBase::startEncodeMovieThreadProc(const QVariantMap&) {}

void FFMMCreateObjectBase::deInitVar() { bCancelRequest_ = false; }

QString FFMMCreateObjectBase::strOutputFullPath() const {
  std::lock_guard lock(mutex_);
  return strOutputFullPath_;
}

void FFMMCreateObjectBase::setStrOutputFullPath(const QString& path) {
  std::lock_guard lock(mutex_);
  strOutputFullPath_ = path;
}

}  // namespace tessaly
