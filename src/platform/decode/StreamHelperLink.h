#pragma once
// One helper process serving one stream (a clip's pictures, a sound file's
// samples): it is started as the pool starts its helpers, bounded the same
// way and counted into the same shared memory budget (a stream is not read
// again when refused by it: it stops, as for its own bound), and every
// answer is awaited until the helper's bound in seconds (its watchdog). A helper that passes its memory or time bound, crashes, stops
// answering or answers what was not asked is ended and reaped, and the
// stream is stopped for good with a message naming the file and why.
//
// Threads: one stream's calls are serialised by the stream; the link is not
// shared. endStreamHelpers() may be called from any thread.

#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/DecodeProtocol.h"

#include <QString>

#include <memory>

namespace tessaly {

class StreamHelperLink {
 public:
  // `noun` names the kind of file in messages ("clip", "sound file").
  StreamHelperLink(const DecodeHelperPool::Config& config, const char* noun, const QString& path);

  // Starts the helper; false with *error set.
  bool start(QString* error);

  // Sends the request and waits for a reply of kind `expected`; false (the
  // stream stopped, stopError() says why) for anything else. A descriptor
  // riding along with the reply is closed: streams answer in the payload or
  // in memory this side made.
  bool exchange(const decode_protocol::Message& request, decode_protocol::Kind expected,
                decode_protocol::Message* reply);

  // Ends the helper (it is reaped at once); the stream is stopped for good.
  // Stopped is the outcome for an answer this side refuses.
  void stop(DecodeHelperProcess::Outcome outcome);

  bool stopped() const { return stopped_; }
  const QString& stopError() const { return stopError_; }
  const QString& path() const { return path_; }

 private:
  const DecodeHelperPool::Config config_;
  const char* const noun_;
  const QString path_;
  std::shared_ptr<DecodeHelperProcess> helper_;
  bool stopped_ = false;
  QString stopError_;
};

// Ends every stream helper still running, clip and sound alike, and waits
// until each is reaped; the streams that held them are stopped from then on.
// Called as the application's helper routes end.
void endStreamHelpers();

}  // namespace tessaly
