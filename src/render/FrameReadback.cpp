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
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, dst);
}

void readTargetBlue(int width, int height, void* dst) {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // One byte a pixel: rows of any width stay tightly packed.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_BLUE, GL_UNSIGNED_BYTE, dst);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void finishGL() { glFinish(); }

PixelReadbackRing::~PixelReadbackRing() {
  if (GLContext::isAnyCurrent() && (buffers_[0] || buffers_[1])) {
    const GLuint names[2] = {buffers_[0], buffers_[1]};
    glDeleteBuffers(2, names);
  }
}

void PixelReadbackRing::ensureBuffers(int width, int height) {
  if (buffers_[0] && width == width_ && height == height_) return;
  if (buffers_[0]) {
    const GLuint names[2] = {buffers_[0], buffers_[1]};
    glDeleteBuffers(2, names);
  }
  GLuint names[2] = {0, 0};
  glGenBuffers(2, names);
  const GLsizeiptr bytes = GLsizeiptr(width) * height * 4;
  for (GLuint name : names) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  buffers_[0] = names[0];
  buffers_[1] = names[1];
  width_ = width;
  height_ = height;
  next_ = 0;
  pending_ = 0;
}

void bindTargetForReading(const FrameBufferObject& target) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
}

void PixelReadbackRing::queue(int width, int height, bool bgra) {
  ensureBuffers(width, height);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[next_]);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  next_ ^= 1;
  if (pending_ < 2) ++pending_;
}

const std::uint8_t* PixelReadbackRing::mapOldest() {
  if (pending_ == 0) return nullptr;
  const int oldest = pending_ == 2 ? next_ : next_ ^ 1;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[oldest]);
  void* p = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return static_cast<const std::uint8_t*>(p);
}

void PixelReadbackRing::unmapOldest() {
  if (pending_ == 0) return;
  const int oldest = pending_ == 2 ? next_ : next_ ^ 1;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[oldest]);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  --pending_;
}

}  // namespace tessaly
