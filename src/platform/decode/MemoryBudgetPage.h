#pragma once
// The one memory budget every decode helper of an application shares: a page
// and a slot per helper, in memory files the application makes
// (HelperMemoryBudget) and hands to each helper it starts, which counts what
// its allocations hold into its slot (helper/AllocationWatch.cpp).
//
// The helpers together may hold at most
//     max(running helpers x share, least shares) + allowance
// bytes: each running helper brings a normal decode's share, and what a file
// needs beyond that comes from one allowance, spent once for all helpers, not
// once per helper. The shares never count for less than `leastShares`, so
// that a helper alone may always hold what one helper is bounded to, however
// few run. While a refused file waits to be read again, and while it is read
// (`holder`), that one helper alone may spend the allowance; the others keep
// to the shares.
//
// Who writes what: the application alone writes the page (helpers map it
// read-only): share, least shares and allowance once, `running` (a helper is
// counted from before it starts until it is reaped), `holder`, each slot's
// bound, and what each pool helper's reply file holds (its pages, as the
// application measures them on its own descriptor of the file: at each
// answer and every watch period; the file's pages are memory outside the
// helper's heap, and count beside it). Each helper writes its own slot alone (the others map it
// read-only), in steps of kMemoryBudgetStep, never past the bound; the
// application empties a slot once its helper is reaped. There is no shared
// total: each reader adds the slots up, each slot counted as no less than 0
// and no more than its helper's own bound, so a helper taken over can lie
// about itself alone, and only within what it could hold anyway.

#include "platform/decode/DecodeHelperLimits.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace tessaly::decode_helper {

inline constexpr int kMemoryBudgetSlots = 64;
// Helpers reserve in steps of this, so that most allocations touch only the
// helper's own count.
inline constexpr long long kMemoryBudgetStep = 2LL * 1024 * 1024;
// Each slot is a memory file of its own, this large.
inline constexpr std::size_t kMemoryBudgetSlotFileBytes = 4096;
// A helper finds the page on kBudgetDescriptor and slot i on the descriptor
// after it plus i.
inline constexpr int kFirstSlotDescriptor = kBudgetDescriptor + 1;

struct MemoryBudgetPage {
  std::atomic<long long> share;        // per running helper
  std::atomic<long long> leastShares;  // what the shares count for at least
  std::atomic<long long> allowance;    // once, for all helpers
  std::atomic<int> running;            // helpers counted in
  std::atomic<int> holder;             // the slot that alone may spend the allowance, -1 any, -2 none
  // The most each slot counts for: what its helper can hold at all.
  std::atomic<long long> slotBound[kMemoryBudgetSlots];
  // What the reply file of the helper in each slot holds.
  std::atomic<long long> reply[kMemoryBudgetSlots];
};

struct MemoryBudgetSlot {
  std::atomic<long long> reserved;  // what the helper reserved
  std::atomic<long long> peak;      // the most the helpers' total came to as it reserved
};

static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the budget is shared between processes: its counts must be lock-free");
static_assert(sizeof(MemoryBudgetPage) <= 4096 && sizeof(MemoryBudgetSlot) <= kMemoryBudgetSlotFileBytes);

// What the slot counts for: what it says, within 0 and its bound.
inline long long memoryBudgetCounted(const MemoryBudgetPage& page, const MemoryBudgetSlot& slot, int index) {
  return std::clamp(slot.reserved.load(), 0LL, std::max(0LL, page.slotBound[index].load(std::memory_order_relaxed)));
}

// What the helpers hold together, as their slots say, with every reply
// file's pages (the helper's own too: its heap must fit beside them),
// leaving out the slot `except` (-1: none).
inline long long memoryBudgetTotal(const MemoryBudgetPage& page, const MemoryBudgetSlot* const* helperSlots, int except) {
  long long total = 0;
  for (int i = 0; i < kMemoryBudgetSlots; ++i) {
    if (i != except) total += memoryBudgetCounted(page, *helperSlots[i], i);
    total += std::max(0LL, page.reply[i].load(std::memory_order_relaxed));
  }
  return total;
}

// The running helpers' shares together, as the page says now.
inline long long memoryBudgetShares(const MemoryBudgetPage& page) {
  const long long shares = page.share.load(std::memory_order_relaxed) * page.running.load(std::memory_order_relaxed);
  const long long least = page.leastShares.load(std::memory_order_relaxed);
  return shares > least ? shares : least;
}

// The bound on the helpers' total as the page says now, for the helper in
// `slot` (-1: as for any helper but the holder).
inline long long memoryBudgetLimit(const MemoryBudgetPage& page, int slot) {
  const int holder = page.holder.load(std::memory_order_relaxed);
  const long long shares = memoryBudgetShares(page);
  return holder == -1 || holder == slot ? shares + page.allowance.load(std::memory_order_relaxed) : shares;
}

}  // namespace tessaly::decode_helper
