#pragma once
// What the application's helper programs (the decode helper, the proxy-script
// helper) share: how the application finds one, and how one measures itself.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <spawn.h>
#include <vector>

namespace tessaly {

// The helper program `name`: beside the running program, else `built`
// (where this build tree put it: tests and benchmarks run from the build
// tree) when that is one, else the path beside the program all the same.
QString helperProgramPath(const QString& name, const QString& built);

// Starts `program` with `arguments` (ended by nullptr) and exactly
// `environment`, with `actions` applied (its descriptors), in a session of
// its own: no terminal to control, no signal meant for ours (a Ctrl+C in the
// terminal) reaches it, and none it could send to its group reaches us.
// 0 with *pid set, else the error number.
int spawnInOwnSession(const QByteArray& program, char* const arguments[], const std::vector<QByteArray>& environment,
                      const posix_spawn_file_actions_t* actions, pid_t* pid);

// The entries of this process's environment a helper is given: the locale
// (LC_*) and the variables `names` names. Nothing else of the application's
// environment (tokens, the person's settings) reaches a helper, which a
// helper taken over could read in its own /proc/self/environ.
std::vector<QByteArray> passedEnvironment(std::initializer_list<const char*> names);

// A size /proc/self/status gives ("VmSize", "VmData"), in bytes; 0 when it
// cannot be read. With `statusFile`, read from that descriptor of the file
// (opened before the helper may open nothing by name) rather than by name.
long long ownStatusBytes(const char* field, int statusFile = -1);

}  // namespace tessaly
