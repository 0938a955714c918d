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
// it would have fitted had the other helpers held nothing, or another helper
// had the allowance (the file may fit once they are done), else with
// kExitOutOfMemory.

namespace tessaly::decode_helper {

bool allocationRefused();

// Maps the budget's page (kBudgetDescriptor) and slots (from
// kFirstSlotDescriptor on), this helper's own, `slot`, writable and the rest
// read-only, and closes their descriptors. False when they are not a budget's.
bool attachSharedBudget(int slot);
// Counts this helper's allocations into the attached budget from now on:
// called once the helper is set up, so that what it holds idle is not
// counted and its start is never refused.
void startCountingIntoSharedBudget();

#ifdef TESSALY_DECODE_HELPER_TEST_FAULTS
// For the tests' spoil faults (TestFaults.h): writes into the budget what a
// helper taken over would, to make the others refuse everything (`deny`) or
// take all they like: a nonsense count in its own slot, and the same into the
// others' slots and the page should they turn out writable (they are mapped
// read-only). Built into the tests' helper alone.
void spoilSharedBudget(bool deny);
#endif

}  // namespace tessaly::decode_helper
