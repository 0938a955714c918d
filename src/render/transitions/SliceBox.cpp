/*
 * Draws the slice and box pieces over the staying picture, each cut to the target, with texture
 * coordinates taken from the cut corners so that trimming a piece trims what it samples. Blending
 * is put back to ordinary at the end.
 */
#include "render/transitions/SliceBox.h"

#include "render/DrawHelpers.h"
#include "render/ShaderPrograms.h"
#include "render/transitions/SlideshowTransition.h"

#include <algorithm>

namespace tessaly {

void drawSliceBoxes(const std::vector<SliceBox>& pieces, std::uint32_t stayingTexture, std::uint32_t otherTexture) {
  ShaderProgramObject& one = *onetextureShader();
  one.useMe();
  draw::setMatrix(one, "mvp", draw::standardMvp(0.0f, 0.0f, -1.0f));
  draw::opaqueLayer();
  draw::bindTexture(one, "texture", 0, stayingTexture);
  draw::drawArrays(one, kTransitionQuad, kTransitionTexCoords);

  for (const SliceBox& piece : pieces) {
    // A piece wholly off the target, or with no width or height, ends with x1 <= x0 or y1 <= y0
    // and is skipped.
    const float x0 = std::max(-1.0f, piece.left + piece.offset_X);
    const float x1 = std::min(1.0f, piece.right + piece.offset_X);
    const float y0 = std::max(-1.0f, piece.bottom + piece.offset_Y);
    const float y1 = std::min(1.0f, piece.top + piece.offset_Y);
    if (x1 <= x0 || y1 <= y0) continue;
    const float corners[4][2] = {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
    float positions[12], own[8], screen[8];
    for (int i = 0; i < 4; ++i) {
      const float x = corners[i][0], y = corners[i][1];
      positions[i * 3] = x;
      positions[i * 3 + 1] = y;
      positions[i * 3 + 2] = 0.0f;
      // The piece's own content comes from its home position.
      own[i * 2] = (x - piece.offset_X + 1.0f) / 2.0f;
      // Example: home -1..0 with offset_X 0.5 is drawn at -0.5..0.5, with own s running 0..0.5 and
      // screen s 0.25..0.75; t is flipped, 0 being the top row.
      own[i * 2 + 1] = (1.0f - (y - piece.offset_Y)) / 2.0f;
      screen[i * 2] = (x + 1.0f) / 2.0f;
      screen[i * 2 + 1] = (1.0f - y) / 2.0f;
    }
    // The piece shows its own part of the staying picture mixed with the
    // other picture where it lies, by the piece's blend factor: two layers.
    const float blend = std::clamp(piece.slicesBlendFactor, 0.0f, 1.0f);
    // Blend 0 draws only the own layer, and blend 1 only the other layer at full opacity.
    if (blend < 1.0f) {
      draw::opaqueLayer();
      draw::bindTexture(one, "texture", 1, stayingTexture);
      draw::drawArrays(one, positions, own);
    }
    if (blend > 0.0f) {
      draw::constantOpacityLayer(blend);
      draw::bindTexture(one, "texture", 2, otherTexture);
      draw::drawArrays(one, positions, screen);
    }
  }
  draw::ordinaryBlending();
}

}  // namespace tessaly
