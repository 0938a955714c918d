#include "platform/decode/HelperMemoryBudget.h"

#include "platform/decode/MemoryBudgetPage.h"

#include <QByteArray>

#include <algorithm>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace tessaly {

using decode_helper::kMemoryBudgetSlotFileBytes;
using decode_helper::kMemoryBudgetSlots;
using decode_helper::MemoryBudgetPage;
using decode_helper::MemoryBudgetSlot;

namespace {

// Above every descriptor a helper is started with (its socket, the page and
// the slots), so that none of the moves that hand them over overwrites
// another's source.
constexpr int kLowestDescriptor = decode_helper::kFirstSlotDescriptor + kMemoryBudgetSlots + 1;

int above(int fd) {
  if (fd < 0) return -1;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kLowestDescriptor);
  ::close(fd);
  return moved;
}

// A sealed memory file of `bytes`, mapped writable here: its descriptor
// (writable) and *mapped; -1 when it cannot be made.
int makeSealed(const char* name, std::size_t bytes, void** mapped) {
  const int fd = above(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd < 0) return -1;
  *mapped = MAP_FAILED;
  if (::ftruncate(fd, off_t(bytes)) == 0 && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
    *mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (*mapped == MAP_FAILED) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The same file opened again for reading only: what it maps cannot be
// written through, nor made writable.
int readOnly(int fd) {
  const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
  return above(::open(path.constData(), O_RDONLY | O_CLOEXEC));
}

}  // namespace

std::shared_ptr<HelperMemoryBudget> HelperMemoryBudget::create(long long share, long long leastShares,
                                                               long long allowance) {
  std::shared_ptr<HelperMemoryBudget> budget(new HelperMemoryBudget(share, allowance));
  void* mapped = nullptr;
  const int pageFd = makeSealed("tessaly-memory-budget", sizeof(MemoryBudgetPage), &mapped);
  if (pageFd < 0) return nullptr;
  // The file starts zeroed; the page's counts are constructed in place.
  budget->page_ = new (mapped) MemoryBudgetPage{};
  budget->pageFd_ = readOnly(pageFd);
  ::close(pageFd);
  if (budget->pageFd_ < 0) return nullptr;
  for (int slot = 0; slot < kMemoryBudgetSlots; ++slot) {
    const int fd = makeSealed("tessaly-memory-budget-slot", kMemoryBudgetSlotFileBytes, &mapped);
    if (fd < 0) return nullptr;
    budget->slotFds_.push_back(fd);
    budget->slots_.push_back(new (mapped) MemoryBudgetSlot{});
    budget->slotReadFds_.push_back(readOnly(fd));
    if (budget->slotReadFds_.back() < 0) return nullptr;
  }
  MemoryBudgetPage& page = *budget->page_;
  page.share.store(share);
  page.leastShares.store(leastShares);
  page.allowance.store(allowance);
  page.holder.store(-1);
  return budget;
}

HelperMemoryBudget::HelperMemoryBudget(long long share, long long allowance)
    : share_(share), allowance_(allowance), slotTaken_(kMemoryBudgetSlots, false) {}

HelperMemoryBudget::~HelperMemoryBudget() {
  if (page_) ::munmap(page_, sizeof(MemoryBudgetPage));
  for (MemoryBudgetSlot* slot : slots_) ::munmap(slot, kMemoryBudgetSlotFileBytes);
  for (const std::vector<int>* fds : {&slotFds_, &slotReadFds_})
    for (const int fd : *fds)
      if (fd >= 0) ::close(fd);
  if (pageFd_ >= 0) ::close(pageFd_);
}

int HelperMemoryBudget::slotDescriptor(int slot, int owner) const {
  return slot == owner ? slotFds_[size_t(slot)] : slotReadFds_[size_t(slot)];
}

int HelperMemoryBudget::admit(long long helperBytes) {
  std::lock_guard<std::mutex> lock(lock_);
  for (int slot = 0; slot < kMemoryBudgetSlots; ++slot) {
    if (slotTaken_[size_t(slot)]) continue;
    slotTaken_[size_t(slot)] = true;
    slots_[size_t(slot)]->reserved.store(0);
    slots_[size_t(slot)]->peak.store(0);
    // All a helper's allocations live within its address-space bound above
    // what it holds idle (the bound and the threads' overhead), reserved in
    // whole steps.
    page_->slotBound[slot].store(helperBytes + decode_helper::kOverheadBytes + decode_helper::kMemoryBudgetStep);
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
    MemoryBudgetSlot& ended = *slots_[size_t(slot)];
    const long long peak = std::clamp(ended.peak.load(), 0LL, kMemoryBudgetSlots * page_->slotBound[slot].load());
    if (peak > peakOfReaped_.load()) peakOfReaped_.store(peak);
    ended.reserved.store(0);
    ended.peak.store(0);
    page_->reply[slot].store(0);
    page_->running.fetch_sub(1);
    if (retrySlot_ == slot) retrySlot_ = -1;
    updateHolderLocked();
    slotTaken_[size_t(slot)] = false;
  }
  changed_.notify_all();
}

long long HelperMemoryBudget::totalBytes() const { return decode_helper::memoryBudgetTotal(*page_, slots_.data(), -1); }

void HelperMemoryBudget::noteReplyPages(int slot, long long bytes) {
  if (slot < 0 || slot >= kMemoryBudgetSlots) return;
  const long long before = page_->reply[slot].exchange(std::max(0LL, bytes));
  if (bytes > before) {
    // The most the total came to, as this side sees it.
    const long long total = totalBytes();
    for (long long peak = peakOfReaped_.load(); total > peak && !peakOfReaped_.compare_exchange_weak(peak, total);) {
    }
  } else if (bytes < before) {
    noteChange();
  }
}

void HelperMemoryBudget::noteChange() {
  { std::lock_guard<std::mutex> lock(lock_); }
  changed_.notify_all();
}

bool HelperMemoryBudget::allowanceFreeLocked() const {
  return !retrying_ && totalBytes() <= decode_helper::memoryBudgetShares(*page_);
}

void HelperMemoryBudget::updateHolderLocked() {
  page_->holder.store(retrying_ ? (retrySlot_ >= 0 ? retrySlot_ : -2) : waiting_ > 0 ? -2 : -1);
}

bool HelperMemoryBudget::takeAllowance(std::chrono::milliseconds hangGuard, std::stop_token stop) {
  std::unique_lock<std::mutex> lock(lock_);
  // With no time to wait (the window's thread) it is taken only when free
  // now, and nobody is told of a retry waiting: the others go on as they were.
  if (hangGuard.count() <= 0) {
    if (stop.stop_requested() || !allowanceFreeLocked()) return false;
    retrying_ = true;
    updateHolderLocked();
    return true;
  }
  ++waiting_;
  updateHolderLocked();
  changed_.notify_all();
  // The guard counts from the last progress: a retry ahead of this one done,
  // or the helpers' total fallen (those holding the allowance finishing).
  bool free = false;
  for (bool progress = true; !free && progress && !stop.stop_requested();) {
    const long long done = retriesDone_, before = totalBytes();
    const auto moved = [&] { return retriesDone_ != done || totalBytes() < before; };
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

long long HelperMemoryBudget::restingBound(int slot) const {
  if (slot < 0 || slot >= kMemoryBudgetSlots) return share_;
  const MemoryBudgetPage& page = *page_;
  // Reservations are made in whole steps, and the shares move as helpers
  // start and are reaped: a step for each running helper is no lie.
  const long long steps = decode_helper::kMemoryBudgetStep * std::max(1, page.running.load());
  const bool believed = totalBytes() <= decode_helper::memoryBudgetShares(page) + allowance_ + steps;
  const long long counted = decode_helper::memoryBudgetCounted(page, *slots_[size_t(slot)], slot);
  return believed ? counted : share_;
}

long long HelperMemoryBudget::heldBytes() const { return totalBytes(); }

long long HelperMemoryBudget::peakBytes() const {
  long long peak = peakOfReaped_.load();
  for (int slot = 0; slot < kMemoryBudgetSlots; ++slot)
    peak = std::max(peak, std::clamp(slots_[size_t(slot)]->peak.load(), 0LL,
                                     kMemoryBudgetSlots * page_->slotBound[slot].load()));
  return peak;
}

bool HelperMemoryBudget::waitUntilRetriesWaiting(int count, std::chrono::milliseconds hangGuard) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, hangGuard, [&] { return waiting_ >= count; });
}

}  // namespace tessaly
