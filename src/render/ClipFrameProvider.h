#pragma once
// The pictures of clip and composition slides for slide drawing: a clip
// slide's current picture uploaded into its texture when it changes, a
// composition slide's renderer texture rendered at the slide's time.
// Installed with installSlidePictureSources() (PBufferRenderer.h).
//
// Threads: called on the drawing thread with its context current.

#include "render/SlideFrameProvider.h"

namespace tessaly {

class ClipFrameProvider : public SlideFrameProvider {
 public:
  SlideFrame frameForSlide(SlideItem& slide, quint64 frame, double seconds) override;
};

}  // namespace tessaly
