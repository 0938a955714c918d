#pragma once
// Named pipes (FIFOs): the channel that carries raw frames from an export's
// render thread to its consumer (the movie encoder, or an ffmpeg child
// process).
//
// Neither side ever blocks without looking at its stop condition: opening
// waits for the other side in short steps, reads wait for data and writes
// wait for room the same way, each asking `stop` between steps (about every
// 20 ms), so a cancelled export never hangs on a pipe whose other end never
// comes or has gone quiet.
//
// A writer whose reader has gone gets Result::Broken, not a signal: SIGPIPE is
// ignored by the process from the first open of a writer on.
//
// Each object is used by one thread at a time.

#include <QString>

#include <sys/uio.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace tessaly {

// Answers true when the waiting side should give up.
using PipeStopCondition = std::function<bool()>;

// Replaces whatever is at `path` with a new named pipe of mode 0644. False
// (with *error) when it cannot be made.
bool createNamedPipe(const QString& path, QString* error = nullptr);
// Removes the pipe (or any file) at `path`; nothing when there is none.
void removeNamedPipe(const QString& path);
// Whether `path` is a named pipe.
bool isNamedPipe(const QString& path);

enum class PipeResult {
  Ok,       // done
  End,      // (reading) the writer closed its end; no more data will come
  Stopped,  // the stop condition answered true
  Broken,   // (writing) the reader closed its end
  Failed,   // a system call failed; lastErrno() says why
};

class PipeWriter {
 public:
  PipeWriter() = default;
  ~PipeWriter();  // closes
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  // Opens the pipe for writing once a reader has it open.
  PipeResult open(const QString& path, const PipeStopCondition& stop);
  // Writes all `size` bytes, waiting for room while the pipe is full.
  PipeResult writeAll(const void* data, std::size_t size, const PipeStopCondition& stop);
  // Writes `rows` rows of `rowBytes` bytes each from `base`, last row first
  // (a picture stored bottom row first goes out top row first), without
  // copying them anywhere on the way.
  PipeResult writeRowsReversed(const void* base, std::size_t rowBytes, int rows, const PipeStopCondition& stop);
  // As writeRowsReversed(), but the rows are handed to the pipe by
  // reference where the system allows it (vmsplice), not copied into it:
  // about half the work of a copy, and none of the pipe's own page
  // allocations. The pipe may still refer to the rows after the call
  // returns: keep them unchanged until unreadBytes() is no more than what
  // has been written after them. Falls back to copying where the descriptor
  // takes no references.
  PipeResult spliceRowsReversed(const void* base, std::size_t rowBytes, int rows, const PipeStopCondition& stop);
  // As writeAll(), by reference like spliceRowsReversed().
  PipeResult spliceAll(const void* data, std::size_t size, const PipeStopCondition& stop);
  // Bytes written and not yet taken by the reader.
  std::size_t unreadBytes() const;
  // Whether the reader has closed its end.
  bool readerGone() const;
  // Closing is the end of the stream for the reader.
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int lastErrno() const { return errno_; }

 private:
  // Waits for room (Ok), or answers why not.
  PipeResult waitWritable(const PipeStopCondition& stop);
  // Sorts out a failed write: Ok for "try again", else the result.
  PipeResult failedWrite();
  // Writes the pieces in order, spliced or copied.
  PipeResult writePieces(std::vector<iovec>& pieces, bool splice, const PipeStopCondition& stop);

  int fd_ = -1;
  int errno_ = 0;
};

class PipeReader {
 public:
  PipeReader() = default;
  ~PipeReader();  // closes
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Opens the pipe for reading at once, without waiting for a writer (reads
  // wait for the writer instead).
  PipeResult open(const QString& path);
  // Fills `size` bytes. Ok when all arrived; End when the writer closed
  // first (*got says how many did arrive); Stopped or Failed otherwise.
  PipeResult readFully(void* buffer, std::size_t size, const PipeStopCondition& stop,
                       std::size_t* got = nullptr);
  // Reads and throws away what arrives until the writer has closed and
  // the pipe is empty (End), or until `stop` answers true (Stopped).
  PipeResult discardUntilEnd(const PipeStopCondition& stop);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int lastErrno() const { return errno_; }

 private:
  // Waits for data or the writer's end: 1 data, 0 end, -1 stopped, -2 failed.
  int waitReadable(const PipeStopCondition& stop);

  int fd_ = -1;
  int errno_ = 0;
};

}  // namespace tessaly
