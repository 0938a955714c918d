#pragma once
// How a clip slide keeps its pictures in step with the show: each drawn
// frame it either uploads the clip's next picture, holds the current one
// (the clip is more than a frame period ahead), or first drops pictures it
// has fallen behind by. Plain functions of the pacing state, so the table of
// decisions can be checked without a clip or a GL context.
//
// The show clock is seconds: the wall clock in preview, the frame time of
// the frame being rendered in an export. Single-threaded (the caller's lock).

#include <QtGlobal>

namespace tessaly {

struct ClipPacingState {
  bool started = false;                  // a picture has been uploaded since the last restart
  double startTime = 0.0;                // show clock when the clip started
  double previousSystemTimeStamp = 0.0;  // show clock when the last picture was uploaded or held
  double previousTimeStamp = 0.0;        // clip time of the last uploaded picture
};

struct ClipPacingDecision {
  enum Action { Start, Hold, Next };
  Action action = Next;
  // Pictures to drop before taking the next one (Next only).
  quint64 discard = 0;
};

// The decision for a frame drawn at `showClock`, with `period` = 1 / the
// show's frame rate. The clip's time since its start and the show's (at the
// last upload) are compared in single precision: more than a period ahead
// holds; more than a period behind drops that lag in whole periods.
ClipPacingDecision clipPacingDecision(const ClipPacingState& state, double showClock, double period);

}  // namespace tessaly
