#include "platform/decode/helper/AllocationWatch.h"

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/MemoryBudgetPage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::decode_helper {

namespace {

std::atomic<bool> g_refused{false};
// What this helper's live blocks hold (usable sizes); it may go below zero
// by what blocks made before the budget was attached held when they are freed.
std::atomic<long long> g_held{0};
// The budget as mapped: the page and the others' slots read-only, this
// helper's slot writable.
const MemoryBudgetPage* g_attached = nullptr;
const MemoryBudgetSlot* g_slots[kMemoryBudgetSlots] = {};
MemoryBudgetSlot* g_own = nullptr;
std::atomic<const MemoryBudgetPage*> g_page{nullptr};  // counted into, once counting starts
int g_slot = -1;
// What this helper reserved (what its slot says), changed only under
// g_reserveLock; read without it to tell whether to take the lock.
std::atomic<long long> g_reserved{0};
pthread_mutex_t g_reserveLock = PTHREAD_MUTEX_INITIALIZER;

long long stepsFor(long long held) { return (std::max(held, 0LL) / kMemoryBudgetStep + 1) * kMemoryBudgetStep; }

// The total would pass its bound with `want` reserved: the helper ends now,
// its allocation never made. Whether to try the file again is the
// application's call: it may (exit 75) whenever the reservation would have
// fitted had the other helpers held nothing, or another helper has the
// allowance; only a reservation past what this helper could have alone is
// the file's own (71, out of memory). How much the others held at that moment
// does not decide it: helpers starting side by side each hold part of their
// shares, which leaves one file less than its allowance without any other
// having passed its share.
[[noreturn]] void refuseShared(long long want) {
  const MemoryBudgetPage& page = *g_page.load(std::memory_order_acquire);
  const int holder = page.holder.load(std::memory_order_relaxed);
  const bool allowanceElsewhere = holder != -1 && holder != g_slot;
  const long long alone = memoryBudgetShares(page) + page.allowance.load(std::memory_order_relaxed);
  _exit(allowanceElsewhere || want <= alone ? kExitOverSharedBudget : kExitOutOfMemory);
}

// Reserves steps for `held`. With no shared total, two helpers could each
// find room for themselves alone: each first says what it wants in its slot,
// then adds up the others; one that finds no room takes its word back and
// looks once more, as another may have found no room at the same moment and
// taken its own back. Either way no two can both pass the bound.
void reserveFor(long long held) {
  pthread_mutex_lock(&g_reserveLock);
  const long long reserved = g_reserved.load(std::memory_order_relaxed);
  if (held > reserved) {
    const MemoryBudgetPage& page = *g_page.load(std::memory_order_acquire);
    const long long want = stepsFor(held);
    for (int tries = 1;; ++tries) {
      g_own->reserved.store(want);
      const long long others = memoryBudgetTotal(page, g_slots, g_slot);
      if (others + want <= memoryBudgetLimit(page, g_slot)) {
        if (others + want > g_own->peak.load(std::memory_order_relaxed)) g_own->peak.store(others + want);
        break;
      }
      g_own->reserved.store(reserved);
      const long long now = memoryBudgetTotal(page, g_slots, g_slot);
      if (tries == 16 || now + want > memoryBudgetLimit(page, g_slot)) refuseShared(want);
    }
    g_reserved.store(want, std::memory_order_relaxed);
  }
  pthread_mutex_unlock(&g_reserveLock);
}

void releaseFor(long long held) {
  pthread_mutex_lock(&g_reserveLock);
  const long long reserved = g_reserved.load(std::memory_order_relaxed);
  const long long want = stepsFor(held);
  if (reserved > want + kMemoryBudgetStep) {
    g_own->reserved.store(want);
    g_reserved.store(want, std::memory_order_relaxed);
  }
  pthread_mutex_unlock(&g_reserveLock);
}

// Most allocations touch only this helper's own count: the shared total
// moves in steps, and is given back two steps behind.
void charge(size_t bytes) {
  const long long held = g_held.fetch_add((long long)bytes, std::memory_order_relaxed) + (long long)bytes;
  if (g_page.load(std::memory_order_acquire) && held > g_reserved.load(std::memory_order_relaxed)) reserveFor(held);
}

void credit(size_t bytes) {
  const long long held = g_held.fetch_sub((long long)bytes, std::memory_order_relaxed) - (long long)bytes;
  if (g_page.load(std::memory_order_acquire) &&
      g_reserved.load(std::memory_order_relaxed) - held > 2 * kMemoryBudgetStep)
    releaseFor(held);
}

void installAllocationHooks();

}  // namespace

bool allocationRefused() { return g_refused.load(std::memory_order_relaxed); }

namespace {

// The memory file on `fd` (closed here) mapped, `bytes` of it; nullptr
// when it is not so large or cannot be mapped so.
void* mapBudgetFile(int fd, std::size_t bytes, bool writable) {
  struct stat info {};
  void* mapped = MAP_FAILED;
  if (fstat(fd, &info) == 0 && info.st_size >= off_t(bytes))
    mapped = mmap(nullptr, bytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

}  // namespace

bool attachSharedBudget(int slot) {
  if (slot < 0 || slot >= kMemoryBudgetSlots) return false;
  bool whole = true;
  g_attached = static_cast<const MemoryBudgetPage*>(mapBudgetFile(kBudgetDescriptor, sizeof(MemoryBudgetPage), false));
  whole = whole && g_attached;
  for (int i = 0; i < kMemoryBudgetSlots; ++i) {
    g_slots[i] = static_cast<const MemoryBudgetSlot*>(
        mapBudgetFile(kFirstSlotDescriptor + i, kMemoryBudgetSlotFileBytes, i == slot));
    whole = whole && g_slots[i];
  }
  if (!whole) return false;
  g_slot = slot;
  g_own = const_cast<MemoryBudgetSlot*>(g_slots[slot]);  // mapped writable
  return true;
}

#ifdef TESSALY_DECODE_HELPER_TEST_FAULTS
void spoilSharedBudget(bool deny) {
  if (!g_own) return;
  const long long lie = deny ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
  pthread_mutex_lock(&g_reserveLock);
  g_own->reserved.store(lie);
  g_own->peak.store(lie);
  // What else a helper taken over would write, were it writable: the others'
  // slots and the page (so that the others refuse everything, or take all).
  const auto writable = [](const void* mapped, std::size_t bytes) {
    return mprotect(const_cast<void*>(mapped), bytes, PROT_READ | PROT_WRITE) == 0;
  };
  for (int i = 0; i < kMemoryBudgetSlots; ++i)
    if (i != g_slot && writable(g_slots[i], kMemoryBudgetSlotFileBytes))
      const_cast<MemoryBudgetSlot*>(g_slots[i])->reserved.store(lie);
  if (writable(g_attached, sizeof(MemoryBudgetPage))) {
    auto& page = *const_cast<MemoryBudgetPage*>(g_attached);
    const long long amount = deny ? 0 : std::numeric_limits<long long>::max() / 4;
    page.share.store(amount);
    page.leastShares.store(amount);
    page.allowance.store(amount);
    page.holder.store(deny ? -2 : -1);
  }
  pthread_mutex_unlock(&g_reserveLock);
}
#endif

void startCountingIntoSharedBudget() {
  if (!g_attached) return;
  g_held.store(0);
  g_page.store(g_attached, std::memory_order_release);
  installAllocationHooks();
}

}  // namespace tessaly::decode_helper

// The sanitizer builds keep their own allocator; whether this is one is
// told as the limits tell it (gcc and clang say so differently).
#if TESSALY_DECODE_HELPER_SANITIZED

// The sanitizers' allocation hooks: run after each allocation and before
// each block is freed. They cannot refuse an allocation, so the budget ends
// the helper from them as it does from the wrappers.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_get_ownership(const volatile void* block);
}

namespace tessaly::decode_helper {
namespace {

void installAllocationHooks() {
  __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, size_t size) { charge(size); },
      [](const volatile void* block) {
        // A block the allocator does not own (a double free) is left to its report.
        if (block && __sanitizer_get_ownership(block)) credit(__sanitizer_get_allocated_size(block));
      });
}

}  // namespace
}  // namespace tessaly::decode_helper

