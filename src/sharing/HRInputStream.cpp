/*
 * Builds request bodies from bytes in memory or from ranges of files, and wraps each body in a
 * stream that meters what is read. inputStreamWithSegments opens every file up front and hands the
 * open descriptors to a SegmentedBody, which then owns them and closes them. SegmentedBody reads
 * with pread, so the descriptors' own positions never matter and seek() only resets two counters.
 * HRInputStream::read checks the shared throttle under one process-wide lock, then reads from the
 * wrapped body and adds the bytes it got to the bandwidth counter.
 */
#include "sharing/HRInputStream.h"

#include "sharing/HRHTTPRequest.h"

#include <QFile>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

// The mutex is heap-allocated and never deleted, so it stays usable while statics are destroyed.
// Every stream shares this one lock, so throttling checks from concurrent uploads run one at a
// time.
std::mutex& readLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// File ranges read in order; each file is opened when the body is made, so a
// missing file fails before anything is sent.
class SegmentedBody final : public HttpBodySource {
 public:
  struct Part {
    int fd;
    qint64 offset;
    qint64 length;
  };
  explicit SegmentedBody(QList<Part> parts) : parts_(std::move(parts)) {
    for (const auto& p : parts_) size_ += p.length;
  }
  ~SegmentedBody() override {
    for (const auto& p : parts_) ::close(p.fd);
  }
  qint64 size() const override { return size_; }
  qint64 read(char* buffer, qint64 maxBytes) override {
    // index_ names the current part and within_ counts the bytes already read from it. One call
    // returns data from at most one part, so a read near a part boundary can return fewer bytes
    // than maxBytes.
    while (index_ < parts_.size()) {
      const Part& p = parts_[index_];
      const qint64 left = p.length - within_;
      // A part that is empty or fully read moves on to the next one. For example, with parts of 10
      // and 5 bytes, after 10 bytes have been read this moves to index 1 with within_ at 0.
      if (left <= 0) {
        ++index_;
        within_ = 0;
        continue;
      }
      ssize_t n;
      do {
        n = ::pread(p.fd, buffer, static_cast<size_t>(std::min(left, maxBytes)), p.offset + within_);
      } while (n < 0 && errno == EINTR);
      // Any error other than an interrupted call gives -1 at once, with no retry.
      if (n < 0) return -1;
      if (n == 0) return -1;  // the file became shorter than its range
      within_ += n;
      return n;
    }
    // Every part has been consumed, so 0 reports the end of the body.
    return 0;
  }
  bool seek(qint64 offset) override {
    if (offset < 0 || offset > size_) return false;
    index_ = 0;
    within_ = 0;
    // Finds the part that holds offset. With parts of 10 and 5 bytes, seek(12) skips part 0 (12 >=
    // 10) and stops in part 1 with within_ 2. seek(15) leaves index_ past the last part, so the
    // next read returns 0.
    while (index_ < parts_.size() && offset >= parts_[index_].length) {
      offset -= parts_[index_].length;
      ++index_;
    }
    within_ = offset;
    return true;
  }

 private:
  QList<Part> parts_;
  qint64 size_ = 0;
  qsizetype index_ = 0;
  qint64 within_ = 0;
};

}  // namespace

std::shared_ptr<HRInputStream> HRInputStream::inputStreamWithData(const QByteArray& data,
                                                                  std::weak_ptr<HRHTTPRequest> request) {
  return std::make_shared<HRInputStream>(HttpBodySource::fromData(data), std::move(request));
}

std::shared_ptr<HRInputStream> HRInputStream::inputStreamWithSegments(const QList<Segment>& segments,
                                                                      std::weak_ptr<HRHTTPRequest> request) {
  QList<SegmentedBody::Part> parts;
  // If a later segment fails, this closes the descriptors already opened, so none are left open
  // when nullptr is returned.
  auto closeAll = [&] {
    for (const auto& p : parts) ::close(p.fd);
  };
  for (const auto& s : segments) {
    const int fd = ::open(QFile::encodeName(s.path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Rejects a path that cannot be opened, that is not a regular file, or that is shorter than
    // offset + length when opened. A file that shrinks afterwards is caught by
    // SegmentedBody::read.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < s.offset + s.length) {
      if (fd >= 0) ::close(fd);
      closeAll();
      return nullptr;
    }
    parts.append({fd, s.offset, s.length});
  }
  return std::make_shared<HRInputStream>(std::make_shared<SegmentedBody>(std::move(parts)), std::move(request));
}

// The lock covers only the throttle check and performThrottling, not the read itself. While
// throttled, a request for at least maxUploadReadLength bytes is cut to that limit, or to 1 if the
// limit is 0. For example, a limit of 16384 with maxBytes 65536 gives 16384, while smaller
// requests pass unchanged.
qint64 HRInputStream::read(char* buffer, qint64 maxBytes) {
  {
    std::lock_guard lock(readLock());
    if (HRHTTPRequest::isBandwidthThrottled()) {
      const auto limit = static_cast<qint64>(HRHTTPRequest::maxUploadReadLength());
      if (limit <= maxBytes) maxBytes = std::max<qint64>(1, limit);
      // If the request has already been destroyed, its throttling is skipped, but the read still
      // goes ahead.
      if (auto request = request_.lock()) request->performThrottling();
    }
  }
  const qint64 n = stream_->read(buffer, maxBytes);
  // Errors (-1) and the end of the body (0) add nothing to the bandwidth counter.
  if (n > 0) HRHTTPRequest::incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(n));
  return n;
}

}  // namespace tessaly
