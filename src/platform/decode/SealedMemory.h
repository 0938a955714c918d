#pragma once
// Memory files (memfd) shared with a decode helper: made by the application
// and sealed against shrinking and growing (and against further seals)
// before the helper sees them, so the helper can fill at most their size and
// a mapping of one can never lose its pages (a shrunk file would end the
// reader with SIGBUS). Where the kernel can (Linux 6.3 on), each is made
// never to be run as a program either (MFD_NOEXEC_SEAL: no execute bits, and
// F_SEAL_EXEC keeps them off); the helper's filter refuses mapping any file
// executable, these included. The helper may write into such a file at any time:
// what the application takes out of it is copied first (readAt, copyOut) and
// checked on the copy.

#include <cstddef>

namespace tessaly::sealed_memory {

// A memory file of `size` zero bytes, sealed: a block the application hands
// a helper to answer in (a pool helper's reply file, a clip stream's
// picture slots). The descriptor (close-on-exec), or -1.
int createBlank(const char* name, size_t size);

// Copies `size` bytes from the start of the file into `to`; false when the
// file holds fewer.
bool readAt(int fd, void* to, size_t size);

// A memory file of this process's own holding a copy of the first `size`
// bytes of fd, sealed against every change (writing included): nobody can
// change the copy once made. The descriptor (close-on-exec), or -1 with
// errno set.
int copyOut(int fd, size_t size);

// Gives the file's pages back to the system (its size stays): what a helper
// wrote into it is no longer held once taken. False when the system refused.
bool release(int fd, size_t size);

}  // namespace tessaly::sealed_memory
