/*
 * Presents a list of byte blocks as one read-only sequential QIODevice. A block index and an
 * offset into that block track the read position. readData advances them, bytesAvailable counts
 * what lies beyond them, reset rewinds them, and close drops the blocks.
 */
#include "gdata/httpfetcher/HFGatherInputStream.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

std::unique_ptr<HFGatherInputStream> HFGatherInputStream::streamWithArray(const QList<QByteArray>& blocks) {
  auto s = std::make_unique<HFGatherInputStream>(blocks);
  s->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  return s;
}

HFGatherInputStream::HFGatherInputStream(const QList<QByteArray>& blocks, QObject* parent)
    : QIODevice(parent), dataArray_(blocks) {}

qint64 HFGatherInputStream::readData(char* data, qint64 maxSize) {
  qint64 copied = 0;
  // Blocks of 3 and 5 bytes read with maxSize 4 copy 3 bytes, move to the second block, copy 1
  // more, and leave the offset at 1.
  while (copied < maxSize && arrayIndex_ < dataArray_.size()) {
    const QByteArray& block = dataArray_[arrayIndex_];
    const qint64 n = std::min<qint64>(block.size() - dataOffset_, maxSize - copied);
    if (n > 0) {
      std::memcpy(data + copied, block.constData() + dataOffset_, size_t(n));
      copied += n;
      dataOffset_ += n;
    }
    // An empty block gives n == 0 and is stepped over here, so the loop never stalls on it.
    if (dataOffset_ >= block.size()) {
      ++arrayIndex_;
      dataOffset_ = 0;
    }
  }
  return copied;
}

bool HFGatherInputStream::atEnd() const { return bytesAvailable() == 0; }

qint64 HFGatherInputStream::bytesAvailable() const {
  qint64 left = 0;
  for (qsizetype i = arrayIndex_; i < dataArray_.size(); ++i) left += dataArray_[i].size();
  // Adds whatever QIODevice's own buffer still holds on top of the unread block bytes.
  return left - dataOffset_ + QIODevice::bytesAvailable();
}

bool HFGatherInputStream::reset() {
  // The blocks are kept while open, so rewinding lets the same body be read again.
  if (!isOpen()) return false;
  arrayIndex_ = 0;
  dataOffset_ = 0;
  return true;
}

void HFGatherInputStream::close() {
  // The blocks are dropped, so a later reset fails and no data remains.
  dataArray_.clear();
  arrayIndex_ = 0;
  dataOffset_ = 0;
  QIODevice::close();
}

}  // namespace tessaly
