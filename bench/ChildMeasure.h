#pragma once
// Runs one case of a bench in a fresh child process (this same program,
// started again with the given arguments) and measures its peak resident
// memory (getrusage of the child) and its wall time. A fresh process starts
// with nothing of the parent's fixtures in memory, so the peak is what the
// case itself costs, plus the program's own start-up.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessaly::bench {

struct ChildCost {
  bool ran = false;     // the child started and ended on its own
  int exitCode = -1;    // the child's exit status
  double peakMiB = 0;   // its peak resident memory
  double seconds = 0;   // its wall time
};

// Runs `program` with `arguments` in a child process and measures it.
ChildCost runChild(const QString& program, const QStringList& arguments);

// Writes `bytes` to `path`, runs this program with `flag` and the path in a
// child, removes the file and prints one line of the case, with its memory
// and time as ratios to `base` (the case itself when base is null).
ChildCost measureFileCase(const char* name, const QString& path, const QByteArray& bytes, const char* flag,
                          const ChildCost* base);

// Prints the column heads of the lines measureFileCase prints.
void printCaseHeader();

}  // namespace tessaly::bench
