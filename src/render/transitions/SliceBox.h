#pragma once
// The pieces of the slice and box transitions, and how they are drawn.
//
// A piece is a rectangle of the full target (x and y in -1..1) that may be
// displaced from its home and carries a blend: 0 shows the "staying"
// picture's content that belongs at its home (it moves with the piece), 1
// shows the other picture as it lies on screen. Pieces are cut to the
// target; their texture coordinates are trimmed with them.

#include <cstdint>
#include <vector>

namespace tessaly {

class ShaderProgramObject;

struct SliceBox {
  float left = -1.0f, right = 1.0f, bottom = -1.0f, top = 1.0f;  // home rectangle
  float offset_X = 0.0f;  // current displacement
  float offset_Y = 0.0f;
  float slicesBlendFactor = 0.0f;
  float displacement = 0.0f;    // slices: signed travel along their axis
  float offsetBoxBlend = 0.0f;  // boxes: frame at which the box starts to fade
};

// Draws the staying picture over the whole target, then every piece: its own
// part of the staying picture (from its home position) mixed with the other
// picture where the piece lies, by the piece's blend factor, as two
// one-texture layers. Both pictures are frame-buffer textures (top row
// first). Call inside a flat frame.
void drawSliceBoxes(const std::vector<SliceBox>& pieces, std::uint32_t stayingTexture, std::uint32_t otherTexture);

}  // namespace tessaly
