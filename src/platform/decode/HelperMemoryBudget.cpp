#include "platform/decode/HelperMemoryBudget.h"

#include "platform/decode/MemoryBudgetPage.h"

#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace tessaly {

using decode_helper::kMemoryBudgetSlots;
using decode_helper::MemoryBudgetPage;

std::shared_ptr<HelperMemoryBudget> HelperMemoryBudget::create(long long share, long long leastShares,
                                                               long long allowance) {
  const int made = ::memfd_create("tessaly-memory-budget", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (made < 0) return nullptr;
  // Above the descriptors a helper is started with (its socket and this).
  const int fd = ::fcntl(made, F_DUPFD_CLOEXEC, 10);
  ::close(made);
  if (fd < 0) return nullptr;
  void* mapped = MAP_FAILED;
  if (::ftruncate(fd, sizeof(MemoryBudgetPage)) == 0 &&
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
    mapped = ::mmap(nullptr, sizeof(MemoryBudgetPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  // The file starts zeroed; the page's counts are constructed in place.
  auto* page = new (mapped) MemoryBudgetPage{};
  page->share.store(share);
  page->leastShares.store(leastShares);
  page->allowance.store(allowance);
  page->holder.store(-1);
  return std::shared_ptr<HelperMemoryBudget>(new HelperMemoryBudget(fd, page, share, allowance));
}

HelperMemoryBudget::HelperMemoryBudget(int fd, MemoryBudgetPage* page, long long share, long long allowance)
    : fd_(fd), page_(page), share_(share), allowance_(allowance), slotTaken_(kMemoryBudgetSlots, false) {}

HelperMemoryBudget::~HelperMemoryBudget() {
  ::munmap(page_, sizeof(MemoryBudgetPage));
  ::close(fd_);
}

int HelperMemoryBudget::admit() {
  std::lock_guard<std::mutex> lock(lock_);
  for (int slot = 0; slot < kMemoryBudgetSlots; ++slot) {
    if (slotTaken_[size_t(slot)]) continue;
    slotTaken_[size_t(slot)] = true;
    page_->slotBytes[slot].store(0);
    page_->running.fetch_add(1);
    return slot;
  }
  return -1;
}

void HelperMemoryBudget::release(int slot) {
  if (slot < 0 || slot >= kMemoryBudgetSlots) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The helper has ended: its slot changes no more.
    page_->total.fetch_sub(page_->slotBytes[slot].exchange(0));
    page_->running.fetch_sub(1);
    if (retrySlot_ == slot) retrySlot_ = -1;
    updateHolderLocked();
    slotTaken_[size_t(slot)] = false;
  }
  changed_.notify_all();
}

void HelperMemoryBudget::noteChange() {
  { std::lock_guard<std::mutex> lock(lock_); }
  changed_.notify_all();
}

bool HelperMemoryBudget::allowanceFreeLocked() const {
  return !retrying_ && page_->total.load() <= decode_helper::memoryBudgetShares(*page_);
}

void HelperMemoryBudget::updateHolderLocked() {
  page_->holder.store(retrying_ ? (retrySlot_ >= 0 ? retrySlot_ : -2) : waiting_ > 0 ? -2 : -1);
}

bool HelperMemoryBudget::takeAllowance(std::chrono::milliseconds hangGuard, std::stop_token stop) {
  std::unique_lock<std::mutex> lock(lock_);
  ++waiting_;
  updateHolderLocked();
  changed_.notify_all();
  // The guard counts from the last progress: a retry ahead of this one done,
  // or the helpers' total fallen (those holding the allowance finishing).
  bool free = false;
  for (bool progress = true; !free && progress && !stop.stop_requested();) {
    const long long done = retriesDone_, before = page_->total.load();
    const auto moved = [&] { return retriesDone_ != done || page_->total.load() < before; };
    free = changed_.wait_for(lock, stop, hangGuard, [&] { return allowanceFreeLocked() || moved(); }) &&
           allowanceFreeLocked();
    progress = moved();
  }
  free = free && !stop.stop_requested();
  --waiting_;
  if (free) retrying_ = true;
  updateHolderLocked();
  return free;
}

void HelperMemoryBudget::holdAllowance(int slot) {
  std::lock_guard<std::mutex> lock(lock_);
  retrySlot_ = slot;
  updateHolderLocked();
}

void HelperMemoryBudget::giveBackAllowance() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    retrying_ = false;
    retrySlot_ = -1;
    ++retriesDone_;
    updateHolderLocked();
  }
  changed_.notify_all();
}

long long HelperMemoryBudget::heldBytes() const { return page_->total.load(); }

long long HelperMemoryBudget::peakBytes() const { return page_->peak.load(); }

bool HelperMemoryBudget::waitUntilRetriesWaiting(int count, std::chrono::milliseconds hangGuard) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, hangGuard, [&] { return waiting_ >= count; });
}

}  // namespace tessaly
