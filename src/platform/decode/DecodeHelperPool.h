#pragma once
// Decodes pictures and probes clip and sound files in helper processes the
// system bounds (DecodeHelperLimits.h), so that a file that costs too much,
// crashes its decoding library or hangs in it ends only its helper, never
// the application.
//
// Helpers are started on first use and kept for the next requests, at most
// `helpers` of them at a time (one per decode that runs at once: the import's
// two stages, the slide loader, an export's loader, the browsers); a caller
// beyond that waits for one to come free. A helper that ended is reaped and
// replaced by a fresh one on the next request.
//
// Each request answers as the in-process reader would (the readers' own
// refusals pass through with their messages), or with a refusal naming the
// file and the bound it passed:
//   - a path that is not a regular file (a device, a named pipe, a folder,
//     or a link to one): refused as such before any helper sees it. The
//     file is opened here and the opened file checked (openRegularFile);
//     the helper is handed that descriptor and reads nothing else;
//   - more memory than the bound: the helper's allocation fails, it ends;
//     likewise past the memory budget all helpers share (HelperMemoryBudget.h),
//     where a file refused while other helpers held memory it would have
//     fitted in is read once more when it can have the allowance alone (the caller waits
//     for it, except on the window's thread, which never waits: there the
//     file is read again only when the allowance is free at once), else
//     refused in words saying that other files held the memory;
//   - more time than the bound: processor time (RLIMIT_CPU in the helper) or
//     wall-clock time (the pool kills it);
//   - a crash of the helper: the file is refused as unreadable;
//   - an answer out of its kind's range (AnswerChecks.h: a descriptor, a
//     fact no file has, a picture larger than asked or than its reply file
//     holds, an edit's picture not of the changed size):
//     refused in words naming the file and the fact, and the helper ended
//     as a crashed one;
//   - a reply that answers no request (another request's number, a second
//     reply, one before anything was asked: DecodeHelperProcess::exchange):
//     the helper is ended and the file refused as for a crash; one found
//     waiting before the request was sent sends it to a fresh helper;
//   - a helper killed from outside: the request goes to a fresh helper once,
//     then is refused in words saying the reading was stopped.
//
// A request made inside a ReadingStopScope (platform/ReadingStopScope.h) ends
// at once when the scope's token stops: its helper is ended and the call
// returns a refusal ("... is no longer wanted"), without waiting for the
// helper or for the file's bound.
//
// Threads: every member may be called from any thread. shutdown() (and the
// destructor) stops every helper, busy ones included, ends the waits of the
// calls in progress (for a helper, for the allowance), waits for those calls
// to return and reaps every helper; calls made afterwards are refused. Given
// a deadline (the quit's), shutdown() waits for the calls only until then: a
// call still in progress (its helper held in the system, never ending) is
// left to its thread, which holds the pool through its route.

#include "platform/decode/DecodeHelperProcess.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/PictureEdit.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/ClipReader.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace tessaly {

class DecodeHelperPool {
 public:
  struct Config {
    QString executable;         // the helper program
    int helpers = 4;            // at most this many at once
    DecodeHelperBounds bounds;  // per request
    // NAME=value entries added to the helpers' environment.
    QStringList extraEnvironment;
    // The budget every helper started with this configuration shares (the
    // pool's and the streams'); none: each is bounded alone.
    std::shared_ptr<HelperMemoryBudget> memoryBudget;
  };
  // The helper found beside the application, the application's bounds and a
  // shared budget of its own.
  static Config defaultConfig();

  explicit DecodeHelperPool(Config config);
  ~DecodeHelperPool();
  DecodeHelperPool(const DecodeHelperPool&) = delete;
  DecodeHelperPool& operator=(const DecodeHelperPool&) = delete;

