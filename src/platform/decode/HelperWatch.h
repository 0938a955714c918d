#pragma once
// The application's watch over its decode helpers while they hold no
// request. A helper's own limits are its to move within what the
// application allows (it sets its processor-time limit and alarm per
// request), so a helper taken over by a file could, once it has answered,
// use the processor or fill its reply file for as long as it is kept (the
// pool keeps idle helpers, the sound helpers started ahead wait idle by
// design). One thread of this process looks at every helper that holds no
// request every kHelperWatchPeriodMilliseconds (there is no event for
// processor use): one that used more than kIdleProcessorGraceMilliseconds of
// processor time since it was first seen idle, or whose reply file holds
// pages, is ended. It also counts every reply file's pages into the shared
// memory budget, and ends a helper whose reply file holds more than its
// request may answer (DecodeHelperProcess::boundNextAnswer). And it
// measures what each helper that holds no request holds (there is no event
// for memory use either: the look is the measure) and ends one past its
// share of the shared budget (DecodeHelperProcess::watchStep).
//
// There is one watch while any helper lives: each helper holds it and
// enters itself as it starts, leaves as it goes; the watch's thread is
// started with it and joined as the last helper lets it go.
//
// Threads: every member from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

class DecodeHelperProcess;

class HelperWatch {
 public:
  // The watch of this process, made when none lives.
  static std::shared_ptr<HelperWatch> shared();
  ~HelperWatch();  // stops and joins its thread
  HelperWatch(const HelperWatch&) = delete;
  HelperWatch& operator=(const HelperWatch&) = delete;

  void add(DecodeHelperProcess* helper);
  // Once it returns the watch no longer looks at `helper`.
  void remove(DecodeHelperProcess* helper);

  // Why the watch ended a helper.
  enum class Reason { Processor, ReplyFile, Memory };
  static void noteEnded(Reason reason);
  // The helpers ended so far in this process for `reason` (for tests).
  static int helpersEnded(Reason reason);
  // Waits until at least `count` were; false past `hangGuard` (for tests).
  static bool waitUntilEnded(Reason reason, int count, std::chrono::milliseconds hangGuard);
  // The looks done so far in this process, every helper looked at in each
  // (for tests: a time counted in look periods), and a wait until at least
  // `count` were (false past `hangGuard`).
  static long long looksDone();
  static bool waitUntilLooked(long long count, std::chrono::milliseconds hangGuard);

 private:
  HelperWatch();
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DecodeHelperProcess*> helpers_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace tessaly
