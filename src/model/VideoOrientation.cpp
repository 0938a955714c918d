/*
 * Turns a movie's first video track transform into an orientation code, probing the file and
 * answering kVideoOrientationNone when it has no video.
 */
#include "model/VideoOrientation.h"

#include "model/MovieProbe.h"

#include <cmath>

namespace tessaly {

int videoOrientationFromTransform(double a, double b) {
  // Because of the truncation, 89.99 degrees becomes 89 and maps to kVideoOrientationNone, not 0.
  const int angle = int(std::atan2(b, a) * 180.0 / M_PI);  // truncated toward zero
  switch (angle) {
    case 90: return 0;
    case -90: return 1;
    case 180: return 2;
    case 0: return 3;
    default: return kVideoOrientationNone;
  }
}

int videoOrientation(const QString& moviePath) {
  const MovieInfo info = probeMovie(moviePath);
  if (!info.hasVideo) return kVideoOrientationNone;
  return videoOrientationFromTransform(info.transformA, info.transformB);
}

}  // namespace tessaly
