#include "model/MovieProbe.h"

#include "model/ShowDurations.h"
#include "platform/media/MediaProbeRoute.h"

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// A transform's term as a clip stores it: 16.16 fixed point, so that a
// quarter turn gives exact zeros and ones.
double storedTerm(double value) { return std::round(value * 65536.0) / 65536.0; }

}  // namespace

MovieInfo movieInfoFromClip(const ClipInfo& clip) {
  MovieInfo info;
  if (!clip.hasVideo) return info;
  info.hasVideo = true;
  // The rotation turns counter-clockwise by this angle; a movie shot upright
  // on a phone reads -90 (shown turned a quarter turn clockwise). Its
  // transform turns the other way.
  const double ccw = std::isfinite(clip.rotation) ? clip.rotation : 0.0;
  const double radians = -ccw * M_PI / 180.0;
  info.transformA = storedTerm(std::cos(radians));
  info.transformB = storedTerm(std::sin(radians));
  const long angle = std::lround(ccw);
  if (angle == -90) {
    info.orientation = 1;
  } else if (angle == 90) {
    info.orientation = 2;
  } else if (angle == 180 || angle == -180) {
    info.orientation = 4;
  }
  int w = clip.width;
  int h = clip.height;
  if (info.orientation == 1 || info.orientation == 2) std::swap(w, h);
  info.displayWidth = w;
  info.displayHeight = h;
  // A header may claim any length: the show takes at most a day of a clip.
  info.seconds = clip.seconds >= 0.0 ? std::min(clip.seconds, model::kMaxDurationSeconds) : 0.0;
  info.wholeSeconds = static_cast<qint64>(info.seconds);
  return info;
}

MovieInfo probeMovie(const QString& path) {
  if (path.isEmpty()) return {};
  return movieInfoFromClip(MediaProbeRoute::probeClip(path));
}

}  // namespace tessaly
