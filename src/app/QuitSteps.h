#pragma once
// The quit's one deadline and its record. Every wait of the quit on a thread
// that is not its own ends by the deadline (what is left of it, each wait
// in turn); the last save alone is waited for in full. Each step is logged
// as it ends, with the time since the quit began and whether it left a
// thread running, under the debug category "tessaly.quit" (off unless
// QT_LOGGING_RULES="tessaly.quit.debug=true"), so a slow quit shows which
// step waited.
//
// Main thread.

#include <QLoggingCategory>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcQuit)

namespace tessaly {

class QuitSteps {
 public:
  using Clock = std::chrono::steady_clock;

  explicit QuitSteps(Clock::duration bound);

  Clock::time_point deadline() const { return deadline_; }
  // `step` has ended; `ended` false: a thread of it was still running at the
  // deadline and was left running. Answers `ended`.
  bool note(const char* step, bool ended = true) const;
  // Milliseconds since the quit began.
  long long elapsedMs() const;

 private:
  Clock::time_point start_;
  Clock::time_point deadline_;
};

}  // namespace tessaly
