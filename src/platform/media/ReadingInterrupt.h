#pragma once
// Lets one thread end readings that another thread may be waiting on: a
// reader adds what ends its reading (a helper stream: ending its helper, so
// that a request waiting on it returns at once), and interrupt() runs every
// such step, now and for any added afterwards. A player that closes, or a
// file of a mix that is let go of, does not wait for a reader that stopped
// answering.
//
// Threads: every member from any thread. A step runs with the interrupt's
// lock held, so remove() returns only once that step is not running; a step
// must not add or remove steps of the same interrupt.

#include <functional>
#include <map>
#include <mutex>

namespace tessaly {

class ReadingInterrupt {
 public:
  // Adds a step; run at once (and 0 returned) when interrupted already.
  int add(std::function<void()> step);
  // Removes a step added before; afterwards it is not running and never runs.
  void remove(int id);
  void interrupt();
  bool interrupted() const;

 private:
  mutable std::mutex mutex_;
  std::map<int, std::function<void()>> steps_;
  int nextId_ = 1;
  bool interrupted_ = false;
};

}  // namespace tessaly
