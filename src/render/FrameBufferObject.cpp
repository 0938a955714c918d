#include "render/FrameBufferObject.h"

#include "model/SlideshowProject.h"
#include "platform/gl/GLContext.h"
#include "render/GLHeaders.h"
#include "render/TextureUploadGate.h"

namespace tessaly {

FrameBufferObject::~FrameBufferObject() { release(); }

void FrameBufferObject::release() {
  if (GLContext::isAnyCurrent()) {
    const GLuint rb = depthRenderbuffer_, fb = framebuffer_, tex = texture_;
    if (rb) glDeleteRenderbuffers(1, &rb);
    if (fb) glDeleteFramebuffers(1, &fb);
    if (tex) glDeleteTextures(1, &tex);
  }
  depthRenderbuffer_ = framebuffer_ = texture_ = 0;
  depthAllocated_ = false;
}

bool FrameBufferObject::initFBOWithWidth(int width, int height) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
  maxRenderbufferSize_ = limit;
  if (width <= 0 || height <= 0 || limit <= width || limit <= height) return false;
  release();
  texWidth_ = width;
  texHeight_ = height;

  const TextureUploadGate::Hold turn = TextureUploadGate::forUpload();
  GLuint fb = 0, rb = 0, tex = 0;
  glGenFramebuffers(1, &fb);
  glGenRenderbuffers(1, &rb);
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Stored as blue, green, red, alpha (named by the format): the software
  // renderer's fast path for plain textured quads needs targets and
  // textures laid out that way, and exports read frames back in that order.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  framebuffer_ = fb;
  depthRenderbuffer_ = rb;
  texture_ = tex;
  return true;
}

bool FrameBufferObject::initFBO() {
  auto project = SlideshowProject::mainProject();
  if (!project) return false;
  return initFBOWithWidth(project->nScreenWidth(), project->nScreenHeight());
}

bool FrameBufferObject::ensureSize(int width, int height) {
  if (framebuffer_ != 0 && width == texWidth_ && height == texHeight_) return true;
  return initFBOWithWidth(width, height);
}

bool FrameBufferObject::switchToFBO(Depth depth) {
  const bool withDepth = depth == Depth::With;
  if (withDepth) {
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer_);
    // The depth storage only changes with the size, which makes a new target.
    if (!depthAllocated_) {
      const TextureUploadGate::Hold turn = TextureUploadGate::forUpload();
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, texWidth_, texHeight_);
      depthAllocated_ = true;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, withDepth ? depthRenderbuffer_ : 0);
  if (framebuffer_ == 0 || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(withDepth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
  glViewport(0, 0, texWidth_, texHeight_);
  return true;
}

void FrameBufferObject::setNearestSampling(bool nearest) {
  if (texture_ == 0) return;
  const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

bool FrameBufferObject::switchbackToSystemFBO() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

}  // namespace tessaly
