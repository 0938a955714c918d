#pragma once
// The wall clock behind time-stamped file names ("qmr_%.2f.jpg", song
// copies): seconds since the reference date, 1 January 2001 00:00 UTC.
// Tests swap in a ManualClock to pin the names.
//
// Thread-safe.

#include <atomic>
#include <memory>

namespace tessaly {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double secondsSinceReferenceDate() = 0;

  // The process-wide clock (the system clock unless replaced).
  static std::shared_ptr<Clock> shared();
  // Replaces the process-wide clock; nullptr restores the system clock.
  static void setShared(std::shared_ptr<Clock> clock);
};

class SystemClock : public Clock {
 public:
  double secondsSinceReferenceDate() override;
};

// Answers a time the test sets.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double seconds = 0) : seconds_(seconds) {}
  double secondsSinceReferenceDate() override { return seconds_.load(); }
  void setSeconds(double seconds) { seconds_.store(seconds); }

 private:
  std::atomic<double> seconds_;
};

// Sets the process-wide clock for one scope and restores the previous one.
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<Clock> clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<Clock> previous_;
};

}  // namespace tessaly
