#include "platform/fifo/NamedPipe.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <vector>

namespace tessaly {

namespace {

// How long one wait step lasts before the stop condition is asked again.
constexpr int kStepMs = 20;
// A frame of the largest export is 8 MB; a larger pipe buffer means fewer
// hand-overs between the two threads. Linux lets any user go up to 1 MiB.
constexpr int kPipeBufferSize = 1 << 20;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The rows in the order they go out, last row first; the kernel gathers
// them.
std::vector<iovec> rowsLastFirst(const void* base, std::size_t rowBytes, int rows) {
  const auto* bytes = static_cast<const char*>(base);
  std::vector<iovec> pieces(std::size_t(rows > 0 ? rows : 0));
  for (int i = 0; i < rows; ++i)
    pieces[std::size_t(i)] = iovec{const_cast<char*>(bytes + std::size_t(rows - 1 - i) * rowBytes), rowBytes};
  return pieces;
}

void ignoreSigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

void growPipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)fcntl(fd, F_SETPIPE_SZ, kPipeBufferSize);
#else
  (void)fd;
#endif
}

bool stopNow(const PipeStopCondition& stop) { return stop && stop(); }

// Keeps a freshly opened descriptor only when it is a pipe (sized up for
// whole frames); anything else is closed and refused.
PipeResult adopt(int fd, int* into, int* error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    *error = ENOTSUP;
    ::close(fd);
    return PipeResult::Failed;
  }
  *into = fd;
  growPipe(fd);
  return PipeResult::Ok;
}

}  // namespace

bool createNamedPipe(const QString& path, QString* error) {
  const QByteArray p = encoded(path);
  if (::unlink(p.constData()) != 0 && errno != ENOENT) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  if (::mkfifo(p.constData(), 0644) != 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

void removeNamedPipe(const QString& path) { ::unlink(encoded(path).constData()); }

bool isNamedPipe(const QString& path) {
  struct stat st {};
  return ::lstat(encoded(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// ---- Writer ---------------------------------------------------------------------

PipeWriter::~PipeWriter() { close(); }

PipeResult PipeWriter::open(const QString& path, const PipeStopCondition& stop) {
  ignoreSigpipe();
  close();
  const QByteArray p = encoded(path);
  for (;;) {
    // A non-blocking open fails with ENXIO while no reader has the pipe
    // open; a blocking one would wait without ever looking at `stop`.
    // O_NOFOLLOW: the pipe is ours, never something a link points to.
    const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) return adopt(fd, &fd_, &errno_);
    if (errno != ENXIO && errno != EINTR) {
      errno_ = errno;
      return PipeResult::Failed;
    }
    if (stopNow(stop)) return PipeResult::Stopped;
    ::usleep(kStepMs * 1000 / 4);
  }
}

PipeResult PipeWriter::waitWritable(const PipeStopCondition& stop) {
  pollfd pfd{fd_, POLLOUT, 0};
  const int r = ::poll(&pfd, 1, kStepMs);
  if (r > 0 && (pfd.revents & POLLERR) && !(pfd.revents & POLLOUT)) {
    errno_ = EPIPE;
    return PipeResult::Broken;
  }
  if (r == 0 && stopNow(stop)) return PipeResult::Stopped;
  return PipeResult::Ok;
}

PipeResult PipeWriter::failedWrite() {
  if (errno == EPIPE) {
    errno_ = EPIPE;
    return PipeResult::Broken;
  }
  if (errno != EAGAIN && errno != EINTR) {
    errno_ = errno;
    return PipeResult::Failed;
  }
  return PipeResult::Ok;
}

PipeResult PipeWriter::writeRowsReversed(const void* base, std::size_t rowBytes, int rows,
                                         const PipeStopCondition& stop) {
  std::vector<iovec> pieces = rowsLastFirst(base, rowBytes, rows);
  return writePieces(pieces, false, stop);
}

PipeResult PipeWriter::spliceRowsReversed(const void* base, std::size_t rowBytes, int rows,
                                          const PipeStopCondition& stop) {
  std::vector<iovec> pieces = rowsLastFirst(base, rowBytes, rows);
  return writePieces(pieces, true, stop);
}

PipeResult PipeWriter::spliceAll(const void* data, std::size_t size, const PipeStopCondition& stop) {
  std::vector<iovec> pieces{iovec{const_cast<void*>(data), size}};
  return writePieces(pieces, true, stop);
}

PipeResult PipeWriter::writePieces(std::vector<iovec>& pieces, bool splice, const PipeStopCondition& stop) {
  if (fd_ < 0) {
    errno_ = EBADF;
    return PipeResult::Failed;
  }
  std::size_t first = 0;
  while (first < pieces.size()) {
    const int count = int(std::min<std::size_t>(pieces.size() - first, IOV_MAX));
    ssize_t n = -1;
    if (splice) {
      n = ::vmsplice(fd_, pieces.data() + first, std::size_t(count), SPLICE_F_NONBLOCK);
      // Not a pipe after all (or no references taken here): copy instead.
      if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EBADF)) {
        splice = false;
        continue;
      }
    } else {
      n = ::writev(fd_, pieces.data() + first, count);
    }
    if (n > 0) {
      std::size_t left = std::size_t(n);
      while (left > 0 && left >= pieces[first].iov_len) left -= pieces[first++].iov_len;
      if (left > 0) {
        pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
        pieces[first].iov_len -= left;
      }
      continue;
    }
    if (n < 0) {
      const PipeResult r = failedWrite();
      if (r != PipeResult::Ok) return r;
    }
    const PipeResult w = waitWritable(stop);
    if (w != PipeResult::Ok) return w;
  }
  return PipeResult::Ok;
}

std::size_t PipeWriter::unreadBytes() const {
  int unread = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &unread) != 0 || unread < 0) return 0;
  return std::size_t(unread);
}

