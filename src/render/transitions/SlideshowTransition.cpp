#include "render/transitions/SlideshowTransition.h"

#include "model/SlideshowProject.h"
#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowImageObject.h"
#include "render/StageBackground.h"

#include <algorithm>

namespace tessaly {

const float kTransitionQuad[12] = {-1.0f, 1.0f, 0.0f, -1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
const float kTransitionTexCoords[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};

SlideshowTransition::SlideshowTransition()
    : nTotalTransitionFrame_(4 * static_cast<int>(SlideshowProject::ulFrameRate())) {}

SlideshowTransition::~SlideshowTransition() = default;

void SlideshowTransition::initTransition() { draw::beginFrame(); }

void SlideshowTransition::transition(quint64) {}

void SlideshowTransition::transition(quint64, quint64) {}

void SlideshowTransition::setNTotalTransitionFrame(int frames) {
  if (frames == nTotalTransitionFrame_) return;
  nTotalTransitionFrame_ = frames;
  transitionLengthChanged();
}

float SlideshowTransition::progress(quint64 position) const {
  if (nTotalTransitionFrame_ <= 0) return 1.0f;
  return std::clamp(static_cast<float>(position) / static_cast<float>(nTotalTransitionFrame_), 0.0f, 1.0f);
}

void SlideshowTransition::renderImageWithOneTextureShader(std::uint32_t texture, int unit) {
  ShaderProgramObject& program = *onetextureShader();
  program.useMe();
  esMatrixLoadIdentity(&modelView_);
  esTranslate(&modelView_, 0.0f, 0.0f, -1.0f);
  esMatrixLoadIdentity(&projection_);
  esOrtho(&projection_, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
  mvp_ = draw::multiply(modelView_, projection_);
  draw::setMatrix(program, "mvp", mvp_);
  draw::bindTexture(program, "texture", unit, texture);
  draw::drawArrays(program, kTransitionQuad, kTransitionTexCoords);
}

void SlideshowTransition::drawTexture(std::uint32_t texture, int unit, const float* verts, const float* texCoords) {
  ShaderProgramObject& program = *onetextureShader();
  draw::bindTexture(program, "texture", unit, texture);
  draw::drawArrays(program, verts, texCoords);
}

void SlideshowTransition::beginFlatFrame(ShaderProgramObject& program) {
  draw::beginFrame();
  // The layers of a 2D frame lie at (nearly) the same depth; later ones
  // must still show.
  glDepthFunc(GL_LEQUAL);
  program.useMe();
  esMatrixLoadIdentity(&modelView_);
  esTranslate(&modelView_, 0.0f, 0.0f, -1.0f);
  projection_ = draw::standardProjection();
  mvp_ = draw::multiply(modelView_, projection_);
  draw::setMatrix(program, "mvp", mvp_);
}

void SlideshowTransition::endFlatFrame() { glDepthFunc(GL_LESS); }

void SlideshowTransition::drawMovedSlides(quint64 position, quint64 currentPos, const MyMovement& a,
                                          const MyMovement& b) {
  SlideshowTransition::initTransition();
  // Every layer here is a flat quad facing the viewer at one depth, so the
  // order of drawing can do what a depth test would, and without the test
  // the software renderer draws each as a plain textured rectangle (several
  // times cheaper). The background lies at depth -3, behind anywhere the
  // slides travel (-2.5 at the farthest): it goes first.
  glDisable(GL_DEPTH_TEST);
  if (transitionBackground_) transitionBackground_->DrawFlatLayer(true);
  // Then the farther slide, then the nearer one on top of it. At equal
  // depths the outgoing slide stays on top, as it would under a less-than
  // test with it drawn first.
  const auto drawCurrent = [&] {
    if (currentSlideshow_) currentSlideshow_->playSlideshowWithData(static_cast<int>(currentPos), a, 0);
  };
  const auto drawNext = [&] {
    if (nextSlideshow_) nextSlideshow_->playSlideshowWithData(static_cast<int>(position), b, 1);
  };
  if (b[2] > a[2]) {
    drawCurrent();
    drawNext();
  } else {
    drawNext();
    drawCurrent();
  }
}

void SlideshowTransition::drawFullQuad(ShaderProgramObject& program, bool twoCoordinates) {
  draw::drawArrays(program, kTransitionQuad, kTransitionTexCoords, twoCoordinates ? kTransitionTexCoords : nullptr);
}

}  // namespace tessaly
