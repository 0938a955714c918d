#include "gdata/httpfetcher/HFReadMonitorInputStream.h"

#include <QMetaObject>
#include <QThread>

namespace tessaly {

std::unique_ptr<HFReadMonitorInputStream> HFReadMonitorInputStream::inputStreamWithStream(
    std::unique_ptr<QIODevice> stream) {
  return std::make_unique<HFReadMonitorInputStream>(std::move(stream));
}

HFReadMonitorInputStream::HFReadMonitorInputStream(std::unique_ptr<QIODevice> stream, QObject* parent)
    : QIODevice(parent), inputStream_(std::move(stream)) {
  if (inputStream_ && inputStream_->isOpen()) open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 HFReadMonitorInputStream::readData(char* data, qint64 maxSize) {
  if (!inputStream_->isOpen()) inputStream_->open(QIODevice::ReadOnly);
  const qint64 n = inputStream_->read(data, maxSize);
  if (n > 0 && readDelegate_) {
    if (QThread::currentThread() == thread()) {
      readDelegate_(*this, data, n);
    } else {
      // The reader's buffer is gone by the time the creating thread runs, so
      // the bytes travel as a copy; the monitor may be gone too.
      QByteArray copy(data, n);
      QPointer<HFReadMonitorInputStream> self(this);
      QMetaObject::invokeMethod(this, [self, copy] {
        if (self && self->readDelegate_) self->readDelegate_(*self, copy.constData(), copy.size());
      }, Qt::QueuedConnection);
    }
  }
  return n;
}

void HFReadMonitorInputStream::close() {
  inputStream_->close();
  QIODevice::close();
}

}  // namespace tessaly
