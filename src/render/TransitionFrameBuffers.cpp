#include "render/TransitionFrameBuffers.h"

#include "render/GLHeaders.h"
#include "render/RenderGlobals.h"
#include "render/SlideshowImageObject.h"
#include "render/transitions/SlideshowTransition.h"

namespace tessaly {

void TransitionFrameBuffers::prepare(int width, int height) {
  fboSlideOne_.ensureSize(width, height);
  fboSlideTwo_.ensureSize(width, height);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void TransitionFrameBuffers::releaseMadeInCurrentContext() {
  fboSlideOne_.releaseIfMadeInCurrentContext();
  fboSlideTwo_.releaseIfMadeInCurrentContext();
}

void TransitionFrameBuffers::drawTransitionFrame(SlideshowTransition& transition, SlideshowImageObject& current,
                                                 quint64 slideFrame, SlideshowImageObject& next, quint64 position,
                                                 StageBackground* background, const Output& output) {
  const float ratio = output.height > 0 ? static_cast<float>(output.width) / static_cast<float>(output.height) : 1.0f;
  transition.setTransitionBackground(background);
  transition.setCurrentSlideshow(&current);
  transition.setNextSlideshow(&next);

  if (transition.bNeedFBO()) {
    // The frame buffers' textures were sampled by the last transition frame;
    // unbound, they are plain render targets again (no feedback to check).
    for (int unit = 0; unit < 3; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    const struct {
      FrameBufferObject& target;
      SlideshowImageObject& slide;
      quint64 frame;
      int unit;
    } passes[2] = {{fboSlideOne_, current, slideFrame, 0}, {fboSlideTwo_, next, position, 1}};
    for (const auto& pass : passes) {
      glPushAttrib(GL_VIEWPORT_BIT);
      // Sized like the output, so the slide is fitted to the output's shape.
      pass.target.ensureSize(output.width, output.height);
      g_screenRatio.store(ratio);
      // The slides are flat frames: no depth buffer needed.
      pass.target.switchToFBO(FrameBufferObject::Depth::Without);
      pass.slide.playSlideshow(pass.frame, pass.unit, false, true);
      glPopAttrib();
    }
    // A flat transition's layers all pass a less-or-equal depth test: the
    // depth buffer changes nothing there and is left off where it can be.
    if (transition.drawsFlat() && output.bindFlat)
      output.bindFlat();
    else if (output.bind)
      output.bind();
    g_screenRatio.store(ratio);
    fboSlideOne_.setNearestSampling(transition.samplesFramesOneToOne());
    fboSlideTwo_.setNearestSampling(transition.samplesFramesOneToOne());
    transition.setCurrentTextureID(fboSlideOne_.texture());
    transition.setNextTextureID(fboSlideTwo_.texture());
    transition.transition(position);
  } else {
    if (transition.drawsFlat() && output.bindFlat)
      output.bindFlat();
    else if (output.bind)
      output.bind();
    g_screenRatio.store(ratio);
    transition.setCurrentTextureID(fboSlideOne_.texture());
    transition.setNextTextureID(fboSlideTwo_.texture());
    transition.transition(position, slideFrame);
  }
}

}  // namespace tessaly
