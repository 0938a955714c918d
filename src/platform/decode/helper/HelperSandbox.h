#pragma once
// What the decode helper can reach: nothing but what it is handed. It runs
// in a session of its own (started so by the application); at start it
// closes every descriptor it inherited but its socket and standard error,
// gives up every capability but reading (run as root), and bounds the size
// of what it writes and the number of its descriptors; then a system filter
// allows it the calls its readers make and nothing else (AllowedCalls.h):
// reading files, its own memory, threads, signals to itself, its own limits.
// So it has no network or local sockets, opens no file of the person's at
// all (it reads the one it is handed; Landlock grants reading in the
// system's folders alone, and without Landlock nothing may be opened by
// name), opens no file for writing (nor creates, removes, renames, links or
// truncates one by name, nor a nameless O_TMPFILE), changes no file's mode,
// owner, times or attributes, makes no terminal request, starts no program
// or process (threads only), acts on no other process by any call (signals,
// limits, priorities, scheduling, its memory), enters no namespace and
// mounts nothing, and makes no memory that no limit of its own counts or
// that outlives it (memory files, System V and POSIX shared memory, message
// queues and semaphores, kernel keys); in two layers: a seccomp filter
// (always; the helper does not run without it) and a Landlock domain where
// the kernel has Landlock. Its answers go in memory the application made
// (the reply file, a stream's ring), sealed at its size.

#include <QString>

#include <sys/resource.h>

namespace tessaly::decode_helper {

// Closes every descriptor but standard error and `socket`; standard input
// and output are put on /dev/null, so no file the helper opens later lands
// on them. Call first thing in main.
void closeInheritedDescriptors(int socket);

// In the sanitizer builds: opens the file the sanitizers write their report
// to (their `log_path` option with the process id appended, as they name it)
// and hands it to every sanitizer runtime loaded, since they open it only
// when they report, by then past the filter. Does nothing in other builds.
void openSanitizerReport();

// Whether restrictSystemAccess() put the helper in a Landlock domain. The
// helper tells the application, which keeps its own memory from a helper no
// domain binds (platform/decode/Undumpable.h). For tests,
// TESSALY_DECODE_HELPER_NO_LANDLOCK in the environment leaves the domain out.
bool boundByLandlock();

// How many descriptors the helper may hold at once beside one for each
// thread of Qt's pool (each holds its event loop's): its own few, a file a
// reader opens (some open it twice), and the reply file handed with a
// request, with room to spare.
inline constexpr rlim_t kOwnDescriptors = 16;

// Installs the filter on the helper; no file it writes may grow past
// `fileBytes` (the reply file is sealed within it anyway), and it holds at
// most kOwnDescriptors plus one a thread of Qt's pool. False, with *why set,
// when the seccomp filter or the bounds could not be installed; a kernel
// without Landlock is no error.
// Where the kernel has no Landlock (or it is left out), a second seccomp
// filter stacked on the first refuses opening any file by name: the helper
// reads only the files it is handed (platform/HandedFile.h).
bool restrictSystemAccess(long long fileBytes, QString* why);

// Loads what the readers would load on first use (Qt's picture format
// plugins), so that nothing needs opening by name once the helper is
// restricted. Call before restrictSystemAccess().
void loadReadersAhead();

// For tests only: with TESSALY_DECODE_HELPER_FAULT="escape:NAME" and `path`
// containing NAME, tries each act the filter refuses (a network socket, a
// local socket, reading by name `path` itself, "secret.txt" beside it,
// their folder's list or any of the person's terminals (/dev/pts/N),
// writing a file beside `path`, starting a program that would
// write one, starting a process, signalling the application and the first
// process, reading the application's environment and memory, reading the
// processor-time limit of the application and of the first process, setting
// the application's priority, processors, scheduling and input and output
// priority, advising on another process's memory, comparing processes'
// resources, leaving or joining namespaces, mounting, changing its execution
// domain, opening a file by its handle, making itself dumpable and letting
// any process trace it, calls the filter never names (process accounting, a
// performance counter, a page-fault handler), changing `path`'s mode, owner,
// times and extended attributes, reading the settings of and typing into the
// terminal on standard error, making memory of its own outside its limits (a
// memory file, a secret one, System V shared memory, message queues and
// semaphores, a POSIX message queue, a file or a nameless O_TMPFILE in
// /dev/shm, a kernel key), growing or shrinking `replyFile` (the reply file
// handed with the request; `file` is the file handed, whose mode it tries to
// change), opening more descriptors than the bound) and three it allows
// (starting a thread, signalling itself, reading its own processor-time
// limit), says whether it leads a session of its own, and lists the
// descriptors open beyond the standard ones, the socket, the reply file and
// the sanitizer report; returns what it found, one line an act:
// "network socket: refused (...)". Empty when the fault does not apply.
QString tryForbiddenActs(const QString& path, int socket, int replyFile, int file);

}  // namespace tessaly::decode_helper
