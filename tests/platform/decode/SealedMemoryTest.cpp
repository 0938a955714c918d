#include "platform/decode/SealedMemory.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace tessaly;

namespace {

// Rows are copied without their padding, and the file is sealed at that
// size: it can be neither shrunk nor grown.
TEST(SealedMemoryTest, HoldsTheRowsSealedAtTheirSize) {
  const char rows[] = "abcXYdefXY";  // 2 rows of 3 bytes, stride 5
  const int fd = sealed_memory::create("test", rows, 3, 5, 2);
  ASSERT_GE(fd, 0);
  char back[6] = {};
  ASSERT_EQ(::pread(fd, back, sizeof(back), 0), 6);
  EXPECT_EQ(std::memcmp(back, "abcdef", 6), 0);
  EXPECT_TRUE(sealed_memory::holdsExactly(fd, 6));
  EXPECT_FALSE(sealed_memory::holdsExactly(fd, 5));
  EXPECT_FALSE(sealed_memory::holdsExactly(fd, 7));
  EXPECT_NE(::ftruncate(fd, 3), 0);
  EXPECT_NE(::ftruncate(fd, 12), 0);
  EXPECT_NE(::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE), 0) << "no seal may be added or taken away";
  ::close(fd);
}

// A file the application is handed is taken only sealed against both
// changes of size and at exactly the size expected.
TEST(SealedMemoryTest, RefusesFilesThatCouldChangeSize) {
  const auto memoryFile = [](unsigned int flags, int seals) {
    const int fd = ::memfd_create("test", MFD_CLOEXEC | flags);
    if (fd >= 0 && ::ftruncate(fd, 64) == 0 && seals) ::fcntl(fd, F_ADD_SEALS, seals);
    return fd;
  };
  QTemporaryFile plainFile;
  ASSERT_TRUE(plainFile.open());
  plainFile.resize(64);
  const struct {
    const char* name;
    std::function<int()> open;
  } rows[] = {
      {"unsealed memory file", [&] { return memoryFile(0, 0); }},
      {"sealed against shrinking only", [&] { return memoryFile(MFD_ALLOW_SEALING, F_SEAL_SHRINK); }},
      {"sealed against growing only", [&] { return memoryFile(MFD_ALLOW_SEALING, F_SEAL_GROW); }},
      {"an ordinary file", [&] { return ::dup(plainFile.handle()); }},
  };
  for (const auto& row : rows) {
    const int fd = row.open();
    ASSERT_GE(fd, 0) << row.name;
    EXPECT_FALSE(sealed_memory::holdsExactly(fd, 64)) << row.name;
    ::close(fd);
  }
  const int sealed = memoryFile(MFD_ALLOW_SEALING, F_SEAL_SHRINK | F_SEAL_GROW);
  EXPECT_TRUE(sealed_memory::holdsExactly(sealed, 64));
  ::close(sealed);
}

}  // namespace
