/*
 * Finds helper programs, starts them in a session of their own with an exact environment, picks
 * which environment entries they get, and reads memory sizes from the kernel's status file.
 */
#include "platform/HelperProgram.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

extern char** environ;

namespace tessaly {

QString helperProgramPath(const QString& name, const QString& built) {
  // Beside the running program: /proc/self/exe names it whatever the
  // working folder and whether an application object exists.
  const QString beside = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() +
                         QLatin1Char('/') + name;
  // A helper beside the program wins over the build tree's copy; with neither executable, the
  // beside path is still returned, so starting it fails under that name.
  if (QFileInfo(beside).isExecutable()) return beside;
  if (!built.isEmpty() && QFileInfo(built).isExecutable()) return built;
  return beside;
}

int spawnInOwnSession(const QByteArray& program, char* const arguments[], const std::vector<QByteArray>& environment,
                      const posix_spawn_file_actions_t* actions, pid_t* pid) {
  std::vector<char*> envp;
  // The pointers borrow each QByteArray's data, so `environment` must outlive the spawn; the
  // closing nullptr ends the list as posix_spawn requires.
  for (const QByteArray& entry : environment) envp.push_back(const_cast<char*>(entry.constData()));
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // POSIX_SPAWN_SETSID has the child call setsid, making it leader of a new session and process
  // group.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const int spawned = ::posix_spawn(pid, program.constData(), actions, &attributes, arguments, envp.data());
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

std::vector<QByteArray> passedEnvironment(std::initializer_list<const char*> names) {
  std::vector<QByteArray> environment;
  for (char** e = environ; *e; ++e) {
    const QByteArray entry(*e);
    const qsizetype equals = entry.indexOf('=');
    // An entry with no '=', or one beginning with it, has no name and is dropped.
    if (equals <= 0) continue;
    const QByteArray name = entry.left(equals);
    if (name.startsWith("LC_") ||
        std::any_of(names.begin(), names.end(), [&name](const char* kept) { return name == kept; }))
      environment.push_back(entry);
  }
  return environment;
}

long long ownStatusBytes(const char* field, int statusFile) {
  QByteArray text;
  if (statusFile >= 0) {
    // The kernel writes the file afresh for a read from its start.
    text.resize(16 * 1024);
    const ssize_t n = ::pread(statusFile, text.data(), size_t(text.size()), 0);
    // A failed or empty read leaves no text, so the search below finds nothing and returns 0.
    text.resize(n > 0 ? qsizetype(n) : 0);
  } else {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    text = status.readAll();
  }
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : text.split('\n'))
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

}  // namespace tessaly
