#pragma once
// One decode helper process and the socket to it. Internal to DecodeHelperPool.
//
// The helper is started with its bounds (memory above what it holds idle,
// processor seconds per request) and serves one request at a time. exchange()
// sends a request and waits for the reply until the wall-clock bound; a helper
// past it is killed. A helper that ended, whenever and however (crashed,
// killed by its limits, by end() or from outside while idle), is reaped at
// once by a thread of its own that waits for its end, so none is left a
// zombie; `onEnded` is called on that thread once it is reaped.
//
// Threads: exchange() is called by the one thread that holds the helper;
// end() may be called from any thread at the same time (the pool's shutdown).
//
// This side owns the helper's clock and memory: as it starts, its hard
// processor-time limit is set to its lifetime (prlimit; the helper cannot
// raise it, and sets its own per-request limit beneath it), each request is
// bounded by this side's wall-clock watchdog alone (the helper's own limit
// and alarm are a convenience), and while it holds no request the watch
// (HelperWatch.h) ends it should it use the processor, fill its reply file
// or hold more memory than its share of the shared budget.

#include "platform/decode/DecodeProtocol.h"
#include "platform/decode/HelperMemoryBudget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/types.h>

namespace tessaly {

struct DecodeHelperBounds {
  long long memoryBytes = 0;  // above what the helper holds idle
  int seconds = 0;            // processor and wall-clock seconds per request
  // Processor seconds over the helper's whole life (its hard RLIMIT_CPU, set
  // by this side as it starts); 0: kPoolHelperLifetimeRequests x seconds.
  int lifetimeSeconds = 0;
  // The lifetime of a stream's helper; 0: kStreamHelperLifetimeSeconds
  // (tests shorten it to see streams outlive several helpers).
  int streamLifetimeSeconds = 0;
};

// The bounds of a stream's helper: the request's, with a stream's lifetime.
DecodeHelperBounds streamHelperBounds(DecodeHelperBounds bounds);

class HelperWatch;

// What the process `pid` holds in memory of its own, as the kernel counts
// it: its resident anonymous pages and its memory-file pages (RssAnon and
// RssShmem of /proc/<pid>/status: the heap, every private or shared
// mapping of no file, and the memory files it mapped), leaving out the
// pages of files mapped from disk (its libraries), which the system can
// drop. -1 when it cannot be read (the process has ended).
long long residentMemoryBytes(pid_t pid);

class DecodeHelperProcess {
 public:
  // How a request ended. Stopped: the helper crashed, or was ended by end().
  // Interrupted: the helper was ended by a signal that neither it nor this
  // object raised (killed from outside), not by anything in the file.
  // OverSharedBudget: the helpers' shared memory budget was spent while
  // other helpers held part of its allowance (HelperMemoryBudget.h).
  // BrokeProtocol: the helper answered out of turn or in a form no reply
  // has (below), and was ended: nothing says the file is at fault.
  enum class Outcome { Replied, OutOfMemory, OutOfTime, Stopped, Interrupted, OverSharedBudget, BrokeProtocol };

  // Starts the helper, counted into `budget` when given (one of its slots
  // from before it starts until it is reaped); with `replyFileBytes` above
  // 0, makes its reply file of that size (decode_protocol::ReplyFile), which
  // rides along with every request answered in it. nullptr with *error set
  // when it cannot be started. `starting`, when given, is called with the helper
  // once it runs and before it is ready, and with nullptr before start()
  // returns: until then another thread may end() it, and start() then
  // returns nullptr. A helper that says no Landlock domain binds it makes
  // this process undumpable for good before start() returns (Undumpable.h).
  static std::unique_ptr<DecodeHelperProcess> start(const QString& executable, const DecodeHelperBounds& bounds,
                                                    const QStringList& extraEnvironment,
                                                    std::shared_ptr<HelperMemoryBudget> budget,
                                                    qint64 replyFileBytes, QString* error,
                                                    std::function<void()> onEnded = {},
                                                    const std::function<void(DecodeHelperProcess*)>& starting = {});
  ~DecodeHelperProcess();  // ends the helper (end()) and waits until it is reaped
  DecodeHelperProcess(const DecodeHelperProcess&) = delete;
  DecodeHelperProcess& operator=(const DecodeHelperProcess&) = delete;

  // Sends the request (with the reply file when it is answered in it, and
  // the helper's next request number, and the person's file it reads,
  // request.file, which stays the caller's) and waits for the reply.
  // Damaged, and so BrokeProtocol: a reply carrying a descriptor, one with
  // another number than the request's, one followed by more bytes (a second
  // reply), and one whose header claims more payload than a reply to the
  // request's kind holds (decode_protocol::maxReplyPayload; refused before
  // the payload is read). Anything but Replied
  // leaves the helper ended and reaped. sendFailed says the request did not
  // reach a helper that could answer it (it may be retried on a fresh
  // helper): the helper had gone, or had sent something unasked while idle
  // (it is then ended); a helper killed from outside while idle answers the
  // next request Interrupted.
  Outcome exchange(const decode_protocol::Message& request, decode_protocol::Message* reply, bool* sendFailed);

  // The most the answer to the next request may put in the reply file
  // (the whole file when not said): the watch ends a helper whose file
  // holds more while it holds the request.
  void boundNextAnswer(qint64 bytes);