bool PipeWriter::readerGone() const {
  if (fd_ < 0) return true;
  pollfd pfd{fd_, POLLOUT, 0};
  return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLERR);
}

PipeResult PipeWriter::writeAll(const void* data, std::size_t size, const PipeStopCondition& stop) {
  if (fd_ < 0) {
    errno_ = EBADF;
    return PipeResult::Failed;
  }
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n > 0) {
      done += std::size_t(n);
      continue;
    }
    if (n < 0) {
      const PipeResult r = failedWrite();
      if (r != PipeResult::Ok) return r;
    }
    const PipeResult w = waitWritable(stop);
    if (w != PipeResult::Ok) return w;
  }
  return PipeResult::Ok;
}

void PipeWriter::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---- Reader ---------------------------------------------------------------------

PipeReader::~PipeReader() { close(); }

PipeResult PipeReader::open(const QString& path) {
  close();
  const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    errno_ = errno;
    return PipeResult::Failed;
  }
  return adopt(fd, &fd_, &errno_);
}

int PipeReader::waitReadable(const PipeStopCondition& stop) {
  for (;;) {
    // Linux reports POLLHUP on a pipe only once a writer has come and gone
    // since this end was opened, so "no writer yet" keeps waiting here
    // instead of looking like the end of the stream.
    pollfd pfd{fd_, POLLIN, 0};
    const int r = ::poll(&pfd, 1, kStepMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      return -2;
    }
    if (r > 0) {
      if (pfd.revents & POLLIN) return 1;
      if (pfd.revents & POLLHUP) return 0;
      if (pfd.revents & (POLLERR | POLLNVAL)) {
        errno_ = EIO;
        return -2;
      }
    }
    if (stopNow(stop)) return -1;
  }
}

PipeResult PipeReader::readFully(void* buffer, std::size_t size, const PipeStopCondition& stop, std::size_t* got) {
  std::size_t done = 0;
  auto finish = [&](PipeResult r) {
    if (got) *got = done;
    return r;
  };
  if (fd_ < 0) {
    errno_ = EBADF;
    return finish(PipeResult::Failed);
  }
  auto* bytes = static_cast<char*>(buffer);
  while (done < size) {
    const ssize_t n = ::read(fd_, bytes + done, size - done);
    if (n > 0) {
      done += std::size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      errno_ = errno;
      return finish(PipeResult::Failed);
    }
    // Nothing now (or no writer yet, which reads as 0 too): wait.
    const int w = waitReadable(stop);
    if (w == 0) {
      // The writer has gone; take whatever it left.
      const ssize_t rest = ::read(fd_, bytes + done, size - done);
      if (rest > 0) {
        done += std::size_t(rest);
        continue;
      }
      return finish(PipeResult::End);
    }
    if (w == -1) return finish(PipeResult::Stopped);
    if (w == -2) return finish(PipeResult::Failed);
  }
  return finish(PipeResult::Ok);
}

PipeResult PipeReader::discardUntilEnd(const PipeStopCondition& stop) {
  if (fd_ < 0) {
    errno_ = EBADF;
    return PipeResult::Failed;
  }
  static thread_local char scratch[64 * 1024];
  for (;;) {
    const int w = waitReadable(stop);
    if (w == 1) {
      while (::read(fd_, scratch, sizeof scratch) > 0) {
      }
      continue;
    }
    if (w == 0) return PipeResult::End;
    if (w == -2) return PipeResult::Failed;
    // Stopped: take what is still there, then give up the pipe.
    while (::read(fd_, scratch, sizeof scratch) > 0) {
    }
    return PipeResult::Stopped;
  }
}

void PipeReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tessaly
