#pragma once
// The limits every HTTP road of the application keeps (the transfer layer,
// the request library, the GData fetchers), named once. They are far beyond
// anything a real server or a real connection needs, and exist so that a
// hostile or broken peer cannot take unbounded memory or time.

#include <QtGlobal>

namespace tessaly {

// The largest answer body any layer keeps in memory: raw, and again after
// inflating a compressed one. Larger answers belong in a download file.
inline constexpr qint64 kHttpMaxBodyInMemory = 256LL * 1024 * 1024;

// The largest body a download file may hold once inflated: a small
// compressed answer must not fill the disk. A file holds what memory cannot,
// so the bound is far higher than the one above.
inline constexpr qint64 kHttpMaxInflatedDownload = 4LL * 1024 * 1024 * 1024;

// Progress worth the name: besides a quiet wait of up to its idle time-out
// T, a transfer must move bytes at this speed for T/2 within every 1.5 T; a
// trickle has stalled as surely as a transfer where nothing moves (see
// HttpProgressWatch). Real connections, even poor mobile ones, are many
// times faster.
inline constexpr qint64 kHttpMinimumBytesPerSecond = 2048;

}  // namespace tessaly