  ImageResult decodeFile(const QString& path, const DecodeOptions& options);
  ImageResult decodeData(const QByteArray& bytes, const DecodeOptions& options, const QString& nameHint);
  // As PictureDecodeRoute::editFile (path set) and editData (bytes): the
  // change is worked in the helper, which answers the changed picture's
  // pixels (of exactly the changed size); they are encoded here as JPEG.
  EditedPicture editPicture(const QString& path, const QByteArray& bytes, const QString& nameHint,
                            const PictureEdit& edit);
  ClipInfo probeClip(const QString& path, QString* error);
  AudioFileInfo probeSound(const QString& path, QString* error);
  // As ClipDecodeRoute::open and ClipDecodeRoute::still; a still larger than
  // the bound asked for is refused.
  ClipInfo openClip(const QString& path, QString* error);
  QImage clipStill(const QString& path, double seconds, QSize bound, QString* error);

  // True when every call in progress had returned by `deadline` (none:
  // waits for as long as they take).
  bool shutdown(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

  // Tests: runs on the calling thread inside each request, once its helper
  // is taken and before it is asked, as a helper that stops answering and
  // does not end when ended would hold its caller. Empty removes it.
  static void setRequestHookForTesting(std::function<void()> hook);

  // The budget its helpers share; none when each is bounded alone.
  const std::shared_ptr<HelperMemoryBudget>& memoryBudget() const { return config_.memoryBudget; }

  // Helpers started so far and helpers running now (for tests).
  int helpersStarted() const;
  int helpersRunning() const;
  // Waits until at most `count` helpers run (an ended one is reaped at once);
  // false past `hangGuard` (for tests).
  bool waitUntilRunningAtMost(int count, std::chrono::milliseconds hangGuard) const;
  // The process ids of the helpers running now (for tests).
  std::vector<pid_t> helperProcessIds() const;

  // The reply to a request, or a refusal (naming `what`, e.g. the picture
  // "x.jpg") when there is none; empty when the helper stopped on it.
  struct Answer {
    bool replied = false;
    decode_protocol::Message reply;
    QString refusal;
  };
  // Takes a reply before anything uses it, while its helper is still held:
  // checks its facts (AnswerChecks.h), copies what it says the helper wrote
  // in its reply file into memory of this process (the helper may go on
  // writing there) and checks the copy, keeping the result where the caller
  // asked. Empty when within range, else what is wrong. A reply out of range
  // is refused in words naming `what`, and its helper is ended as a crashed
  // one. The reply file's pages are given back once it returns.
  using Take = std::function<QString(const decode_protocol::Message& reply, const decode_protocol::ReplyFile& file)>;

 private:
  // Counts the call in progress (shutdown() waits for it) around askCounted().
  // `answerBytes`: the most its answer may put in the reply file (-1: the
  // whole file); a helper whose file holds more is ended (HelperWatch.h).
  Answer ask(const decode_protocol::Message& request, const QString& what, const Take& take,
             qint64 answerBytes = -1);
  Answer askCounted(const decode_protocol::Message& request, const QString& what, const Take& take,
                    qint64 answerBytes);
  // Opens the person's file at `path` (the `noun` it is: "clip", "sound
  // file") and asks `kind` about it with the path, handing the helper the
  // descriptor; nothing, with *error set, when it is refused before any
  // helper (not a regular file, or not opened).
  std::optional<Answer> askAboutFile(decode_protocol::Kind kind, const char* noun, const QString& path,
                                     const Take& check, QString* error);
  // Waits for a free helper (or starts one); nullptr once the pool closes or
  // `asker` stops, or when a helper cannot be started (*error).
  std::unique_ptr<DecodeHelperProcess> takeHelper(QString* error, const std::stop_token& asker);
  // Back to the idle ones, unless it ended, wrote into its reply file after
  // it was given back, holds more memory than its share of the shared
  // budget, or has less processor time left than a request may take (then
  // it is ended, and the next request starts a fresh one).
  void giveBack(std::unique_ptr<DecodeHelperProcess> helper);
  int runningLocked() const;

  const Config config_;
  mutable std::mutex lock_;
  // Notified when a helper is taken, given back, started or reaped.
  mutable std::condition_variable changed_;
  std::vector<std::unique_ptr<DecodeHelperProcess>> idle_;
  std::vector<DecodeHelperProcess*> busy_;
  int starting_ = 0;
  int started_ = 0;
  int calls_ = 0;  // in ask()
  bool closing_ = false;
  // Stopped as the pool closes: ends a wait for the shared allowance.
  std::stop_source closingSource_;
};

}  // namespace tessaly
