/*
 * Cross-fades the current picture into the next through the one_gray_texture shader, drawn flat
 * over the whole frame. Each run, initTransition picks a gray flag and one of the seven
 * three-float tint rows. Every frame, transition passes those choices and the progress for the
 * position to the shader as uniforms.
 */
#include "render/transitions/SlideshowTransitionGrayscale.h"

#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/RenderRandom.h"
#include "render/ShaderPrograms.h"

namespace tessaly {

namespace {
constexpr float kTints[7][3] = {{1.2f, 1.0f, 0.8f}, {0.3f, 1.8f, 0.3f}, {1.8f, 1.8f, 0.3f}, {0.3f, 0.3f, 1.8f},
                                {1.8f, 0.3f, 0.3f}, {1.8f, 0.3f, 1.8f}, {0.3f, 1.8f, 1.8f}};
}

SlideshowTransitionGrayscale::SlideshowTransitionGrayscale() { initTransition(); }

void SlideshowTransitionGrayscale::initTransition() {
  fBlendFactor_ = 0.0f;
  // renderRand() % 2 gives 0 or 1, passed to the shader as the float bGray.
  bGray_ = static_cast<float>(renderRand() % 2);
  const int row = renderRand() % 7;
  std::copy(kTints[row], kTints[row] + 3, bColor_);
}

void SlideshowTransitionGrayscale::transition(quint64 position) {
  ShaderProgramObject& program = *one_gray_textureShader();
  beginFlatFrame(program);
  draw::setFloat(program, "bGray", bGray_);
  // total is fixed at 1, so the shader receives progress(position) as current against that whole.
  draw::setFloat(program, "total", 1.0f);
  fBlendFactor_ = progress(position);
  draw::setFloat(program, "current", fBlendFactor_);
  glUniform3f(program.uniformValue("colorBlend"), bColor_[0], bColor_[1], bColor_[2]);
  draw::bindTexture(program, "texture", 0, currentTextureID());
  draw::bindTexture(program, "texture1", 1, nextTextureID());
  drawFullQuad(program, true);
  endFlatFrame();
}

}  // namespace tessaly
