#include "platform/decode/SealedMemory.h"

#include <cerrno>
#include <fcntl.h>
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

}  // namespace

int createBlank(const char* name, size_t size) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (::ftruncate(fd, off_t(size)) != 0 || ::fcntl(fd, F_ADD_SEALS, kSizeSeals | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int create(const char* name, const void* data, size_t rowBytes, size_t stride, size_t rows) {
  // Sealed at its size first: the rows are written into it, never past it.
  const int fd = createBlank(name, rowBytes * rows);
  if (fd < 0) return -1;
  const char* row = static_cast<const char*>(data);
  bool written = true;
  for (size_t y = 0; written && y < rows; ++y, row += stride) written = writeAll(fd, row, rowBytes);
  if (!written) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool holdsExactly(int fd, size_t size) {
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & kSizeSeals) != kSizeSeals) return false;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && size_t(st.st_size) == size;
}

}  // namespace tessaly::sealed_memory
