/*
 * Turns show positions and frame counts into timeline x points, steps the ruler zoom and formats
 * clock texts; no shared state.
 */
#include "app/TimelineGeometry.h"

#include "app/AppConstants.h"

#include <algorithm>

namespace tessaly {

float timelineCellX(const SlideshowPosition& pos, bool holdTransition) {
  const auto cell = static_cast<float>(pos.nSlideIndex) * app::kTimelineCellWidth;
  if (pos.bInPhoto) {
    // Zero frames would divide by zero, so the cell start is used. Example: slide 2, frame 30 of
    // 60 gives 340 + 50 = 390.
    if (pos.nPhotoFrames == 0) return cell;
    return cell + app::kTimelinePhotoWidth * (static_cast<float>(pos.nFrameFromSlideStart) /
                                              static_cast<float>(pos.nPhotoFrames));
  }
  const float transitionStart = cell + app::kTimelinePhotoWidth;
  if (holdTransition || pos.nTransitionFrames == 0) return transitionStart;
  return transitionStart + app::kTimelineTransitionWidth * (static_cast<float>(pos.nPosInTransition) /
                                                            static_cast<float>(pos.nTransitionFrames));
}

float songEndX(quint64 frame, quint64 showFrames, qsizetype slideCount, int defaultSlideFrames) {
  // Example: 3 slides end their last photo at 510 - 70 = 440.
  const float showEnd = static_cast<float>(slideCount) * app::kTimelineCellWidth - app::kTimelineTransitionWidth;
  // Frames at or before the show's end, or no default slide length, stay at showEnd.
  if (defaultSlideFrames <= 0 || frame <= showFrames) return showEnd;
  return showEnd + static_cast<float>(frame - showFrames) / static_cast<float>(defaultSlideFrames) *
                       app::kTimelineCellWidth;
}

int timelineScaleStep(int pixelsPerSecond, int direction) {
  // Halving truncates, so 75 steps out to 37 before the clamp.
  const int next = direction > 0 ? pixelsPerSecond * 2 : pixelsPerSecond / 2;
  return std::clamp(next, app::kTimelineScaleMinimum, app::kTimelineScaleMaximum);
}

QString showTimeText(quint64 seconds) {
  const quint64 minutes = seconds / 60;
  const quint64 rest = seconds % 60;
  // The width is a minimum, so 6000 s still prints "100:00"; 6060 s gives "101:00".
  const int width = seconds < 6060 ? 2 : 3;
  return QString("%1:%2").arg(minutes, width, 10, QChar('0')).arg(rest, 2, 10, QChar('0'));
}

QString elapsedTimeText(qint64 seconds) {
  return QString("%1:%2").arg(seconds / 60, 2, 10, QChar('0')).arg(seconds % 60, 2, 10, QChar('0'));
}

}  // namespace tessaly
