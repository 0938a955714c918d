#include "render/transitions/SlideshowTransitionFlipOver.h"

#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/RenderRandom.h"
#include "render/ShaderPrograms.h"
#include "render/StageBackground.h"

namespace tessaly {

SlideshowTransitionFlipOver::SlideshowTransitionFlipOver() {
  // A cube of side 2: at depth -2 its front face covers the target exactly.
  esGenCube(2.0f, &cubeVertices_, nullptr, &cubeTexCoords_, &cubeIndices_);
}

void SlideshowTransitionFlipOver::initTransition() { ndirection_ = renderRand() % 4; }

void SlideshowTransitionFlipOver::transition(quint64 position) {
  // No depth test: the cube turns in front of the background, which goes
  // down first, and the cube is convex, so its faces turned toward the
  // viewer are exactly the ones a depth test would leave visible and never
  // overlap; culling the faces turned away does the rest.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (transitionBackground()) transitionBackground()->DrawFlatLayer(true);
  draw::ordinaryBlending();
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);

  rCube_ = 90.0f * progress(position);
  esMatrixLoadIdentity(&modelView_);
  esTranslate(&modelView_, 0.0f, 0.0f, -2.0f);
  switch (ndirection_) {
    case 0:
      esRotate(&modelView_, rCube_, 1.0f, 0.0f, 0.0f);
      break;
    case 1:
      esRotate(&modelView_, -rCube_, 1.0f, 0.0f, 0.0f);
      break;
    case 2:
      esRotate(&modelView_, rCube_, 0.0f, 1.0f, 0.0f);
      break;
    default:
      esRotate(&modelView_, -rCube_, 0.0f, 1.0f, 0.0f);
      break;
  }
  mvp_ = draw::multiply(modelView_, draw::standardProjection());

  ShaderProgramObject& program = *onetextureShader();
  program.useMe();
  draw::setMatrix(program, "mvp", mvp_);
  const int pos = program.attriValue("position");
  const int tc = program.attriValue("texcoord");
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glVertexAttribPointer(static_cast<GLuint>(pos), 3, GL_FLOAT, GL_FALSE, 0, cubeVertices_.data());
  glEnableVertexAttribArray(static_cast<GLuint>(pos));
  glVertexAttribPointer(static_cast<GLuint>(tc), 2, GL_FLOAT, GL_FALSE, 0, cubeTexCoords_.data());
  glEnableVertexAttribArray(static_cast<GLuint>(tc));
  // The front face (indices 18..23) carries the outgoing picture; all the
  // others the incoming one.
  draw::bindTexture(program, "texture", 0, currentTextureID());
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, cubeIndices_.data() + 18);
  draw::bindTexture(program, "texture", 2, nextTextureID());
  glDrawElements(GL_TRIANGLES, 18, GL_UNSIGNED_SHORT, cubeIndices_.data());
  glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, cubeIndices_.data() + 24);
  glDisableVertexAttribArray(static_cast<GLuint>(pos));
  glDisableVertexAttribArray(static_cast<GLuint>(tc));
  glDisable(GL_CULL_FACE);
}

}  // namespace tessaly
