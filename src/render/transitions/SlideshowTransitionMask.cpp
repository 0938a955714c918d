/*
 * Wipes from the outgoing picture to the incoming one through a gray mask picture chosen by
 * number, 1 to 50. initTransition picks the number at random or from a picker index, and
 * chooseMask only records it. transition loads the mask texture on the first frame after the
 * number changes, then binds the mask, both pictures and the progress to the transition shader.
 */
#include "render/transitions/SlideshowTransitionMask.h"

#include "platform/Bundle.h"
#include "render/DrawHelpers.h"
#include "render/RenderRandom.h"
#include "render/ShaderPrograms.h"
#include "render/TextureObject.h"

namespace tessaly {

// renderRand() % 50 + 1 gives 1..50, the same 1-based range the picker's index + 1 gives.
SlideshowTransitionMask::SlideshowTransitionMask() { chooseMask(renderRand() % kMaskCount + 1); }

SlideshowTransitionMask::~SlideshowTransitionMask() = default;

void SlideshowTransitionMask::chooseMask(int number) {
  fBlendFactor_ = 0.0f;
  maskNumber_ = number;
}

void SlideshowTransitionMask::initTransition() { chooseMask(renderRand() % kMaskCount + 1); }

void SlideshowTransitionMask::initTransition(int index) { chooseMask(index + 1); }

void SlideshowTransitionMask::transition(quint64 position) {
  // The mask is loaded here, on the drawing thread with its context current.
  if (loadedMask_ != maskNumber_) {
    maskTexture_ = std::make_unique<TextureObject>();
    // The number is zero-padded to two digits, so mask 7 loads 07.jpg from the masks resources.
    const QString path = Bundle::main().pathForResource(QString::asprintf("%02d", maskNumber_), "jpg", "masks");
    // On failure the texture is dropped, but loadedMask_ still records the number, so the file is
    // not retried every frame and texture 0 is bound in its place.
    if (!maskTexture_->LoadImage_mask(path)) maskTexture_.reset();
    loadedMask_ = maskNumber_;
    if (maskTexture_) textRatio_ = maskTexture_->textRatio();
  }
  ShaderProgramObject& program = *transitionShader();
  beginFlatFrame(program);
  fBlendFactor_ = progress(position);
  draw::setFloat(program, "BlendFactor", fBlendFactor_);
  draw::bindTexture(program, "texture", 0, maskTexture_ ? maskTexture_->textureID() : 0);
  draw::bindTexture(program, "texture1", 1, nextTextureID());
  draw::bindTexture(program, "texture2", 2, currentTextureID());
  drawFullQuad(program, false);
  endFlatFrame();
}

}  // namespace tessaly
