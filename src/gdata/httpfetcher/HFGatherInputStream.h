#pragma once
// A read-only sequential stream over a list of byte blocks, read one after
// another without joining them. A read returns as much as fits; once every
// block is read, reads return 0 and atEnd() is true. reset() goes back to the
// first block, so a request body made of it can be sent again.
//
// Used on one thread at a time.

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <memory>

namespace tessaly {

class HFGatherInputStream : public QIODevice {
  Q_OBJECT
 public:
  // The stream comes back open for reading.
  static std::unique_ptr<HFGatherInputStream> streamWithArray(const QList<QByteArray>& blocks);
  explicit HFGatherInputStream(const QList<QByteArray>& blocks, QObject* parent = nullptr);

  bool isSequential() const override { return true; }
  bool atEnd() const override;
  qint64 bytesAvailable() const override;
  bool reset() override;
  void close() override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QList<QByteArray> dataArray_;
  qsizetype arrayIndex_ = 0;
  qint64 dataOffset_ = 0;
};

}  // namespace tessaly
