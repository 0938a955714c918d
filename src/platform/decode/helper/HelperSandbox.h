#pragma once
// What the decode helper can reach: nothing but what it is handed. At start
// it closes every descriptor it inherited but its socket and standard error;
// then a system filter refuses it network and local sockets, opening any
// file for writing (or creating, removing, renaming, linking or truncating
// one by name) and starting programs, in two layers: a seccomp filter (always;
// the helper does not run without it) and a Landlock domain where the kernel
// has Landlock.

#include <QString>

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

// Installs the filter on the helper. False, with *why set, when the seccomp
// filter could not be installed; a kernel without Landlock is no error.
bool restrictSystemAccess(QString* why);

// For tests only: with TESSALY_DECODE_HELPER_FAULT="escape:NAME" and `path`
// containing NAME, tries each act the filter refuses (a network socket, a
// local socket, writing a file beside `path`, starting a program that would
// write one) and lists the descriptors open beyond the standard ones, the
// socket and the sanitizer report; returns what it found, one line an act:
// "network socket: refused (...)". Empty when the fault does not apply.
QString tryForbiddenActs(const QString& path, int socket);

}  // namespace tessaly::decode_helper
