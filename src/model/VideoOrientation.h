#pragma once
// The orientation code of a movie: how its first video track is turned for
// display, from the track's preferred transform (a, b, c, d, tx, ty). The
// angle atan2(b, a) in degrees, truncated to an integer, gives
//   0 for 90, 1 for -90, 2 for 180, 3 for 0, and 99 for any other angle
//   (-180 included) or for a movie without a video track.
// Any thread.

#include <QString>

namespace tessaly {

inline constexpr int kVideoOrientationNone = 99;

int videoOrientationFromTransform(double a, double b);
int videoOrientation(const QString& moviePath);

}  // namespace tessaly
