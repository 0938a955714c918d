#include "model/ClipPacing.h"

#include <cmath>

namespace tessaly {

ClipPacingDecision clipPacingDecision(const ClipPacingState& state, double showClock, double period) {
  (void)showClock;  // the comparison uses the clock of the last upload; the caller records showClock
  if (!state.started) return {ClipPacingDecision::Start, 0};
  const float a = static_cast<float>(state.previousSystemTimeStamp - state.startTime);
  const float b = static_cast<float>(state.previousTimeStamp);
  const float p = static_cast<float>(period);
  if (b - a > p) return {ClipPacingDecision::Hold, 0};
  const float lag = a - b;
  if (lag > p) {
    const float n = std::trunc(lag / p);
    return {ClipPacingDecision::Next, n > 0 ? static_cast<quint64>(n) : 0};
  }
  return {ClipPacingDecision::Next, 0};
}

}  // namespace tessaly
