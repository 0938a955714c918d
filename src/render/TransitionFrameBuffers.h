#pragma once
// Draws one frame of a transition into an output target. Frame-buffer
// transitions first get both slides rendered into two frame buffers sized
// like the output (so they are not distorted, and an export's transitions
// are drawn at the export's size); self-drawing transitions draw straight
// into the output. The director keeps one of these.
//
// Threads: the drawing thread, with a context current.

#include "render/FrameBufferObject.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>

namespace tessaly {

class SlideshowImageObject;
class SlideshowTransition;
class StageBackground;

class TransitionFrameBuffers {
 public:
  struct Output {
    int width = 0;   // pixels of the target the frame ends up in
    int height = 0;
    // Binds that target and its viewport (the preview's framebuffer and
    // letterboxed viewport, or the export's offscreen frame buffer).
    std::function<void()> bind;
    // Binds it for a flat transition frame (layers at one depth, drawn in
    // order): without a depth buffer where the target can. Unset: bind.
    std::function<void()> bindFlat;
  };

  // Frame `position` of `transition` from `current` (drawn at its span frame
  // `slideFrame`, texture unit 0) to `next` (at `position`, unit 1).
  void drawTransitionFrame(SlideshowTransition& transition, SlideshowImageObject& current, quint64 slideFrame,
                           SlideshowImageObject& next, quint64 position, StageBackground* background,
                           const Output& output);

  // Makes both frame buffers at w x h ahead of the first transition.
  void prepare(int width, int height);
  // Deletes the frame buffers made in the current context (an export's,
  // as its context ends); the next transition makes them again.
  void releaseMadeInCurrentContext();
  FrameBufferObject& fboSlideOne() { return fboSlideOne_; }
  FrameBufferObject& fboSlideTwo() { return fboSlideTwo_; }

 private:
  FrameBufferObject fboSlideOne_;
  FrameBufferObject fboSlideTwo_;
};

}  // namespace tessaly
