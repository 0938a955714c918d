#include "platform/decode/helper/AllocationWatch.h"

#include "platform/decode/DecodeHelperLimits.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace tessaly::decode_helper {

namespace {
std::atomic<bool> g_refused{false};
}  // namespace

bool allocationRefused() { return g_refused.load(std::memory_order_relaxed); }

}  // namespace tessaly::decode_helper

// The sanitizer builds keep their own allocator; whether this is one is
// told as the limits tell it (gcc and clang say so differently).
#if !TESSALY_DECODE_HELPER_SANITIZED

// glibc's own entry points: the wrappers below replace malloc, calloc,
// realloc and the aligned forms for the whole helper (free stays glibc's, as
// every block still comes from its allocator).
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

void* noted(void* block, size_t size) {
  if (!block && size != 0) tessaly::decode_helper::g_refused.store(true, std::memory_order_relaxed);
  return block;
}

bool validAlignment(size_t alignment) {
  return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof(void*) == 0;
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return noted(__libc_malloc(size), size); }

void* calloc(size_t count, size_t size) { return noted(__libc_calloc(count, size), count * size); }

void* realloc(void* block, size_t size) { return noted(__libc_realloc(block, size), size); }

void* memalign(size_t alignment, size_t size) { return noted(__libc_memalign(alignment, size), size); }

void* aligned_alloc(size_t alignment, size_t size) { return noted(__libc_memalign(alignment, size), size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (!validAlignment(alignment)) return EINVAL;
  void* block = noted(__libc_memalign(alignment, size), size);
  if (!block && size != 0) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"

#endif
