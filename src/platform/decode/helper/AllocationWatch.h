#pragma once
// What the helper's allocations hold, whichever library asked: the C
// allocation functions are wrapped around the C library's own allocator
// (sanitizer builds keep their own allocator and are watched through its
// allocation hooks instead).
//
// Two things come of it: whether an allocation was refused (the helper's own
// address-space bound was reached), and, once the helper is attached to the
// application's shared budget (MemoryBudgetPage.h), the helper's part of
// what all helpers hold together. An allocation that would take that total
// past its bound ends the helper at once: with kExitOverSharedBudget when
// other helpers held part of the allowance (the file may fit once they are
// done), else with kExitOutOfMemory.

namespace tessaly::decode_helper {

bool allocationRefused();

// Maps the budget's memory file (descriptor `fd`, closed here) for `slot`.
// False when the file is not a budget page.
bool attachSharedBudget(int fd, int slot);
// Counts this helper's allocations into the attached budget from now on:
// called once the helper is set up, so that what it holds idle is not
// counted and its start is never refused.
void startCountingIntoSharedBudget();

}  // namespace tessaly::decode_helper
