#include "platform/decode/SealedMemory.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::sealed_memory {

namespace {

constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool readAllAt(int fd, char* to, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, to, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    to += n;
    size -= size_t(n);
    offset += n;
  }
  return true;
}

// The flag that makes a memory file that can never be run as a program
// (no execute bits, and F_SEAL_EXEC keeps them off), from Linux 6.3 on.
#ifndef MFD_NOEXEC_SEAL
#define MFD_NOEXEC_SEAL 0x0008U
#endif

// A memory file that may be sealed, and that can never be run as a program
// where the kernel can make it so; an older kernel refuses the flag, and the
// file is made without it. (Mapping one executable is refused the helper by
// its filter whatever the kernel.)
int createSealable(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_NOEXEC_SEAL);
  if (fd >= 0 || errno != EINVAL) return fd;
  return ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

}  // namespace

int createBlank(const char* name, size_t size) {
  const int fd = createSealable(name);
  if (fd < 0) return -1;
  if (::ftruncate(fd, off_t(size)) != 0 || ::fcntl(fd, F_ADD_SEALS, kSizeSeals | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool readAt(int fd, void* to, size_t size) { return readAllAt(fd, static_cast<char*>(to), size, 0); }

int copyOut(int fd, size_t size) {
  const int copy = createSealable("tessaly-copy");
  if (copy < 0) return -1;
  // A block at a time: the bytes are never all held in this process's heap.
  constexpr size_t kBlock = size_t(1) << 20;
  const std::unique_ptr<char[]> block(new char[std::max<size_t>(std::min(size, kBlock), 1)]);
  bool copied = ::ftruncate(copy, off_t(size)) == 0;
  for (size_t at = 0; copied && at < size; at += kBlock) {
    const size_t part = std::min(kBlock, size - at);
    copied = readAllAt(fd, block.get(), part, off_t(at)) && writeAll(copy, block.get(), part);
  }
  if (!copied || ::fcntl(copy, F_ADD_SEALS, kSizeSeals | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    const int why = errno != 0 ? errno : EIO;
    ::close(copy);
    errno = why;
    return -1;
  }
  return copy;
}

bool release(int fd, size_t size) {
  return size == 0 || ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0;
}

}  // namespace tessaly::sealed_memory