  // Kills the helper (when running); its thread reaps it. Returns at once.
  // Safe to call more than once and beside exchange().
  void end();
  // False once the helper has ended and been reaped.
  bool running() const;
  // Waits until the helper has ended and been reaped (after end(), at once,
  // unless the kernel holds it in a call that must return first).
  void waitEnded();
  // The same until `deadline`; false when it was not reaped by then.
  bool waitEndedUntil(std::chrono::steady_clock::time_point deadline);
  pid_t processId() const { return pid_; }
  // Its slot in the shared budget; -1 without one.
  int budgetSlot() const { return budgetSlot_; }
  // Its reply file (fd -1 without one). Written by the helper whenever it
  // likes: what is taken from it is copied first, by the one thread that
  // holds the helper, which then gives its pages back (releaseReplyFile), so
  // an idle helper's file holds nothing the application gave it room for.
  decode_protocol::ReplyFile replyFile() const { return replyFile_; }
  // Gives the reply file's pages back; the request it answered is over.
  void releaseReplyFile();
  // Whether the reply file holds any page (the helper wrote into it).
  bool replyFileHoldsPages() const;
  // Processor seconds the helper may still use before its hard limit; -1
  // when it cannot be told (ended).
  double processorSecondsLeft() const;
  // Once it has ended: whether the kernel ended it at its lifetime (its
  // processor time had reached the hard limit this side set, which ends it
  // by SIGKILL; SIGXCPU comes only at a soft limit below it, the helper's
  // own per request), rather than a signal from outside, this side's kill
  // or anything in the file. A helper killed from
  // outside within a tenth of its lifetime of the end is taken for one that
  // reached it (the kernel counts processor time by the tick, the reaped
  // child's usage by the scheduler's clock).
  bool spentLifetime() const;

  // The watch's look (HelperWatch.h): the reply file's pages counted into
  // the budget, the helper ended when it holds no request and used the
  // processor, holds pages in its reply file or more memory than its share
  // (pastItsShareLocked), or holds more in its reply file than its request
  // may answer.
  void watchStep();
  // Measured once its answer is taken: ends the helper (and says so) when
  // it holds more memory than its share. False when it was left running.
  bool endIfPastItsShare();

 private:
  DecodeHelperProcess(pid_t pid, int socket, DecodeHelperBounds bounds, std::shared_ptr<HelperMemoryBudget> budget,
                      int budgetSlot, decode_protocol::ReplyFile replyFile, std::function<void()> onEnded);
  // The request this side sent is over (answered, and its reply file given
  // back): the helper holds none from now on. With lock_ held.
  void requestOverLocked();
  // What the reply file holds, in bytes; 0 without one.
  long long replyFileBytesHeld() const;
  // The reaping thread: waits for the helper to end, reaps it under lock_
  // (so kill() under lock_ never reaches another process given its id) and
  // takes the report a sanitizer wrote as it ended the helper.
  void watch();
  void killLocked();
  // Whether the helper has ended (reaped or not yet); with lock_ held.
  bool exitedLocked() const;
  // Waits for the reaping thread; the helper's exit status.
  int waitReaped(std::unique_lock<std::mutex>& lock);
  // How a helper the sanitizer ended ended, from its report.
  Outcome sanitizerOutcome() const;
  // Whether it holds no request and more memory than its share of the
  // shared budget allows (HelperMemoryBudget::restingBound) with
  // kRestingSlackBytes beside; with lock_ held. A helper bounded alone (no
  // budget) keeps to its own limits alone.
  bool pastItsShareLocked() const;
  // What it holds now above what it held as it said it was ready, leaving
  // out the memory files this side made and counts elsewhere (its reply
  // file, counted in the shared budget; a stream's ring, this side's own);
  // -1 once it has ended. With lock_ held.
  long long restingBytesLocked() const;

  mutable std::mutex lock_;
  std::condition_variable reapedChanged_;
  const pid_t pid_;
  bool reaped_ = false;
  bool ending_ = false;  // end() was called
  bool killed_ = false;  // this side killed it (end(), the watchdog, the watch)
  int status_ = 0;       // once reaped
  double endProcessorSeconds_ = 0.0;  // its processor time as it was reaped
  int socket_ = -1;
  quint64 lastNumber_ = 0;  // the last request's number (by the thread holding the helper)
  DecodeHelperBounds bounds_;
  QByteArray sanitizerReport_;
  const std::shared_ptr<HelperMemoryBudget> budget_;
  const int budgetSlot_;
  const decode_protocol::ReplyFile replyFile_;
  std::function<void()> onEnded_;
  // The watch's view, under lock_: whether a request is held (from its
  // sending until its reply file is given back), how many were, what the
  // answer may put in the reply file, and the processor time (clock ticks)
  // when the watch first saw it idle after request `idleRequest_`.
  bool inRequest_ = true;  // its start, until it says it is ready
  long long requestsOver_ = 0;
  qint64 answerBound_ = -1;
  long long idleRequest_ = -1;
  long long idleTicks_ = 0;
  // What it held as it said it was ready (residentMemoryBytes), and the
  // memory file other than its reply file it was handed last (a stream's
  // ring; a descriptor of this side's own, -1 for none), under lock_.
  long long readyBytes_ = -1;
  int handedMemoryFile_ = -1;
  std::shared_ptr<HelperWatch> watch_;
  std::thread reaper_;
};

}  // namespace tessaly
