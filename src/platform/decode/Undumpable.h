#pragma once
// Keeping this process's memory and environment from other processes of its
// user: a decode helper taken over by a crafted file, on a system where no
// Landlock domain keeps the helper in (helper/HelperSandbox.h).
//
// The kernel lets a process of the same user read another's memory
// (/proc/<pid>/mem), environment (/proc/<pid>/environ) and whatever else
// reading as a tracer allows only while that one is dumpable. An undumpable
// process leaves no core dump either, so before this process becomes
// undumpable it takes the signals whose default action writes one (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP, SIGQUIT, SIGXCPU,
// SIGXFSZ): a handler makes the process dumpable again and calls the handler
// that was installed before it (a sanitizer's, say). When that one returns
// (it mended a fault, or takes the signal), the process is made undumpable
// again and goes on. Where there was none (the default action), the handler
// restores the default action and raises the signal again, so the kernel
// writes the crash's core dump as it would have. A signal the process
// ignores stays ignored. The handler runs on a thread's alternate signal
// stack where it has one (the sanitizers give each thread one); a thread
// without one that overflows its stack dies undumpable, with no core.
// abort() after an earlier SIGABRT handler returned raises the signal again
// with the default action, without this handler: that abort leaves no core.

namespace tessaly {

// Makes this process undumpable for as long as it runs, the fatal signals
// taken first as above. Any thread; the first call does it, later ones
// return what it did. False when the kernel refused: the process stays
// dumpable, and the first call said so on standard error.
bool makeUndumpableKeepingCrashReports();

}  // namespace tessaly
