#pragma once
// Pictures of slides that change with time: the current frame of a video
// clip, or of a composition. Slide drawing asks the installed provider for
// the picture of a clip or composition slide at the frame it draws; the
// clip reader and the composition renderer install one at start-up. Without
// a provider such slides draw nothing of their own over the background.

#include "model/SlideItem.h"

#include <cstdint>

namespace tessaly {

struct SlideFrame {
  std::uint32_t texture = 0;  // GL texture name in the drawing context's share group; 0: none
  int width = 0;              // picture size in pixels
  int height = 0;
  // How the recording was turned: 0 a quarter turn, 1 a quarter turn the
  // other way, 2 half a turn, 3 upright. Drawing turns it back.
  int orientation = 3;
  // Clip frames: bytes in A, R, G, B order uploaded as RGBA, stored top row
  // first (the other way up from pictures). Compositions: premultiplied
  // RGBA drawn by a frame buffer, like a slide drawn with flip NO.
  bool clipFrame = false;
};

class SlideFrameProvider {
 public:
  virtual ~SlideFrameProvider() = default;
  // The picture of `slide` at `frame` of its drawing span (`seconds` =
  // frame / frame rate). Called on the drawing thread with its context
  // current; the texture must stay valid until the next call for the slide.
  virtual SlideFrame frameForSlide(SlideItem& slide, quint64 frame, double seconds) = 0;
};

// The process-wide provider (not owned); nullptr removes it. Install before
// drawing starts.
void setSlideFrameProvider(SlideFrameProvider* provider);
SlideFrameProvider* slideFrameProvider();

}  // namespace tessaly
