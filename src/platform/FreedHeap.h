#pragma once
// Gives the memory the program has freed back to the system.
//
// The C library keeps freed memory for later allocations, in pools
// (arenas) its threads share, up to eight a processor: a run whose threads
// free hundreds of MiB of frames, pictures and encoder buffers leaves it
// all resident, scattered between live blocks the pools' own trimming never
// reaches. This hands every whole free page of every pool back. It walks
// the pools under each one's lock (measured 0.2-50 ms, longer the more is
// free; allocations on the pool being walked wait meanwhile): call it on a
// run's own thread, never on the window's.
//
// Threads: any.

namespace tessaly {

void returnFreedHeapToSystem();

}  // namespace tessaly
