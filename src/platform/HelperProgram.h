#pragma once
// What the application's helper programs (the decode helper, the proxy-script
// helper) share: how the application finds one, and how one measures itself.

#include <QString>

namespace tessaly {

// The helper program `name`: beside the running program, else `built`
// (where this build tree put it: tests and benchmarks run from the build
// tree) when that is one, else the path beside the program all the same.
QString helperProgramPath(const QString& name, const QString& built);

// A size /proc/self/status gives ("VmSize", "VmData"), in bytes; 0 when it
// cannot be read.
long long ownStatusBytes(const char* field);

}  // namespace tessaly
