#pragma once
// Getting finished frames out of the GPU for the exports: a flipped copy
// pass and reads of the bound target.
// Call with a context of the frame's share group current.

#include "render/FrameBufferObject.h"
#include "render/ShaderProgramObject.h"

#include <cstdint>

namespace tessaly {

// Binds `target` (switchToFBO: cleared, viewport set) and draws the texture
// `sourceTexture` over it through `program` (attributes "position" and
// "texcoord", sampler "texture" on unit 0) turned upside down: the target's
// top-left samples the texture's row 0, so reading the target back from
// its bottom row upwards gives the source's rows from the top down.
void drawFrameFlipped(const ShaderProgramObject& program, FrameBufferObject& target, std::uint32_t sourceTexture);

// The same with extra uniforms set by `setUniforms` after the program is in
// use (the YUV passes).
template <typename F>
void drawFrameFlipped(const ShaderProgramObject& program, FrameBufferObject& target, std::uint32_t sourceTexture,
                      F&& setUniforms);

// Sets a float or vec4 uniform of the program in use.
void setUniform1f(const ShaderProgramObject& program, const char* name, float value);
void setUniform4f(const ShaderProgramObject& program, const char* name, float x, float y, float z, float w);

// Reads the rectangle (0, 0, width, height) of the bound target into `dst`:
// 4 bytes a pixel (RGBA), or 1 byte a pixel (the blue channel alone), rows
// tightly packed from the bottom row up.
void readTargetRGBA(int width, int height, void* dst);
// The same as blue, green, red, alpha (how export targets store pixels).
void readTargetBGRA(int width, int height, void* dst);
void readTargetBlue(int width, int height, void* dst);
// Waits until every GL command so far has been carried out.
void finishGL();
// Sends the GL commands so far to be carried out, without waiting.
void flushGL();

// Binds `target` for reading (and drawing) without clearing it.
void bindTargetForReading(const FrameBufferObject& target);

// ---- template ----------------------------------------------------------------------
void beginFlippedDraw(const ShaderProgramObject& program, FrameBufferObject& target, std::uint32_t sourceTexture);
void endFlippedDraw(const ShaderProgramObject& program);

template <typename F>
void drawFrameFlipped(const ShaderProgramObject& program, FrameBufferObject& target, std::uint32_t sourceTexture,
                      F&& setUniforms) {
  beginFlippedDraw(program, target, sourceTexture);
  setUniforms();
  endFlippedDraw(program);
}

}  // namespace tessaly
