#pragma once
// Where a frame lies in a show.
//
// Slides lie back to back from the fade-in: slide i starts at S_i (S_0 = the
// fade-in frames, S_(i+1) = S_i + P_i + T_i), its photo phase is
// [S_i, S_i + P_i) and its transition into slide i+1 is
// [S_i + P_i, S_i + P_i + T_i). P and T are the slides' photo and
// transition frame counts.
//
// Pure functions of their arguments; any thread.

#include "model/SlideItem.h"

#include <QList>
#include <QtGlobal>

#include <vector>

namespace tessaly {

struct SlideshowPosition {
  quint64 nSlideIndex = 0;        // the slide that owns the frame
  // Frame within the slide's drawing span, which begins with the previous
  // slide's transition (the fade-in for the first slide).
  quint64 nSlideFrame = 0;
  bool bInPhoto = false;          // in the slide's photo phase
  bool bInFadeIn = false;         // in the show's opening fade-in
  bool bInFadeOut = false;        // always false: there is no fade-out pass
  quint64 nPhotoFrames = 0;       // P of the slide
  quint64 nTransitionFrames = 0;  // T of the slide
  quint64 nPosInTransition = 0;   // frames since its transition began (0 in the photo phase)
  quint64 nRestOfTransition = 0;  // T - nPosInTransition (0 in the photo phase)
  quint64 nFrameFromSlideStart = 0;  // frames since its photo phase began

  friend bool operator==(const SlideshowPosition&, const SlideshowPosition&) = default;
};

// Photo and transition frames of one slide.
struct SlideFrameCounts {
  quint64 photo = 0;
  quint64 transition = 0;
  friend bool operator==(const SlideFrameCounts&, const SlideFrameCounts&) = default;
};

// The position of `frame`. Before the fade-in ends: index 0 with bInFadeIn.
// With no slides, or past the last slide: index 0 with bInPhoto and every
// other field 0.
SlideshowPosition slideshowPositionAt(quint64 frame, const std::vector<SlideFrameCounts>& slides, quint64 fadeIn);
// The same over slides' own frame counts (nPhotoDuration, nTransitionDuration).
SlideshowPosition slideshowPositionAt(quint64 frame, const QList<SlideItemPtr>& slides, quint64 fadeIn);

// The frame counts of each slide, in order; a clip that is the last slide
// counts its transition part as more of itself.
std::vector<SlideFrameCounts> slideFrameCounts(const QList<SlideItemPtr>& slides);

}  // namespace tessaly