#else

namespace tessaly::decode_helper {
namespace {
void installAllocationHooks() {}  // the wrappers below count from the start
}  // namespace
}  // namespace tessaly::decode_helper

// glibc's own entry points: the wrappers below replace the whole allocation
// family for the helper, counting each block's usable size as it is made and
// as it is freed.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

using tessaly::decode_helper::charge;
using tessaly::decode_helper::credit;

void* noted(void* block, size_t size) {
  if (block) charge(malloc_usable_size(block));
  else if (size != 0) tessaly::decode_helper::g_refused.store(true, std::memory_order_relaxed);
  return block;
}

bool validAlignment(size_t alignment) {
  return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof(void*) == 0;
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return noted(__libc_malloc(size), size); }

void* calloc(size_t count, size_t size) { return noted(__libc_calloc(count, size), count * size); }

void free(void* block) {
  if (!block) return;
  credit(malloc_usable_size(block));
  __libc_free(block);
}

void* realloc(void* block, size_t size) {
  if (!block) return malloc(size);
  const size_t before = malloc_usable_size(block);
  void* moved = __libc_realloc(block, size);
  if (moved) {
    credit(before);
    charge(malloc_usable_size(moved));
  } else if (size != 0) {
    tessaly::decode_helper::g_refused.store(true, std::memory_order_relaxed);
  } else {
    credit(before);  // realloc(block, 0) freed it
  }
  return moved;
}

void* reallocarray(void* block, size_t count, size_t size) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, bytes);
}

void* memalign(size_t alignment, size_t size) { return noted(__libc_memalign(alignment, size), size); }

void* aligned_alloc(size_t alignment, size_t size) { return noted(__libc_memalign(alignment, size), size); }

void* valloc(size_t size) { return noted(__libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size), size); }

void* pvalloc(size_t size) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return noted(__libc_memalign(page, (size + page - 1) / page * page), size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (!validAlignment(alignment)) return EINVAL;
  void* block = noted(__libc_memalign(alignment, size), size);
  if (!block && size != 0) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"

#endif
