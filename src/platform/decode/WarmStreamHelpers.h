#pragma once
// Stream helpers started before they are asked for, so that a stream opened
// as Play is pressed does not wait for its helper to start (the spawn, the
// sandbox, the libraries: a few hundred milliseconds, a second or more on a
// loaded machine). The sound streams take theirs from here
// (openSoundStreamInHelper): a song's first samples then wait only for the
// file's open in a helper already running.
//
// fill() asks for `count` helpers to be kept ready. They are started one at
// a time on a thread of the reserve's own, and each one taken is replaced.
// Each is started as a stream's own helper is (the same program, bounds,
// environment and shared memory budget, counted into it from its start), so
// every bound holds as for a helper started at the open; an idle helper that
// ends (killed from outside) is reaped at once, as every helper is, and is
// not handed out. Nothing starts before the first fill(); a start that fails
// stops the filling until the next fill().
//
// Threads: every member from any thread. shutdown() (and the destructor)
// ends the helpers kept and the one starting, and joins the thread.

#include "platform/decode/DecodeHelperPool.h"
#include "platform/decode/DecodeHelperProcess.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tessaly {

class WarmStreamHelpers {
 public:
  WarmStreamHelpers(DecodeHelperPool::Config config, int count);
  ~WarmStreamHelpers();
  WarmStreamHelpers(const WarmStreamHelpers&) = delete;
  WarmStreamHelpers& operator=(const WarmStreamHelpers&) = delete;

  // Keeps `count` helpers ready from now on (started on the reserve's thread).
  void fill();
  // A helper started and ready for its first request, or nullptr when none
  // is; the one taken is replaced once fill() was asked.
  std::unique_ptr<DecodeHelperProcess> take();
  // Waits until `count` helpers are ready; false when the filling stopped
  // short (a start failed, or the reserve shut down, or fill() was never
  // asked). For tests and benchmarks, which start from a reserve that is full.
  bool waitUntilFull();
  // Ends every helper kept and the one starting; nothing is started or
  // handed out from then on.
  void shutdown();

 private:
  void run();

  const DecodeHelperPool::Config config_;
  const std::size_t count_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<DecodeHelperProcess>> ready_;
  DecodeHelperProcess* starting_ = nullptr;  // a helper started, not yet ready
  bool wanted_ = false;   // fill() was asked and no start failed since
  bool closing_ = false;
  std::thread thread_;    // started by the first fill()
};

}  // namespace tessaly
