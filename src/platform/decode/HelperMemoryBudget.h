#pragma once
// The application's side of the memory budget all its decode helpers share
// (MemoryBudgetPage.h): small memory files, sealed against shrinking and
// growing, holding the page of counts this side keeps and one slot per
// helper, handed to every helper started with it. The helpers count their
// allocations into their slots and end themselves past the budget; this
// side counts helpers in and out and empties the slot of a reaped helper.
// A helper is handed the page and the others' slots read-only, its own slot
// writable: one taken over can spoil no count but its own, and that one
// counts for no more than the helper's own bound and no less than nothing.
//
// A file refused while other helpers held memory it would have fitted in
// (kExitOverSharedBudget) is read once more when it can have the allowance
// alone: takeAllowance() waits until no other such retry runs and the
// running helpers hold no more than their shares (none of the allowance), then holdAllowance() gives
// the allowance to the retry's helper alone until giveBackAllowance(). While
// a retry waits no helper may take more of the allowance, so the helpers that
// hold it finish and it comes free. The wait ends at once when the caller's
// stop token is stopped (the pool closing).
//
// Threads: every member may be called from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace tessaly {

namespace decode_helper {
struct MemoryBudgetPage;
struct MemoryBudgetSlot;
}

class HelperMemoryBudget {
 public:
  // nullptr when the memory files cannot be made (each helper is then
  // bounded alone).
  static std::shared_ptr<HelperMemoryBudget> create(long long share, long long leastShares, long long allowance);
  ~HelperMemoryBudget();
  HelperMemoryBudget(const HelperMemoryBudget&) = delete;
  HelperMemoryBudget& operator=(const HelperMemoryBudget&) = delete;

  // The page's memory file, read-only, handed to each helper (close-on-exec
  // here).
  int pageDescriptor() const { return pageFd_; }
  // Slot `slot`'s memory file as handed to the helper in slot `owner`:
  // writable to it alone, read-only to the others (close-on-exec here).
  int slotDescriptor(int slot, int owner) const;
  long long share() const { return share_; }
  long long allowance() const { return allowance_; }

  // Counts a helper bounded to `helperBytes` above its idle size in before it
  // is started: its slot, or -1 when every slot is taken. The slot counts for
  // no more than such a helper can hold.
  int admit(long long helperBytes);
  // Once the helper in `slot` has been reaped: empties its slot.
  void release(int slot);
  // A request ended (what the helpers hold may have dropped).
  void noteChange();
  // What the reply file of the helper in `slot` holds now, as measured by
  // the application; counted in the total beside the helpers' own counts.
  void noteReplyPages(int slot, long long bytes);

  // The helper in `slot`'s share of the budget while it holds no request:
  // what the application lets it hold then, above its size when it was
  // ready and beside the memory files counted elsewhere, as it measures it
  // from outside (HelperWatch.h), with kRestingSlackBytes beside. That is
  // what its own slot counts (the part of the budget its allocation watch
  // took, which the others kept clear of) while every slot's count together
  // keeps within the budget. A count that takes the total past it was
  // written by a helper taken over (no reservation passes it): then no
  // count is believed, and each helper's share is the per-helper share.
  long long restingBound(int slot) const;

  // Waits until the allowance can be had alone (see above) and takes it for
  // a retry; false when the wait made no progress for `hangGuard` (no retry
  // done, the helpers' total not fallen), or once `stop` is stopped. With a
  // zero guard it never waits and is not counted as a retry waiting: taken
  // only when it is free now.
  bool takeAllowance(std::chrono::milliseconds hangGuard, std::stop_token stop = {});
  // Gives the taken allowance to the helper in `slot` alone.
  void holdAllowance(int slot);
  void giveBackAllowance();

  // What the helpers hold together now, and the most they have held.
  long long heldBytes() const;
  long long peakBytes() const;
  // Retries waiting in takeAllowance(); waits until there are at least
  // `count` (for tests; false past `hangGuard`).
  bool waitUntilRetriesWaiting(int count, std::chrono::milliseconds hangGuard);

 private:
  HelperMemoryBudget(long long share, long long allowance);
  // What the slots count for together now.
  long long totalBytes() const;
  // Whether no retry runs and the running helpers hold none of the allowance.
  bool allowanceFreeLocked() const;
  // Sets the page's holder from the retries: the one reading, else none while
  // any waits, else any helper.
  void updateHolderLocked();

  int pageFd_ = -1;  // read-only
  decode_helper::MemoryBudgetPage* page_ = nullptr;
  std::vector<int> slotFds_, slotReadFds_;  // writable, read-only
  std::vector<decode_helper::MemoryBudgetSlot*> slots_;
  const long long share_, allowance_;
  // The most the slots of reaped helpers saw, and the most this side saw as
  // it counted reply files.
  std::atomic<long long> peakOfReaped_{0};
  std::mutex lock_;
  std::condition_variable_any changed_;
  std::vector<bool> slotTaken_;
  bool retrying_ = false;  // a retry has taken the allowance
  int retrySlot_ = -1;     // the helper it was given to
  int waiting_ = 0;
  long long retriesDone_ = 0;
};

}  // namespace tessaly
