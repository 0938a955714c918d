#pragma once
// Values every drawing path of the renderer shares.

#include <array>
#include <atomic>

namespace tessaly {

// Width / height of the render target slide drawing addresses now. Set by
// the preview's viewport fitting, by the director when it binds a target and
// by the export thread; read by slide drawing for its aspect fit.
extern std::atomic<float> g_screenRatio;

// The preview view's backing scale (device pixels per point).
extern std::atomic<float> gRetinaScaleFactor;

// The movement record of the transitions that move whole slides: slide
// drawing adds [0] to x, subtracts [1] from y (positive moves the picture
// down) and adds [2] to the depth. The other six are kept zero.
using MyMovement = std::array<float, 9>;

}  // namespace tessaly
