#pragma once
// Gives the memory the program has freed back to the system.
//
// The C library keeps freed memory for later allocations, in one pool
// (arena) for each of up to eight threads a processor: a run whose threads
// free hundreds of MiB of frames, pictures and encoder buffers leaves it
// all resident, scattered between live blocks the pools' own trimming never
// reaches. This hands every whole free page of every pool back. It walks
// the pools under each one's lock (a few milliseconds; allocations on the
// pool being walked wait meanwhile): call it at the end of a run, on one of
// its own threads, never on the window's.
//
// Threads: any.

namespace tessaly {

void returnFreedHeapToSystem();

}  // namespace tessaly
