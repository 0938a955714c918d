#pragma once
// Reads of proxy script files, each bounded by its own deadline whatever the
// file does. A read of a regular file can block for good (a file on a share
// that stopped answering; /proc/kmsg), and no signal a thread can be sent
// ends it where the kernel waits only for a fatal one (a hard network mount,
// a filesystem in user space): only the end of a process does. So each file
// is opened and read by a process of its own, tessaly-pac-reader (built
// beside the application, found as the other helpers are), which is killed
// (SIGKILL) at its deadline.
//
// One thread of this piece watches every reader at once (their output pipes
// and process descriptors, with the nearest deadline as its wait's bound):
// no thread ever waits in a read, and however many reads hang, the threads
// stay one. A reader the kernel does not let die at once is reaped when it
// does; its read has been answered at its deadline all the same.
//
// What a reader says is read bounded (at most the script limit and a byte
// of its own) and checked by parseReply.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tessaly {

namespace pac_file_read {

struct Result {
  // The file's bytes, or nothing, with `why` saying why in words that follow
  // "could not be read: " ("No such file or directory", "it is a folder, not
  // a file"), or, when `late`, that it was not read by its deadline.
  std::optional<QByteArray> bytes;
  QString why;
  bool late = false;
};

// A reader's whole reply (see helper/PacReaderMain.cpp) once it exited 0,
// for a file of at most `limit` bytes. Anything that is not a well-formed
// reply is an answer nobody can use.
Result parseReply(QByteArrayView reply, qint64 limit);

}  // namespace pac_file_read

class ScriptFileReads {
 public:
  using Clock = std::chrono::steady_clock;
  using Done = std::function<void(pac_file_read::Result)>;
  using ReadId = std::uint64_t;

  static ScriptFileReads& shared();

  // Reads the file at `path` (at most `limit` bytes) by `deadline`. `done`
  // runs once, on this piece's thread, unless cancel() came first. 0 when
  // the read is not taken (the quit has come, or no thread could be
  // started); `done` never runs then.
  ReadId start(const QString& path, qint64 limit, Clock::time_point deadline, Done done);
  // Any thread: the answer is not wanted; the reader is killed. After this
  // returns `done` does not start (one under way may still finish).
  void cancel(ReadId id);

  // The quit: every read under way is answered (its reader killed) with
  // "the application is quitting", later ones are not taken, and the thread
  // is ended and joined by `deadline` (true then). A reader the kernel still
  // holds is left to the process's end.
  bool endAtQuit(Clock::time_point deadline);
  void resume();

  // Reads not yet answered, and a wait until none is left (true), bounded by
  // `deadline`.
  int underWay();
  bool waitUntilNone(Clock::time_point deadline);

  // Tests: the reader program to start (empty: the shipped one).
  static void setReaderProgramForTesting(const QString& program);

 private:
  ScriptFileReads() = default;
  struct Impl;
  static Impl& impl();
};

}  // namespace tessaly
