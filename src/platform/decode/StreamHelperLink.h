#pragma once
// One helper process serving one stream (a clip's pictures, a sound file's
// samples): it is started as the pool starts its helpers, bounded the same
// way and counted into the same shared memory budget (a stream is not read
// again when refused by it: it stops, as for its own bound), and every
// answer is awaited until the helper's bound in seconds (its watchdog). A helper that passes its memory or time bound, crashes, stops
// answering or answers what was not asked is ended and reaped, and the
// stream is stopped for good with a message naming the file and why.
//
// A helper ended by a signal it did not raise (killed from outside: another
// program, the out-of-memory killer), or by the kernel at the lifetime this
// side set on its processor time (kStreamHelperLifetimeSeconds: a long
// looping show or export outlives helpers), is replaced: a fresh helper is
// started, the stream's resume step opens the file again and brings it to
// where it was, and the request is sent again. Once for each request: lost
// again before an answer moves the stream on (while it resumes, or on the
// request sent again), the stream stops, in words saying its reading was
// stopped from outside, or that a fresh helper used up its lifetime too
// before reaching where the first had stopped; never that the file is
// damaged. So a stream outlives any number of far-apart kills and
// lifetimes, and no loop of them.
//
// Threads: one stream's calls are serialised by the stream; the link is not
// shared, except interrupt() and endStreamHelpers(), which may be called
// from any thread.

#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/DecodeProtocol.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessaly {

class StreamHelperLink {
 public:
  // `noun` names the kind of file in messages ("clip", "sound file").
  StreamHelperLink(const DecodeHelperPool::Config& config, const char* noun, const QString& path);

  // Starts the helper; false with *error set. `started`, when given and
  // still running, is a helper started ahead for streams (WarmStreamHelpers)
  // with the link's configuration, used in place of starting one.
  bool start(QString* error, std::unique_ptr<DecodeHelperProcess> started = {});

  // Sends the request and waits for a reply of kind `expected`; false (the
  // stream stopped, stopError() says why) for anything else. A reply with a
  // descriptor riding along is refused (its descriptor closed): streams
  // answer in the payload or in memory this side made.
  bool exchange(const decode_protocol::Message& request, decode_protocol::Kind expected,
                decode_protocol::Message* reply);

  // Ends the helper (it is reaped at once); the stream is stopped for good.
  // BrokeProtocol is the outcome for a reply this side cannot read.
  void stop(DecodeHelperProcess::Outcome outcome);
  // Ends the helper for an answer out of range (AnswerChecks.h; `wrong`
  // says what was wrong): the stream is stopped for good, in words naming
  // the file as for a crash.
  void refuse(const QString& wrong);

  // The step that reopens the stream on a fresh helper after the first was
  // killed from outside and brings it to the position it had reached (it
  // calls exchange()); false when that fails. Without one, the open request
  // alone is sent again.
  void setResume(std::function<bool()> resume) { resume_ = std::move(resume); }
  // Runs on the stream's thread as a lost helper's replacement begins,
  // before the fresh helper starts (its start and the resume take a
  // moment): a caller showing the stream's pictures may hold meanwhile.
  void setReplacing(std::function<void()> replacing) { replacing_ = std::move(replacing); }

  // From any thread: ends the helper now, so that a request waiting on it
  // (or one made later) returns at once; the stream is stopped for good,
  // with no retry. For a reader that is going away.
  void interrupt();

  bool stopped() const { return stopped_; }
  const QString& stopError() const { return stopError_; }
  const QString& path() const { return path_; }

 private:
  const DecodeHelperPool::Config config_;
  const char* const noun_;
  const QString path_;
  // Starts a helper (or takes `started`) and enters it among the live ones;
  // false with *why set.
  bool startHelper(QString* why, std::unique_ptr<DecodeHelperProcess> started = {});

  mutable std::mutex helperLock_;  // guards helper_ and interrupted_ beside interrupt()
  std::shared_ptr<DecodeHelperProcess> helper_;
  DecodeHelperProcess* starting_ = nullptr;  // a helper started but not yet ready
  bool interrupted_ = false;
  std::function<bool()> resume_;
  std::function<void()> replacing_;
  // Why the helper was replaced for the request under way; None once a
  // request is answered.
  enum class Loss { None, Killed, Lifetime };
  Loss replaced_ = Loss::None;
  bool resuming_ = false;
  // Stops the stream for a helper lost as `loss` says and not replaced
  // (`why`: a fresh one could not be started).
  void stopLost(Loss loss, const QString& why = {});
  bool stopped_ = false;
  QString stopError_;
};

// Ends every stream helper still running, clip and sound alike, and waits
// until each is reaped, or until `deadline` when given (a helper the kernel
// holds in a disk call dies only as that call returns); the streams that
// held them are stopped from then on. False when one was not reaped by the
// deadline: it is left to the process's end. Called as the application's
// helper routes end.
bool endStreamHelpers(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace tessaly
