#include "platform/Task.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

namespace tessaly {

namespace {

std::function<void(const QString&)>& launchObserver() {
  static std::function<void(const QString&)> observer;
  return observer;
}

void noteLaunch(const QString& program) {
  if (const auto& observer = launchObserver()) observer(program);
}

// Reads both channels of `process` as they arrive (QProcess reports them
// from inside its waits too) into *out and *err, each keeping its last
// `kept` bytes.
void keepOutputOf(QProcess& process, qsizetype kept, QByteArray* out, QByteArray* err) {
  const auto keep = [kept](QByteArray* into, const QByteArray& bytes) {
    *into += bytes;
    if (into->size() > kept) *into = into->right(kept);
  };
  QProcess* p = &process;
  QObject::connect(p, &QProcess::readyReadStandardOutput, [p, out, keep] { keep(out, p->readAllStandardOutput()); });
  QObject::connect(p, &QProcess::readyReadStandardError, [p, err, keep] { keep(err, p->readAllStandardError()); });
}

// What a kept channel holds, with what has not been reported yet, taken.
QByteArray takeKept(QByteArray* kept, const QByteArray& rest, qsizetype bound) {
  QByteArray all = *kept + rest;
  kept->clear();
  return all.size() > bound ? all.right(bound) : all;
}

}  // namespace

void Task::setLaunchObserverForTesting(std::function<void(const QString& program)> observer) {
  launchObserver() = std::move(observer);
}

Task::Task() = default;

Task::~Task() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

bool Task::launch(QString* error) {
  noteLaunch(program_);
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program_);
  process_->setArguments(args_);
  if (!workDir_.isEmpty()) process_->setWorkingDirectory(workDir_);
  if (!env_.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : env_) {
      const qsizetype eq = entry.indexOf('=');
      if (eq > 0) env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process_->setProcessEnvironment(env);
  }
  if (!stdinFile_.isEmpty()) process_->setStandardInputFile(stdinFile_);
  else process_->setStandardInputFile(QProcess::nullDevice());
  if (!stdoutFile_.isEmpty()) process_->setStandardOutputFile(stdoutFile_);
  if (merged_) process_->setProcessChannelMode(QProcess::MergedChannels);
  if (kept_ >= 0) keepOutputOf(*process_, kept_, &keptOutput_, &keptError_);
  process_->start(QIODevice::ReadOnly);
  if (!process_->waitForStarted(10000)) {
    if (error) *error = process_->errorString();
    return false;
  }
  pid_ = process_->processId();
  running_ = true;
  return true;
}

bool Task::waitUntilExit(int msecs) {
  if (!process_) return true;
  if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(msecs)) {
    if (process_->state() != QProcess::NotRunning) return false;
  }
  running_ = false;
  pid_ = 0;
  return true;
}

QByteArray Task::waitForOutput(int msecs) {
  if (!process_) return {};
  if (process_->bytesAvailable() == 0 && process_->state() != QProcess::NotRunning)
    process_->waitForReadyRead(msecs);
  QByteArray out = process_->readAllStandardOutput();
  if (process_->state() == QProcess::NotRunning) running_ = false;
  return out;
}

QByteArray Task::readAvailableStandardOutput() {
  if (!process_) return {};
  if (kept_ >= 0) return takeKept(&keptOutput_, process_->readAllStandardOutput(), kept_);
  return process_->readAllStandardOutput();
}

QByteArray Task::readAvailableStandardError() {
  if (!process_) return {};
  if (kept_ >= 0) return takeKept(&keptError_, process_->readAllStandardError(), kept_);
  return process_->readAllStandardError();
}

bool Task::isRunning() const { return running_; }

void Task::terminate() {
  // Signal by pid: QProcess itself may only be touched from its own thread.
  const qint64 pid = pid_;
  if (running_ && pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
}

void Task::kill() {
  const qint64 pid = pid_;
  if (running_ && pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

int Task::terminationStatus() const {
  if (!process_ || process_->state() != QProcess::NotRunning) return -1;
  return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

bool Task::crashed() const {
  return process_ && process_->state() == QProcess::NotRunning && process_->exitStatus() == QProcess::CrashExit;
}

Task::Result Task::run(const QString& program, const QStringList& args, int timeoutMs, const QString& workDir,
                       qsizetype outputKept) {
  noteLaunch(program);
  Result result;
  QProcess p;
  if (outputKept >= 0) keepOutputOf(p, outputKept, &result.standardOutput, &result.standardError);
  p.setProgram(program);
  p.setArguments(args);
  p.setStandardInputFile(QProcess::nullDevice());
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(QIODevice::ReadOnly);
  if (!p.waitForStarted(10000)) {
    result.error = p.errorString();
    return result;
  }
  result.started = true;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    result.error = QStringLiteral("timed out");
  }
  result.crashed = p.exitStatus() == QProcess::CrashExit;
  result.exitCode = result.crashed ? -1 : p.exitCode();
  if (outputKept >= 0) {
    QObject::disconnect(&p, nullptr, nullptr, nullptr);
    result.standardOutput = takeKept(&result.standardOutput, p.readAllStandardOutput(), outputKept);
    result.standardError = takeKept(&result.standardError, p.readAllStandardError(), outputKept);
  } else {
    result.standardOutput = p.readAllStandardOutput();
    result.standardError = p.readAllStandardError();
  }
  return result;
}

QString Task::findExecutable(const QString& name) { return QStandardPaths::findExecutable(name); }

}  // namespace tessaly
