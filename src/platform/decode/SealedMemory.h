#pragma once
// Memory files (memfd) that hand a block of bytes from a decode helper to
// the application. The helper seals each file against shrinking and growing
// (and against further seals) before it answers; the application takes only
// a file so sealed whose size is exactly the size it expects. A mapping of
// such a file can neither lose its pages under the reader (a shrunk file
// would end it with SIGBUS) nor hold more than was asked for.

#include <cstddef>

namespace tessaly::sealed_memory {

// A memory file holding `rows` rows of `rowBytes` bytes each, read from
// `data` every `stride` bytes, then sealed. The descriptor (close-on-exec),
// or -1 when it could not be made.
int create(const char* name, const void* data, size_t rowBytes, size_t stride, size_t rows);

// A memory file of `size` zero bytes, sealed: a block both sides map (the
// clip streams' picture slots). The descriptor (close-on-exec), or -1.
int createBlank(const char* name, size_t size);

// True when fd is a memory file sealed against shrinking and growing that
// holds exactly `size` bytes.
bool holdsExactly(int fd, size_t size);

}  // namespace tessaly::sealed_memory
