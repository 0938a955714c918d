#pragma once
// The faults the tests strike the decode helper with, to see the application
// hold against a helper that crashes, spins, stalls, takes too much memory,
// tries what its confinement refuses or lies (LyingAnswers.h). They are built
// into the tests' own helper alone, `tessaly-decode-helper-faults`, compiled
// from the same files with TESSALY_DECODE_HELPER_TEST_FAULTS defined, and
// chosen there by its environment:
//
// TESSALY_DECODE_HELPER_FAULT="crash:NAME", "hang:NAME", "hog:NAME" or
// "memory-error:NAME" makes it crash, spin, take twice its memory bound, or
// read a freed heap block and then crash (a reader's memory error, which the
// sanitizer builds report) on a request whose file name contains NAME;
// "stall:NAME" makes it wait until the named pipe at the file's path with
// ".gate" appended has been opened and closed by a writer, and "hold:NAME"
// takes half its memory bound and holds it until then; "escape:NAME" makes it
// try what its confinement refuses and answer with what happened
// (tryForbiddenActs); "spoil-deny:NAME" and "spoil-grant:NAME" write nonsense
// into the shared budget as a helper taken over would (spoilSharedBudget) and
// then wait on the gate as "stall" does; "oversize:NAME" answers the picture
// at its full size whatever size was asked for. "spin-after:NAME" and
// "refill:NAME" answer honestly, then spin with every limit it can raise
// raised, or fill the reply file again each time its pages are given back;
// "rawheap:NAME" takes three quarters of its memory bound in pages of its
// own, past its allocation watch, while it serves the request (a stream's
// open), answers honestly and holds them as it serves on.
// On a clip or sound stream, "stream-crash:NAME", "stream-hang:NAME",
// "stream-stall:NAME" or "stream-oversize:NAME" crash, spin, wait on the gate
// (none there: no wait), or answer a picture larger than the slot (a block of
// more frames than asked) at the third picture (block of samples) asked of a
// file whose name contains NAME since it was opened; "stream-busy:NAME"
// spends processor time on every picture (paceStreamPicture). "lie-WHAT:NAME" gives
// the lying answers of LyingAnswers.h.
// TESSALY_DECODE_HELPER_NO_LANDLOCK leaves the Landlock domain out, as a
// kernel without Landlock would.
//
// In the shipped helper every function below is an inline one that does
// nothing: no fault is built into it, and its environment changes nothing of
// what it does or of what binds it.

#include <QByteArray>
#include <QString>

namespace tessaly::decode_helper {

#ifdef TESSALY_DECODE_HELPER_TEST_FAULTS

// Strikes the fault asked for a one-shot request about the file `name`, if
// any; the helper's memory bound is `memoryBytes`. Returns the fault that
// applies to the request (the caller acts on "oversize"), empty when none
// does. A fault that strikes after the answer is armed here.
QByteArray injectFault(const QString& name, long long memoryBytes);

// Once a request has been answered: a fault armed for after the answer
// ("spin-after", "refill"; `replyFile` the reply file the answer went in, or
// -1) strikes now and never returns.
// Returns at once when none is armed.
void strikeAfterAnswer(int replyFile);

// The stream fault asked for the file `path` ("crash", "hang", "stall",
// "oversize"), empty for none; strikeStream() strikes it.
QByteArray streamFault(const QString& path);
void strikeStream(const QByteArray& fault, const QString& path);
// On every picture of a clip stream: "busy" spends 100 ms of processor
// time, so a test sees a stream outlive the processor lifetime
// of several helpers without a long clip.
void paceStreamPicture(const QByteArray& fault);

// Whether a fault makes the helper open a named pipe beside the file it
// reads (a gate): it then keeps reading by name beneath the temporary
// folder the tests' files are in (and, without Landlock, is left without
// the filter that refuses opening by name).
bool faultOpensGates();

// Whether TESSALY_DECODE_HELPER_NO_LANDLOCK leaves the Landlock domain out.
bool landlockLeftOut();

// With "escape:NAME" and `path` containing NAME: tries each act the
// confinement refuses (a network socket, a local socket, reading by name
// `path` itself, "secret.txt" beside it, their folder's list or any of the
// person's terminals (/dev/pts/N), writing a file beside `path`, starting a
// program that would write one, starting a process, signalling the
// application and the first process, reading the application's environment
// and memory, reading the processor-time limit of the application and of the
// first process, setting the application's priority, processors, scheduling
// and input and output priority, advising on another process's memory,
// comparing processes' resources, leaving or joining namespaces, mounting,
// changing its execution domain, opening a file by its handle, making itself
// dumpable and letting any process trace it, calls the filter never names
// (process accounting, a performance counter, a page-fault handler), changing
// `path`'s mode, owner, times and extended attributes, reading the settings
// of and typing into the terminal on standard error, making memory of its own
// outside its limits (a memory file, a secret one, System V shared memory,
// message queues and semaphores, a POSIX message queue, a file or a nameless
// O_TMPFILE in /dev/shm, a kernel key), growing or shrinking `replyFile` (the
// reply file handed with the request; `file` is the file handed, whose mode
// it tries to change), running code: mapping `replyFile` executable after
// writing an instruction into it, mapping `file` executable, and making
// memory of its own executable (by mprotect and by a protection key), opening
// more descriptors than the bound) and three it allows (starting a thread,
// signalling itself, reading its own processor-time limit), says whether it
// leads a session of its own, and lists the descriptors open beyond the
// standard ones, the socket, the reply file and the sanitizer report; returns
// what it found, one line an act: "network socket: refused (...)". Empty when
// the fault does not apply.
QString tryForbiddenActs(const QString& path, int socket, int replyFile, int file);

#else

inline QByteArray injectFault(const QString&, long long) { return {}; }
inline void strikeAfterAnswer(int) {}
inline QByteArray streamFault(const QString&) { return {}; }
inline void strikeStream(const QByteArray&, const QString&) {}
inline void paceStreamPicture(const QByteArray&) {}
inline bool faultOpensGates() { return false; }
inline bool landlockLeftOut() { return false; }
inline QString tryForbiddenActs(const QString&, int, int, int) { return {}; }

#endif

}  // namespace tessaly::decode_helper
