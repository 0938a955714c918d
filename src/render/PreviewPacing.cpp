/*
 * Adds up how far each tick interval differs from the frame period. Once the total passes one
 * period, it moves the frame counter and reports that the tick should not draw.
 */
#include "render/PreviewPacing.h"

namespace tessaly {

bool PreviewPacing::dropOrPadding(double now, quint64& frame, quint64 frameRate) {
  if (frame < 5) return false;
  if (lastTimeStamp == -1.0) {
    lastTimeStamp = now;
    return false;
  }
  const float period = static_cast<float>(1.0 / static_cast<double>(frameRate > 0 ? frameRate : 30));
  summaryDiff += static_cast<float>((now - lastTimeStamp) - period);
  lastTimeStamp = now;
  if (summaryDiff > period || -summaryDiff > period) {
    // For example, at 30 fps with 0.07 s late, n = 2, the frame advances by 4, and about 0.0033 s
    // carries over.
    const qint32 n = static_cast<qint32>(summaryDiff / period);
    if (summaryDiff > 0) {
      frame += 2 * static_cast<quint64>(n);
    } else {
      // n <= -1: n = -1 holds this frame, smaller values step back.
      const qint64 step = static_cast<qint64>(n) + 1;
      frame = step < 0 && static_cast<quint64>(-step) > frame ? 0 : static_cast<quint64>(static_cast<qint64>(frame) + step);
    }
    summaryDiff -= period * static_cast<float>(n);
    return true;
  }
  return false;
}

}  // namespace tessaly
