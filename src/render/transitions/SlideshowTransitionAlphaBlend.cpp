#include "render/transitions/SlideshowTransitionAlphaBlend.h"

#include "render/DrawHelpers.h"
#include "render/ShaderPrograms.h"

namespace tessaly {

SlideshowTransitionAlphaBlend::SlideshowTransitionAlphaBlend() { initTransition(); }

void SlideshowTransitionAlphaBlend::initTransition() { fBlendFactor_ = 0.0f; }

void SlideshowTransitionAlphaBlend::transition(quint64 position) {
  ShaderProgramObject& program = *onetextureShader();
  beginFlatFrame(program);
  // The blend follows the position, so a frame dropped by the preview does
  // not leave the fade short of the incoming picture at the end.
  fBlendFactor_ = progress(position);
  draw::opaqueLayer();
  draw::bindTexture(program, "texture", 0, currentTextureID());
  drawFullQuad(program, false);
  if (fBlendFactor_ > 0.0f) {
    draw::constantOpacityLayer(fBlendFactor_);
    draw::bindTexture(program, "texture", 1, nextTextureID());
    drawFullQuad(program, false);
  }
  draw::ordinaryBlending();
  endFlatFrame();
}

}  // namespace tessaly
