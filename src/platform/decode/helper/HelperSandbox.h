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
// the kernel has Landlock. It maps nothing executable once restricted: it
// runs only the code it loaded before. Its answers go in memory the
// application made (the reply file, a stream's ring), sealed at its size.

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
// domain binds (platform/decode/Undumpable.h). The tests' helper may leave
// the domain out (TestFaults.h).
bool boundByLandlock();

// The sanitizers' report file openSanitizerReport() opened; -1 when none.
int sanitizerReportDescriptor();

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

// A filter stacked on those before that refuses opening any file by name
// (EACCES): restrictSystemAccess() adds it where Landlock is missing; a
// helper that needs no file at all once set up adds it always.
bool refuseOpeningByName(QString* why);

// Loads what the readers would load on first use (Qt's picture format
// plugins and the libraries each needs), so that nothing needs opening by
// name, nor mapping as code (the filter refuses both), once the helper is
// restricted. Call before restrictSystemAccess().
void loadReadersAhead();

}  // namespace tessaly::decode_helper
