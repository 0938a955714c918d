#include "ChildMeasure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaly::bench {

ChildCost runChild(const QString& program, const QStringList& arguments) {
  std::vector<std::string> args{program.toStdString()};
  for (const QString& a : arguments) args.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ChildCost cost;
  QElapsedTimer timer;
  timer.start();
  const pid_t pid = fork();
  if (pid < 0) return cost;
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.seconds = double(timer.nsecsElapsed()) / 1e9;
  cost.ran = WIFEXITED(status);
  cost.exitCode = cost.ran ? WEXITSTATUS(status) : -1;
  cost.peakMiB = double(usage.ru_maxrss) / 1024.0;
  return cost;
}

ChildCost measureFileCase(const char* name, const QString& path, const QByteArray& bytes, const char* flag,
                          const ChildCost* base) {
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  }
  const ChildCost cost = runChild(QCoreApplication::applicationFilePath(), {QString::fromLatin1(flag), path});
  QFile::remove(path);
  const ChildCost& b = base ? *base : cost;
  std::printf("%-40s %12lld %10.1f %8.2f %10.2f %10.2f%s\n", name, static_cast<long long>(bytes.size()),
              cost.peakMiB, cost.seconds, cost.peakMiB / b.peakMiB, cost.seconds / b.seconds,
              cost.exitCode == 0 ? "" : "  (refused)");
  std::fflush(stdout);
  return cost;
}

void printCaseHeader() {
  std::printf("%-40s %12s %10s %8s %10s %10s\n", "case", "bytes", "peak MiB", "s", "mem ratio", "time ratio");
}

}  // namespace tessaly::bench
