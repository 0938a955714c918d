/*
 * Keeps one process-wide clock in a slot guarded by a mutex, made a system clock on first use;
 * ScopedClock swaps it for a scope and puts the previous one back.
 */
#include "model/Clock.h"

#include <QDateTime>

#include <mutex>

namespace tessaly {

namespace {
// 2001-01-01T00:00:00Z in seconds since the Unix epoch.
constexpr qint64 kReferenceDateUnixSeconds = 978307200;

std::mutex g_clockMutex;
std::shared_ptr<Clock>& clockSlot() {
  static std::shared_ptr<Clock> slot;
  return slot;
}
}  // namespace

double SystemClock::secondsSinceReferenceDate() {
  // Example: 978307200000 ms since the Unix epoch gives 0 seconds; one hour later gives 3600.
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 -
         static_cast<double>(kReferenceDateUnixSeconds);
}

std::shared_ptr<Clock> Clock::shared() {
  std::lock_guard lock(g_clockMutex);
  auto& slot = clockSlot();
  if (!slot) slot = std::make_shared<SystemClock>();
  return slot;
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(g_clockMutex);
  clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) : previous_(Clock::shared()) {
  Clock::setShared(std::move(clock));
}

ScopedClock::~ScopedClock() { Clock::setShared(previous_); }

}  // namespace tessaly
