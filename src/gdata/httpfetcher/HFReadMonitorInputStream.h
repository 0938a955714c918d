#pragma once
// A stream that reads from another and reports each read's bytes to a
// callback. Reads on the creating thread report at once (the bytes are not
// copied); reads on another thread copy the bytes and report on the creating
// thread later, without waiting. reset() rewinds the wrapped stream when that
// can be done.

#include <QIODevice>
#include <QPointer>

#include <functional>
#include <memory>

namespace tessaly {

class HFReadMonitorInputStream : public QIODevice {
  Q_OBJECT
 public:
  using ReadCallback = std::function<void(HFReadMonitorInputStream& stream, const char* bytes, qint64 length)>;

  // Takes the wrapped stream; the result is open for reading when it is.
  static std::unique_ptr<HFReadMonitorInputStream> inputStreamWithStream(std::unique_ptr<QIODevice> stream);
  explicit HFReadMonitorInputStream(std::unique_ptr<QIODevice> stream, QObject* parent = nullptr);

  void setReadDelegate(ReadCallback callback) { readDelegate_ = std::move(callback); }
  QIODevice* inputStream() const { return inputStream_.get(); }

  bool isSequential() const override { return true; }
  bool atEnd() const override { return inputStream_->atEnd(); }
  qint64 bytesAvailable() const override { return inputStream_->bytesAvailable() + QIODevice::bytesAvailable(); }
  bool reset() override { return isOpen() && inputStream_->reset(); }
  void close() override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::unique_ptr<QIODevice> inputStream_;
  ReadCallback readDelegate_;
};

}  // namespace tessaly
