#pragma once
// Lets the owner of a worker end the readings the worker asks for in helper
// processes once their answers are no longer wanted (the window's picture
// asks, at the quit): the worker runs each ask inside a scope holding the
// owner's stop token, and the decoding pool (DecodeHelperPool) reads the
// token of the calling thread's scope. Once the token is stopped, a reading
// under way ends its helper and returns at once with a refusal, a reading
// waiting for a helper stops waiting, and later ones are refused before
// any helper; the worker goes on to its next task, so joining it never
// waits for a decode. Readings asked outside any scope (a picture edit that
// must be written) are never ended so. Decoding in this process (tests,
// tools) ignores it.
//
// Threads: a scope is made and ended on the thread it stands for, in the
// order of a stack (an inner scope counts while it lives); current() reads
// the calling thread's.

#include <stop_token>

namespace tessaly {

class ReadingStopScope {
 public:
  explicit ReadingStopScope(std::stop_token token);
  ~ReadingStopScope();
  ReadingStopScope(const ReadingStopScope&) = delete;
  ReadingStopScope& operator=(const ReadingStopScope&) = delete;

  // The token of the calling thread's innermost scope; outside any, one
  // that never stops.
  static std::stop_token current();

 private:
  std::stop_token previous_;
};

}  // namespace tessaly
