/*
 * Two bodies stand behind the HttpBodySource interface: one reads from a QByteArray through its
 * own offset, the other from a file descriptor opened by fromFile. fromData and fromFile are the
 * only ways to make them, and each hands back a shared pointer. A FileBody owns its descriptor and
 * closes it when destroyed. Its size is taken by fstat at opening, so later growth of the file is
 * not reflected in size(). The network thread drives both through read and seek, and seek(0)
 * starts a body again when it must be resent.
 */
#include "platform/http/HttpBodySource.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

class DataBody final : public HttpBodySource {
 public:
  explicit DataBody(QByteArray data) : data_(std::move(data)) {}
  qint64 size() const override { return data_.size(); }
  qint64 read(char* buffer, qint64 maxBytes) override {
    // The count is clamped to the bytes left after offset_; for example 10 bytes at offset 8 with
    // maxBytes 4 gives 2, and at the end it gives 0.
    const qint64 n = std::min<qint64>(maxBytes, data_.size() - offset_);
    if (n <= 0) return 0;
    std::memcpy(buffer, data_.constData() + offset_, static_cast<size_t>(n));
    offset_ += n;
    return n;
  }
  bool seek(qint64 offset) override {
    // An offset equal to the size is accepted, so the next read answers 0.
    if (offset < 0 || offset > data_.size()) return false;
    offset_ = offset;
    return true;
  }

 private:
  QByteArray data_;
  qint64 offset_ = 0;
};

class FileBody final : public HttpBodySource {
 public:
  FileBody(int fd, qint64 size) : fd_(fd), size_(size) {}
  ~FileBody() override { ::close(fd_); }
  qint64 size() const override { return size_; }
  qint64 read(char* buffer, qint64 maxBytes) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(maxBytes));
      // A read interrupted by a signal is retried rather than reported as -1.
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? -1 : static_cast<qint64>(n);
    }
  }
  // Success means lseek landed exactly on the requested offset.
  bool seek(qint64 offset) override { return ::lseek(fd_, offset, SEEK_SET) == offset; }

 private:
  int fd_;
  qint64 size_;
};

}  // namespace

std::shared_ptr<HttpBodySource> HttpBodySource::fromData(QByteArray data) {
  return std::make_shared<DataBody>(std::move(data));
}

std::shared_ptr<HttpBodySource> HttpBodySource::fromFile(const QString& path) {
  // O_CLOEXEC keeps the descriptor out of any child process.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // A directory or device is refused, and its descriptor is closed before returning.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<FileBody>(fd, static_cast<qint64>(st.st_size));
}

}  // namespace tessaly
