#pragma once
// A named pipe standing in for a file on a disk that stopped answering: it
// hands its reader `feed` and then holds still, so the reader's next read
// waits for bytes that never come, until release() closes it (that read
// returns then with the end of the file).
//
// Its writing end is held from construction, before anyone reads: the pipe
// is opened for reading and writing, which on Linux waits for no partner. A
// reader that opens it later without waiting (as the file checks do) finds a
// writer there from its first read. A writer that only opens the pipe once
// the reader has (an open for writing alone waits for a reader) may come too
// late for that first read, which then meets the end of the file at once and
// the stall never happens.
//
// The feed is written on a thread of its own as the reader takes it (a pipe
// holds 64 KiB); release() stops that thread wherever it is and joins it.
// The pipe's own reading end never reads, so every byte goes to the reader.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>

namespace tessaly::test {

class StalledPipe {
 public:
  // `path` names a named pipe that exists (mkfifo).
  StalledPipe(const QString& path, QByteArray feed)
      : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)),
        stop_(::eventfd(0, EFD_CLOEXEC)) {
    if (!opened()) return;
    writer_ = std::thread([fd = fd_, stop = stop_, feed = std::move(feed)] {
      qsizetype done = 0;
      while (done < feed.size()) {
        pollfd ready[2] = {{fd, POLLOUT, 0}, {stop, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0 && errno != EINTR) return;
        if (ready[1].revents != 0) return;
        const ssize_t n = ::write(fd, feed.constData() + done, size_t(feed.size() - done));
        if (n > 0) done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      }
    });
  }
  ~StalledPipe() { release(); }
  StalledPipe(const StalledPipe&) = delete;
  StalledPipe& operator=(const StalledPipe&) = delete;

  bool opened() const { return fd_ >= 0 && stop_ >= 0; }

  // Stops the feed where it is and closes the pipe: the reader's waiting
  // read returns with the end of the file.
  void release() {
    if (writer_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t told = ::write(stop_, &one, sizeof one);
      writer_.join();
    }
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (stop_ >= 0) ::close(std::exchange(stop_, -1));
  }

 private:
  int fd_ = -1;
  int stop_ = -1;
  std::thread writer_;
};

}  // namespace tessaly::test
