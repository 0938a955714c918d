/*
 * Implements the export's flipped copy pass and reads of the bound target. beginFlippedDraw binds
 * and clears the target and binds the source texture to unit 0. Callers may set uniforms before
 * endFlippedDraw, which draws the full quad with the flipped coordinates and flushes.
 */
#include "render/FrameReadback.h"

#include "platform/gl/GLContext.h"
#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"

namespace tessaly {

namespace {

// The flip: the target's top-left corner (-1, 1) takes texture row 0.
const float kFlipTexCoords[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};

}  // namespace

void beginFlippedDraw(const ShaderProgramObject& program, FrameBufferObject& target, std::uint32_t sourceTexture) {
  target.switchToFBO();
  // Depth test and blending off, so the quad overwrites every pixel of the cleared target instead
  // of being tested against its depth or mixed with it.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  program.useMe();
  draw::bindTexture(program, "texture", 0, sourceTexture);
}

void endFlippedDraw(const ShaderProgramObject& program) {
  draw::drawArrays(program, draw::kFullQuad, kFlipTexCoords);
  glFlush();
}

void drawFrameFlipped(const ShaderProgramObject& program, FrameBufferObject& target, std::uint32_t sourceTexture) {
  beginFlippedDraw(program, target, sourceTexture);
  endFlippedDraw(program);
}

void setUniform1f(const ShaderProgramObject& program, const char* name, float value) {
  glUniform1f(program.uniformValue(QString::fromLatin1(name)), value);
}

void setUniform4f(const ShaderProgramObject& program, const char* name, float x, float y, float z, float w) {
  glUniform4f(program.uniformValue(QString::fromLatin1(name)), x, y, z, w);
}

void readTargetRGBA(int width, int height, void* dst) {
  // With no pixel pack buffer bound, glReadPixels writes into client memory at dst rather than
  // into a buffer object.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Four-byte pixels make every row a multiple of 4 bytes, so rows stay tightly packed at any
  // width.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, dst);
}

void readTargetBGRA(int width, int height, void* dst) {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, dst);
}

void readTargetBlue(int width, int height, void* dst) {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // One byte a pixel: rows of any width stay tightly packed.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_BLUE, GL_UNSIGNED_BYTE, dst);
  // Puts back GL's default alignment of 4 for later reads that do not set it themselves.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void finishGL() { glFinish(); }

void flushGL() { glFlush(); }

void bindTargetForReading(const FrameBufferObject& target) {
  // GL_FRAMEBUFFER binds the target for both reading and drawing.
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
}

}  // namespace tessaly
