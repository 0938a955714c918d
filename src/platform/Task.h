#pragma once
// A child process started from a program path and an argument list, never
// through a shell, so no argument is ever interpreted as shell syntax.
//
// The thread that launches a Task must be the one that waits on it and reads
// its output. terminate() and kill() may be called from any thread.
//
// A process told to end gets a short grace to end by itself (SIGTERM) and is
// then killed (SIGKILL): a tool that ignores SIGTERM still ends, and the
// thread waiting on it (which reaps it) goes on.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QProcess;

namespace tessaly {

class Task {
 public:
  struct Result {
    bool started = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString error;  // why it did not start or did not finish
    bool ok() const { return started && !crashed && exitCode == 0 && error.isEmpty(); }
  };

  Task();
  ~Task();  // a Task still running is killed and reaped
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  void setLaunchPath(const QString& program) { program_ = program; }
  void setArguments(const QStringList& args) { args_ = args; }
  void setCurrentDirectoryPath(const QString& dir) { workDir_ = dir; }
  // Extra "NAME=value" entries added to the inherited environment.
  void setEnvironment(const QStringList& extra) { env_ = extra; }
  void setStandardInputFile(const QString& path) { stdinFile_ = path; }
  void setStandardOutputFile(const QString& path) { stdoutFile_ = path; }
  // Standard error joins standard output (for tools that report progress on it).
  void setMergedOutput(bool merged) { merged_ = merged; }
  // Reads each output channel as it arrives, also while waitUntilExit()
  // sleeps, and keeps only its last `bytes`: a tool read after its exit then
  // costs bounded memory whatever it prints. Not with waitForOutput().
  void setOutputKept(qsizetype bytes) { kept_ = bytes; }

  // Starts the process; false (with *error set) when it cannot be started.
  bool launch(QString* error = nullptr);
  // Waits for the exit; msecs < 0 waits without limit. True when it has exited.
  bool waitUntilExit(int msecs = -1);
  // Waits up to msecs (msecs < 0: without limit) for new output or the
  // exit, then returns what arrived on standard output (and standard error
  // when merged) since the last read.
  QByteArray waitForOutput(int msecs);
  QByteArray readAvailableStandardOutput();
  QByteArray readAvailableStandardError();

  bool isRunning() const;
  // SIGTERM now, SIGKILL once kTerminateGrace has passed without the
  // process's end (watched as an event on the process, off the caller's
  // thread); the caller does not wait.
  void terminate();
  void kill();  // SIGKILL
  static constexpr std::chrono::milliseconds kTerminateGrace{1500};
  int terminationStatus() const;  // exit code; -1 before exit or after a crash
  bool crashed() const;

  // Runs program to completion (or until timeoutMs, when it is killed).
  // outputKept >= 0 keeps only the last that many bytes of each channel, as
  // setOutputKept() does.
  static Result run(const QString& program, const QStringList& args, int timeoutMs = -1,
                    const QString& workDir = {}, qsizetype outputKept = -1);
  // The full path of an executable found on PATH, or "" when there is none.
  static QString findExecutable(const QString& name);

  // While one is held, every process a Task runs is ended as terminate()
  // does (those running as it begins, and any launched meanwhile, which is
  // refused or ended at once). The quit holds one while it ends the runs:
  // nothing a tool would still make is wanted then. Main thread.
  class EndAllScope {
   public:
    EndAllScope();
    ~EndAllScope();
    EndAllScope(const EndAllScope&) = delete;
    EndAllScope& operator=(const EndAllScope&) = delete;
  };

  // Runs `observer` with the program's path at every launch and run(), on
  // the launching thread (tests check which thread starts the tools). Set it
  // while no Task starts.
  static void setLaunchObserverForTesting(std::function<void(const QString& program)> observer);

 private:
  QString program_;
  QStringList args_;
  QString workDir_;
  QStringList env_;
  QString stdinFile_;
  QString stdoutFile_;
  bool merged_ = false;
  qsizetype kept_ = -1;
  QByteArray keptOutput_;
  QByteArray keptError_;
  std::unique_ptr<QProcess> process_;
  struct Child;
  mutable std::mutex childMutex_;
  std::shared_ptr<Child> child_;  // under childMutex_: the process launched, shared with its ending
  std::shared_ptr<Child> child() const;
  void noteExited();
  // Makes the process `pid` (launched, not reaped) one that terminate() and
  // an EndAllScope reach; the Child is let go with retire() once it is reaped.
  static std::shared_ptr<Child> adopt(qint64 pid);
  static void retire(const std::shared_ptr<Child>& child);
};

}  // namespace tessaly
