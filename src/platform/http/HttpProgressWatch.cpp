#include "platform/http/HttpProgressWatch.h"

#include <algorithm>
#include <cmath>

namespace tessaly {

HttpProgressWatch::HttpProgressWatch(double idleSeconds, qint64 minimumBytesPerSecond) {
  if (idleSeconds > 0) {
    idle_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idleSeconds));
    window_ = idle_ + idle_ / 2;
    needed_ = std::max<qint64>(
        1, static_cast<qint64>(std::ceil(idleSeconds / 2 * static_cast<double>(std::max<qint64>(0, minimumBytesPerSecond)))));
  }
  restart(0);
}

void HttpProgressWatch::restart(qint64 moved, Clock::time_point now) {
  start_ = now;
  lastMove_ = now;
  moved_ = moved;
  samples_.clear();
  samples_.emplace_back(now, moved);
}

void HttpProgressWatch::note(qint64 moved, Clock::time_point now) {
  if (moved <= moved_) return;
  moved_ = moved;
  lastMove_ = now;
  // Kept samples lie at least a sixty-fourth of the window apart, so frequent
  // notes keep the list short; a merged sample takes the later time, which
  // can only make the exchange look faster, never stalled.
  const auto n = samples_.size();
  if (n > 1 && now - samples_[n - 2].first < window_ / 64)
    samples_.back() = {now, moved};
  else
    samples_.emplace_back(now, moved);
  const auto windowStart = now - window_;
  while (samples_.size() > 1 && samples_[1].first <= windowStart) samples_.pop_front();
}

double HttpProgressWatch::secondsSinceMovement(Clock::time_point now) const {
  return std::chrono::duration<double>(now - lastMove_).count();
}

bool HttpProgressWatch::isTooSlow(Clock::time_point now) const {
  if (idle_ <= Clock::duration::zero() || now - start_ < window_) return false;
  const auto windowStart = now - window_;
  qint64 base = samples_.front().second;
  for (const auto& [when, count] : samples_) {
    if (when > windowStart) break;
    base = count;
  }
  return moved_ - base < needed_;
}

bool HttpProgressWatch::isStalled(Clock::time_point now) const {
  if (idle_ <= Clock::duration::zero()) return false;
  return now - lastMove_ > idle_ || isTooSlow(now);
}

}  // namespace tessaly
