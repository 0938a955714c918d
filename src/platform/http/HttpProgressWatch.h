#pragma once
// Decides when an HTTP exchange has stalled, for an idle time-out T:
//   - nothing moved for T (the plain idle time-out), or
//   - fewer than kHttpMinimumBytesPerSecond x T/2 bytes moved over the last
//     1.5 T (judged once 1.5 T has been watched).
// A quiet wait of up to T (a server thinking before its answer, or after an
// upload) is allowed anywhere, as long as the bytes around it move at a real
// speed; an answer dripping a byte at a time, or slow chunks however they are
// timed, end after about 1.5 T. Over a stretch without any wait the second
// rule asks only a third of the minimum.
//
// The owner feeds it the count of bytes moved so far (sent and received) and
// asks it; not thread-safe.

#include "platform/http/HttpLimits.h"

#include <chrono>
#include <deque>
#include <utility>

namespace tessaly {

class HttpProgressWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // idleSeconds <= 0: never stalls.
  explicit HttpProgressWatch(double idleSeconds = 0, qint64 minimumBytesPerSecond = kHttpMinimumBytesPerSecond);

  // Watches afresh from now (a new attempt, or going on after a pause): the
  // time before does not count against the exchange.
  void restart(qint64 moved, Clock::time_point now = Clock::now());
  // The count of bytes moved so far; it never falls.
  void note(qint64 moved, Clock::time_point now = Clock::now());

  double secondsSinceMovement(Clock::time_point now = Clock::now()) const;
  // The second rule above.
  bool isTooSlow(Clock::time_point now = Clock::now()) const;
  // Either rule.
  bool isStalled(Clock::time_point now = Clock::now()) const;

  double idleSeconds() const { return std::chrono::duration<double>(idle_).count(); }
  double windowSeconds() const { return std::chrono::duration<double>(window_).count(); }
  // The bytes that must move over the window.
  qint64 bytesNeeded() const { return needed_; }

 private:
  Clock::duration idle_{};
  Clock::duration window_{};
  qint64 needed_ = 0;
  Clock::time_point start_{};
  Clock::time_point lastMove_{};
  qint64 moved_ = 0;
  // (when, count): the count of bytes moved reached by that time; the oldest
  // is at or before the start of the window.
  std::deque<std::pair<Clock::time_point, qint64>> samples_;
};

}  // namespace tessaly
