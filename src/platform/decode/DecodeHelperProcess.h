#pragma once
// One decode helper process and the socket to it. Internal to DecodeHelperPool.
//
// The helper is started with its bounds (memory above what it holds idle,
// processor seconds per request) and serves one request at a time. exchange()
// sends a request and waits for the reply until the wall-clock bound; a helper
// past it is killed. A helper that ended (crashed, killed by its limits or
// by end()) is reaped at once, so none is left a zombie.
//
// Threads: exchange() is called by the one thread that holds the helper;
// end() may be called from any thread at the same time (the pool's shutdown).

#include "platform/decode/DecodeProtocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace tessaly {

struct DecodeHelperBounds {
  long long memoryBytes = 0;  // above what the helper holds idle
  int seconds = 0;            // processor and wall-clock seconds per request
};

class DecodeHelperProcess {
 public:
  // How a request ended.
  enum class Outcome { Replied, OutOfMemory, OutOfTime, Stopped };

  // Starts the helper; nullptr with *error set when it cannot be started.
  static std::unique_ptr<DecodeHelperProcess> start(const QString& executable, const DecodeHelperBounds& bounds,
                                                    const QStringList& extraEnvironment, QString* error);
  ~DecodeHelperProcess();  // ends the helper (end())
  DecodeHelperProcess(const DecodeHelperProcess&) = delete;
  DecodeHelperProcess& operator=(const DecodeHelperProcess&) = delete;

  // Sends the request and waits for the reply. Anything but Replied leaves
  // the helper ended and reaped. sendFailed says the helper had gone before
  // the request reached it (it may be retried on a fresh helper).
  Outcome exchange(const decode_protocol::Message& request, decode_protocol::Message* reply, bool* sendFailed);

  // Kills the helper (when running) and reaps it. Safe to call more than once
  // and beside exchange().
  void end();
  bool running() const;

 private:
  DecodeHelperProcess(pid_t pid, int socket, DecodeHelperBounds bounds);
  // Reaps the helper, waiting for it to end; its exit status. Called with
  // lock_ held. In the sanitizer builds the report a sanitizer wrote as it
  // ended the helper is taken into sanitizerReport_.
  int reapLocked();
  // How a helper the sanitizer ended ended, from its report.
  Outcome sanitizerOutcome() const;

  mutable std::mutex lock_;
  pid_t pid_ = -1;  // -1 once reaped
  int socket_ = -1;
  DecodeHelperBounds bounds_;
  QByteArray sanitizerReport_;
};

}  // namespace tessaly
