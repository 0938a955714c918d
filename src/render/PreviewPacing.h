#pragma once
// Keeps a preview that draws one frame per tick in step with the clock. A
// tick that finds the preview a whole frame period or more behind jumps the
// frame counter ahead by twice the whole periods it is behind; one that
// finds it a period or more ahead holds (or steps back); either way that
// tick draws nothing. The remainder below one period is carried to the next
// tick.
//
// Plain value; the owner serialises calls. Times are seconds on a monotonic
// clock.

#include <QtGlobal>

namespace tessaly {

struct PreviewPacing {
  float summaryDiff = 0.0f;     // accumulated error, seconds (positive: late)
  double lastTimeStamp = -1.0;  // time of the previous tick; -1 unset

  void reset() {
    summaryDiff = 0.0f;
    lastTimeStamp = -1.0;
  }

  // One tick at `now` for the frame `frame` about to be drawn at
  // `frameRate` frames a second. May move `frame` (never below 0). True
  // when the tick must draw nothing. The first five frames of a play, and
  // the first tick after a reset, only take the time.
  bool dropOrPadding(double now, quint64& frame, quint64 frameRate);
};

}  // namespace tessaly
