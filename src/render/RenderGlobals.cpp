/*
 * Defines the shared ratio and scale, starting at 16:9 and 1.
 */
#include "render/RenderGlobals.h"

namespace tessaly {

std::atomic<float> g_screenRatio{16.0f / 9.0f};
std::atomic<float> gRetinaScaleFactor{1.0f};

}  // namespace tessaly
