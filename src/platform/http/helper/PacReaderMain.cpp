// The proxy-script reader: reads one proxy script file for the application
// (PacFileRead.h) and ends. Arguments: the file's path and the most bytes it
// may hold. It writes its reply to standard output and exits 0 once it has:
//   'T' and the file's bytes           read whole, within the limit
//   'R' and a kind: 'd' a device, 'p' a named pipe, 'f' a folder,
//       's' a socket, 'o' anything else that is not a regular file
//   'L'                                longer than the limit
//   'E' and the system's error number  could not be opened or read
//
// A read of a file on a share that stopped answering (or of /proc/kmsg) may
// never return, and nothing inside a process can end it: the kernel can,
// by ending the process. So the open and the read happen here, in a process
// the application kills at its deadline, and never on a thread of its own.
// Nothing of Qt's is loaded: the program starts in a few milliseconds.
//
// Built twice: as the shipped reader, and for the tests with named pipes
// let through as if they were files (TESSALY_PAC_READER_LETS_PIPES_THROUGH),
// so that a test's pipe that never gets its bytes stands in for a disk that
// stopped answering.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int reply(const std::string& bytes) { return writeAll(bytes.data(), bytes.size()) ? 0 : 1; }

int refuse(mode_t mode) {
  char kind = 'o';
  if (S_ISCHR(mode) || S_ISBLK(mode))
    kind = 'd';
  else if (S_ISFIFO(mode))
    kind = 'p';
  else if (S_ISDIR(mode))
    kind = 'f';
  else if (S_ISSOCK(mode))
    kind = 's';
  return reply(std::string("R") + kind);
}

int failure(int error) { return reply("E" + std::to_string(error)); }

bool letThrough(mode_t mode) {
#ifdef TESSALY_PAC_READER_LETS_PIPES_THROUGH
  return S_ISFIFO(mode);
#else
  (void)mode;
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // Nothing of the application's beyond the three standard descriptors.
  ::close_range(3, ~0U, 0);
  const char* path = argv[1];
  char* end = nullptr;
  const long long limit = std::strtoll(argv[2], &end, 10);
  if (!end || *end != '\0' || limit < 0) return 2;

  // A device is looked at by name and never opened: opening some has
  // effects of its own. The open never waits (a named pipe without a
  // writer), and what was opened is looked at before any read.
  struct stat named{};
  if (::stat(path, &named) == 0 && (S_ISCHR(named.st_mode) || S_ISBLK(named.st_mode))) return refuse(named.st_mode);
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A socket cannot be opened at all: it is named as what it is.
    if (::stat(path, &named) == 0 && !S_ISREG(named.st_mode)) return refuse(named.st_mode);
    return failure(error);
  }
  struct stat opened{};
  if (::fstat(fd, &opened) != 0) return failure(errno);
  if (!S_ISREG(opened.st_mode) && !letThrough(opened.st_mode)) return refuse(opened.st_mode);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return failure(errno);

  std::string bytes = "T";
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(errno);
    if (n == 0) break;
    if (static_cast<long long>(bytes.size() - 1) + n > limit) return reply("L");
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return reply(bytes);
}
