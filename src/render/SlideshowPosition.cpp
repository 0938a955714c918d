/*
 * Maps a show-wide frame number to the slide that owns it and to its phase within that slide. It
 * walks the slides' photo and transition counts back to back, starting after the fade-in. The
 * overload over a slide list first turns the slides into those counts.
 */
#include "render/SlideshowPosition.h"

namespace tessaly {

SlideshowPosition slideshowPositionAt(quint64 frame, const std::vector<SlideFrameCounts>& slides, quint64 fadeIn) {
  SlideshowPosition pos;
  if (frame < fadeIn) {
    pos.bInFadeIn = true;
    return pos;
  }
  pos.bInPhoto = true;  // the record of an empty list, and of frames past the show
  quint64 start = fadeIn;
  for (size_t i = 0; i < slides.size(); ++i) {
    const quint64 p = slides[i].photo, t = slides[i].transition;
    if (frame < start + p + t) {
      const quint64 d = frame - start;
      // The drawing span begins with the lead-in. For example, with a fade-in of 30 and a first
      // slide with P=100, frame 50 gives d=20 and nSlideFrame=50.
      const quint64 lead = i == 0 ? fadeIn : slides[i - 1].transition;
      pos.nSlideIndex = i;
      pos.nSlideFrame = lead + d;
      pos.nPhotoFrames = p;
      pos.nTransitionFrames = t;
      pos.nFrameFromSlideStart = d;
      pos.bInPhoto = d < p;
      if (!pos.bInPhoto) {
        pos.nPosInTransition = d - p;
        // Counts down to 1 on the transition's last frame, so it is never 0 here.
        pos.nRestOfTransition = t - (d - p);
      }
      return pos;
    }
    start += p + t;
  }
  return pos;
}

std::vector<SlideFrameCounts> slideFrameCounts(const QList<SlideItemPtr>& slides) {
  std::vector<SlideFrameCounts> counts;
  counts.reserve(static_cast<size_t>(slides.size()));
  for (qsizetype i = 0; i < slides.size(); ++i) {
    const SlideItemPtr& slide = slides[i];
    if (!slide) {
      // A null slide keeps its place with zero frames, so indices match the list, and the walk
      // skips past it.
      counts.push_back({});
    } else if (i + 1 == slides.size() && slide->playsTransitionAsLastSlide()) {
      // A last clip shows its tail as more of itself: there is nothing to
      // cross into.
      counts.push_back({slide->nPhotoDuration() + slide->nTransitionDuration(), 0});
    } else {
      counts.push_back({slide->nPhotoDuration(), slide->nTransitionDuration()});
    }
  }
  return counts;
}

SlideshowPosition slideshowPositionAt(quint64 frame, const QList<SlideItemPtr>& slides, quint64 fadeIn) {
  return slideshowPositionAt(frame, slideFrameCounts(slides), fadeIn);
}

}  // namespace tessaly
