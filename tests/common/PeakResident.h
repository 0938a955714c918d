#pragma once
// The most this process has had resident since the last reset (the kernel's
// VmHWM), for tests that check a cost stayed out of this process whatever
// earlier tests in the same program took.

#include <QFile>

namespace tessaly::test {

// Sets the peak to what is resident now.
inline void resetPeakResident() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// The peak since the last reset, in MiB; 0 when it cannot be read.
inline long long peakResidentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
  return 0;
}

}  // namespace tessaly::test
