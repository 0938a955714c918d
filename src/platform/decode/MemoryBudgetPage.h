#pragma once
// The one memory budget every decode helper of an application shares: a page
// of a memory file the application makes (HelperMemoryBudget) and hands to
// each helper it starts, which counts what its allocations hold into it
// (helper/AllocationWatch.cpp).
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
// Who writes what: the application sets share, least shares and allowance once, keeps
// `running` (a helper is counted from before it starts until it is reaped)
// and `holder`, and, once a helper is reaped, takes back what its slot still
// holds. A helper adds to and takes from `total` and its own slot only, in
// steps of kMemoryBudgetStep, never past the bound.

#include <atomic>
#include <cstddef>

namespace tessaly::decode_helper {

inline constexpr int kMemoryBudgetSlots = 64;
// Helpers reserve from the shared total in steps of this, so that most
// allocations touch only the helper's own count.
inline constexpr long long kMemoryBudgetStep = 2LL * 1024 * 1024;

struct MemoryBudgetPage {
  std::atomic<long long> share;        // per running helper
  std::atomic<long long> leastShares;  // what the shares count for at least
  std::atomic<long long> allowance;  // once, for all helpers
  std::atomic<int> running;          // helpers counted in
  std::atomic<int> holder;           // the slot that alone may spend the allowance, -1 any, -2 none
  std::atomic<long long> total;      // what the helpers reserved together
  std::atomic<long long> peak;       // the most `total` has been
  std::atomic<long long> slotBytes[kMemoryBudgetSlots];  // what each helper reserved
};

static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the budget is shared between processes: its counts must be lock-free");
static_assert(sizeof(MemoryBudgetPage) <= 4096);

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
