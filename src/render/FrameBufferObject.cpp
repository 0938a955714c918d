#include "render/FrameBufferObject.h"

#include "model/SlideshowProject.h"
#include "platform/gl/GLContext.h"
#include "render/GLHeaders.h"
#include "render/TextureUploadGate.h"

#include <QObject>
#include <QOpenGLContext>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace tessaly {

namespace {

// Names a target released elsewhere left for its own context to delete (0
// for none).
struct RetiredNames {
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  GLuint texture = 0;
};

// Contexts that have made targets, each with the names other contexts
// handed back to it. An entry goes as its context is destroyed.
struct OwnerRecord {
  std::uint64_t serial = 0;
  std::vector<RetiredNames> retired;
};

std::mutex g_ownersLock;
std::unordered_map<QOpenGLContext*, OwnerRecord> g_owners;
std::uint64_t g_nextSerial = 1;

// The registration serial of `context`, registering it first.
std::uint64_t registerOwner(QOpenGLContext* context) {
  std::lock_guard lock(g_ownersLock);
  auto found = g_owners.find(context);
  if (found != g_owners.end()) return found->second.serial;
  const std::uint64_t serial = g_nextSerial++;
  g_owners.emplace(context, OwnerRecord{serial, {}});
  // Direct: the context may be destroyed on any thread; its framebuffers
  // go with it.
  QObject::connect(
      context, &QOpenGLContext::aboutToBeDestroyed, context,
      [context, serial] {
        std::lock_guard lock(g_ownersLock);
        auto entry = g_owners.find(context);
        if (entry != g_owners.end() && entry->second.serial == serial) g_owners.erase(entry);
      },
      Qt::DirectConnection);
  return serial;
}

}  // namespace

FrameBufferObject::~FrameBufferObject() { release(); }

bool FrameBufferObject::madeInCurrentContext() const {
  return GLContext::isAnyCurrent() && QOpenGLContext::currentContext() == owner_;
}

void FrameBufferObject::deleteRetiredFramebuffers() {
  if (!GLContext::isAnyCurrent()) return;
  std::vector<RetiredNames> names;
  {
    std::lock_guard lock(g_ownersLock);
    auto found = g_owners.find(QOpenGLContext::currentContext());
    if (found == g_owners.end() || found->second.retired.empty()) return;
    names.swap(found->second.retired);
  }
  for (const RetiredNames& name : names) {
    if (name.framebuffer) glDeleteFramebuffers(1, &name.framebuffer);
    if (name.renderbuffer) glDeleteRenderbuffers(1, &name.renderbuffer);
    if (name.texture) glDeleteTextures(1, &name.texture);
  }
}

void FrameBufferObject::release() {
  const GLuint rb = depthRenderbuffer_, fb = framebuffer_, tex = texture_;
  if (GLContext::isAnyCurrent() && (rb || fb || tex)) {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    // The texture and depth buffer are shared within the share group: they
    // are deleted here when the current context belongs to it (a group that
    // has gone took them along).
    const QOpenGLContextGroup* group = ownerGroup_.data();
    const bool sameGroup = current == owner_ || (group && group == current->shareGroup());
    if (current == owner_) {
      deleteRetiredFramebuffers();
      if (fb) glDeleteFramebuffers(1, &fb);
    } else {
      std::lock_guard lock(g_ownersLock);
      auto found = g_owners.find(owner_);
      if (found != g_owners.end() && found->second.serial == ownerSerial_)
        found->second.retired.push_back({fb, sameGroup ? 0u : rb, sameGroup ? 0u : tex});
    }
    if (sameGroup) {
      if (rb) glDeleteRenderbuffers(1, &rb);
      if (tex) glDeleteTextures(1, &tex);
    }
  }
  depthRenderbuffer_ = framebuffer_ = texture_ = 0;
  depthAllocated_ = false;
  owner_ = nullptr;
  ownerSerial_ = 0;
  ownerGroup_.clear();
}

bool FrameBufferObject::releaseIfMadeInCurrentContext() {
  if (framebuffer_ == 0 || !madeInCurrentContext()) return false;
  release();
  return true;
}

bool FrameBufferObject::initFBOWithWidth(int width, int height) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
  maxRenderbufferSize_ = limit;
  if (width <= 0 || height <= 0 || limit <= width || limit <= height) return false;
  release();
  deleteRetiredFramebuffers();
  texWidth_ = width;
  texHeight_ = height;
  owner_ = QOpenGLContext::currentContext();
  ownerSerial_ = owner_ ? registerOwner(owner_) : 0;
  ownerGroup_ = owner_ ? owner_->shareGroup() : nullptr;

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
  if (framebuffer_ != 0 && width == texWidth_ && height == texHeight_ && madeInCurrentContext()) return true;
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
