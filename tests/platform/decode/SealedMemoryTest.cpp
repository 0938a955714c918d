#include "platform/decode/SealedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tessaly;

namespace {

// The pages a file holds, in bytes.
long long residentBytes(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? (long long)(st.st_blocks) * 512 : -1;
}

// A file handed to a helper keeps its size, whatever the helper does with
// it: it can be written within that size, and neither shrunk nor grown nor
// sealed otherwise. Its pages go back once released; its size stays.
TEST(SealedMemoryTest, AFileHandedOverKeepsItsSizeAndGivesBackItsPages) {
  constexpr size_t kSize = 4 << 20;
  const int fd = sealed_memory::createBlank("test", kSize);
  ASSERT_GE(fd, 0);
  const std::vector<char> bytes(kSize, 'x');
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(kSize));
  EXPECT_NE(::ftruncate(fd, kSize / 2), 0);
  EXPECT_NE(::ftruncate(fd, kSize + 1), 0);
  EXPECT_LT(::pwrite(fd, "y", 1, off_t(kSize)), 0) << "no write past its end";
  EXPECT_NE(::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE), 0) << "no seal may be added";
  EXPECT_GE(residentBytes(fd), (long long)kSize);

  ASSERT_TRUE(sealed_memory::release(fd, kSize));
  EXPECT_EQ(residentBytes(fd), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(size_t(st.st_size), kSize);
  char back[4] = {1, 1, 1, 1};
  ASSERT_TRUE(sealed_memory::readAt(fd, back, sizeof back));
  EXPECT_EQ(std::memcmp(back, "\0\0\0\0", 4), 0);
  ::close(fd);
}

// A copy taken out of a file the other side may still write is this
// process's own: what is written into the file afterwards does not reach
// it, and nobody can change it. Asking more than the file holds fails.
TEST(SealedMemoryTest, ACopyOutIsUntouchedByLaterWritesAndCannotBeChanged) {
  const int fd = sealed_memory::createBlank("test", 3 << 20);
  ASSERT_GE(fd, 0);
  std::vector<char> bytes(3 << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  const size_t taken = bytes.size() - 5;  // more than one block, not a whole number of them
  const int copy = sealed_memory::copyOut(fd, taken);
  ASSERT_GE(copy, 0);
  ASSERT_EQ(::pwrite(fd, "changed", 7, 0), 7);

  std::vector<char> back(taken);
  ASSERT_TRUE(sealed_memory::readAt(copy, back.data(), back.size()));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin()));
  EXPECT_LT(::pwrite(copy, "x", 1, 0), 0);
  EXPECT_NE(::ftruncate(copy, 0), 0);
  EXPECT_EQ(::mmap(nullptr, taken, PROT_READ | PROT_WRITE, MAP_SHARED, copy, 0), MAP_FAILED);
  ::close(copy);

  EXPECT_EQ(sealed_memory::copyOut(fd, bytes.size() + 1), -1);
  std::vector<char> beyond(bytes.size() + 1);
  EXPECT_FALSE(sealed_memory::readAt(fd, beyond.data(), beyond.size()));
  ::close(fd);
}

// A memory file handed over is never run as a program where the kernel can
// make it so (Linux 6.3 on): it has no execute bits and can be given none.
// The flags are the kernel's (older system headers lack them); a kernel
// without them has no such seal.
TEST(SealedMemoryTest, AFileHandedOverCannotBeMadeAProgram) {
  constexpr unsigned kNoExecuteSeal = 0x0008U;  // MFD_NOEXEC_SEAL
  constexpr int kSealExecute = 0x0020;          // F_SEAL_EXEC
  const int probe = ::memfd_create("probe", MFD_CLOEXEC | kNoExecuteSeal);
  if (probe < 0) GTEST_SKIP() << "this kernel cannot seal a memory file against running";
  ::close(probe);
  const int blank = sealed_memory::createBlank("test", 1 << 20);
  ASSERT_GE(blank, 0);
  const int copy = sealed_memory::copyOut(blank, 4096);
  ASSERT_GE(copy, 0);
  for (const int fd : {blank, copy}) {
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    EXPECT_NE(::fchmod(fd, 0755), 0);
    EXPECT_TRUE(::fcntl(fd, F_GET_SEALS) & kSealExecute);
    ::close(fd);
  }
}

}  // namespace
