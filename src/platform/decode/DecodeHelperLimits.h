#pragma once
// What one decode or probe in a helper process may cost, and how the helper
// is found. Every picture decode of a file a person brings, and every probe
// of a clip or sound file, runs in a helper (DecodeHelperPool) that the
// system holds to these bounds: a file past them ends its helper and is
// refused with a message naming it and the bound.

#include <QString>

namespace tessaly::decode_helper {

inline constexpr long long kMiB = 1024LL * 1024;
// A 24-megapixel photo decoded at full size (96 MiB of pixels) with its
// decoder's working memory and the scaled copies made of it fits this.
inline constexpr long long kNormalPhotoBytes = 256 * kMiB;
// What a file may need above a normal photo before it is refused.
inline constexpr long long kAllowanceBytes = 256 * kMiB;
// The helper's bound above what it holds idle (its libraries, its heap).
inline constexpr long long kMemoryBytes = kNormalPhotoBytes + kAllowanceBytes;
// What all the helpers of an application hold together is bounded too
// (MemoryBudgetPage.h, HelperMemoryBudget.h): each running helper brings this
// share, what a picture or clip of normal size takes at the sizes the
// application asks for (a 24-megapixel photo's import and slide pictures
// take 40 to 50 MiB), and what a file needs beyond it comes from the one
// allowance above, spent once for all helpers together. The shares count for
// a normal photo at full size at least: together the helpers may hold what
// one helper may (kMemoryBytes), and more only as more than four run.
inline constexpr long long kNormalShareBytes = 64 * kMiB;
// Thread stacks and the allocator's bookkeeping that a decode may add
// beside what it allocates itself.
inline constexpr long long kOverheadBytes = 32 * kMiB;
// The reply file a pool helper answers pictures and edits in
// (decode_protocol::ReplyFile): an answer is a picture the helper held
// within its bound, or a JPEG of one.
inline constexpr long long replyFileBytes(long long memoryBytes) { return memoryBytes + kOverheadBytes; }
// A normal photo takes well under this, even on a loaded machine or in a
// sanitizer build; a file may take 15 s more.
inline constexpr int kNormalPhotoSeconds = 5;
inline constexpr int kSeconds = kNormalPhotoSeconds + 15;

// The processor time a helper may use over its whole life: the hard
// RLIMIT_CPU the application sets on it as it starts (prlimit), which the
// helper cannot raise. A pool helper may serve this many requests at their
// bound; the pool ends one with less than a request's bound left as it comes
// back, and the next request starts a fresh one.
inline constexpr int kPoolHelperLifetimeRequests = 10;
// A stream's helper reads one file for as long as it plays or is exported:
// an hour of processor time (a 1080p H.264 clip takes about a tenth of a
// second of it a second, so some nine hours of clip). A stream that reads
// on past it has its helper replaced (StreamHelperLink.h).
inline constexpr int kStreamHelperLifetimeSeconds = 3600;
// A helper that holds no request uses no processor time but to finish the
// request before (freeing, a clip decoder's threads finishing the pictures
// under way). Past this much since it was last seen idle, the application
// ends it (HelperWatch.h).
inline constexpr int kIdleProcessorGraceMilliseconds = 1000;
// How often the application looks at its idle helpers' processor time,
// memory and reply files.
inline constexpr int kHelperWatchPeriodMilliseconds = 250;

// Exit codes by which a helper says why it ended.
inline constexpr int kExitOutOfMemory = 71;
inline constexpr int kExitBadArguments = 72;
// In the sanitizer builds: the sanitizer ended the helper after writing a
// report (its allocation limits, or an error it found).
inline constexpr int kExitSanitizerReport = 73;
// The system filter the helper runs under could not be installed.
inline constexpr int kExitNoFilter = 74;
// An allocation would have taken all helpers together past their shared
// budget, though it would have fitted had the other helpers held nothing (or
// another helper had the allowance): the file may be read once they are done.
inline constexpr int kExitOverSharedBudget = 75;
// Where a helper finds the shared budget's page, when its command line names
// its slot; the slots' memory files follow it (MemoryBudgetPage.h).
inline constexpr int kBudgetDescriptor = 4;

// The helper's file name, and where it is looked for: beside the running
// program, else where this build tree put it (tests and benchmarks run from
// the build tree).
inline constexpr const char* kExecutableName = "tessaly-decode-helper";
QString defaultExecutablePath();

// The sanitizers reserve terabytes of address space: in their builds their
// own limits stand in for the address-space limit (one allocation at most
// the bound; resident memory at most the bound above this, taken as what the
// instrumented helper holds idle).
inline constexpr long long kSanitizedIdleBytes = 320 * kMiB;
// gcc says so by __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang only by
// __has_feature; the macro serves code that must not even be compiled there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALY_DECODE_HELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSALY_DECODE_HELPER_SANITIZED 1
#endif
#endif
#ifndef TESSALY_DECODE_HELPER_SANITIZED
#define TESSALY_DECODE_HELPER_SANITIZED 0
#endif
inline constexpr bool kSanitizedBuild = TESSALY_DECODE_HELPER_SANITIZED;

// What a helper that holds no request may hold beyond its share of the
// shared budget (HelperMemoryBudget::restingBound), as the application
// measures it from outside (DecodeHelperProcess::watchStep): thread
// stacks, the allocator's bookkeeping and what it keeps of freed memory
// once trimmed. In the sanitizer builds the address sanitizer keeps more:
// the freed blocks in its quarantine while a stream's helper waits between
// its requests (the quarantine bounded to half of this for the helpers),
// the shadow of what the helper held, and what its caches keep once purged.
inline constexpr long long kRestingSlackBytes = kSanitizedBuild ? 128 * kMiB : kOverheadBytes;

}  // namespace tessaly::decode_helper
