#pragma once
// The arithmetic of the slide-cell timeline: each slide is a cell 170 points
// wide, 100 for its photo part and 70 for its transition part. Pure
// functions of their arguments; any thread.

#include "render/SlideshowPosition.h"

#include <QString>
#include <QtGlobal>

namespace tessaly {

// x (points) of a frame at `pos` in the cells: 170 i + 100 x (frames into
// the photo part / photo frames) in the photo part, 170 i + 100 + 70 x
// (frames into the transition / transition frames) in the transition part,
// or 170 i + 100 there when holdTransition (the last slide's transition,
// which the timeline does not draw).
float timelineCellX(const SlideshowPosition& pos, bool holdTransition);

// x of a song end at `frame`, at or past the show's end `showFrames`: the
// end of the last photo part (170 n - 70) plus 170 points per default slide
// (photo + transition frames) after it.
float songEndX(quint64 frame, quint64 showFrames, qsizetype slideCount, int defaultSlideFrames);

// The ruler timeline's next scale when zooming in (direction > 0, twice
// the points per second) or out (half), kept within
// kTimelineScaleMinimum..kTimelineScaleMaximum.
int timelineScaleStep(int pixelsPerSecond, int direction);

// The show clock "MM:SS" ("MMM:SS" from 6060 s on).
QString showTimeText(quint64 seconds);
// The wall clock since playing began, "MM:SS".
QString elapsedTimeText(qint64 seconds);

}  // namespace tessaly
