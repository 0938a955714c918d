#include "render/transitions/SlideshowTransitionDoor.h"

#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/ShaderPrograms.h"

#include <cmath>

namespace tessaly {

namespace {
// One door panel, a strip of 4 corners, and the halves of the picture it
// carries (frame-buffer textures: t = 0 at the top).
constexpr float kPanel[12] = {-0.5f, -1.0f, 0.0f, 0.5f, -1.0f, 0.0f, -0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f};
constexpr float kLeftHalf[8] = {0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f};
constexpr float kRightHalf[8] = {0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f};
}  // namespace

SlideshowTransitionDoor::SlideshowTransitionDoor() = default;

void SlideshowTransitionDoor::transition(quint64 position) {
  draw::beginFrame();
  const float t = 3.1415927f * progress(position);
  animationTime_ = t;
  const float s = std::sin(t / 2.0f);
  const float open = 90.0f * s * s * s;
  ShaderProgramObject& program = *onetextureShader();
  program.useMe();
  const ESMatrix projection = draw::standardProjection();

  // The incoming picture comes forward from depth -1.2 to -1.0.
  esMatrixLoadIdentity(&modelView_);
  esTranslate(&modelView_, 0.0f, 0.0f, 0.2f * s - 1.2f);
  draw::setMatrix(program, "mvp", draw::multiply(modelView_, projection));
  drawTexture(nextTextureID(), 0, kTransitionQuad, kTransitionTexCoords);

  // The doors: each half of the outgoing picture turns about its outer edge.
  const struct {
    float shift, angle, hingeX;
    const float* texCoords;
  } doors[2] = {{0.5f, open, -1.0f, kLeftHalf}, {-0.5f, -open, 1.0f, kRightHalf}};
  for (const auto& door : doors) {
    esMatrixLoadIdentity(&modelView_);
    esTranslate(&modelView_, door.hingeX, 0.0f, -1.0f);
    esRotate(&modelView_, door.angle, 0.0f, 1.0f, 0.0f);
    esTranslate(&modelView_, door.shift, 0.0f, 0.0f);
    draw::setMatrix(program, "mvp", draw::multiply(modelView_, projection));
    draw::bindTexture(program, "texture", 1, currentTextureID());
    draw::drawArrays(program, kPanel, door.texCoords, nullptr, 4, true);
  }
}

}  // namespace tessaly
