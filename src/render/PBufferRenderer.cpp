/*
 * Renders a composition into an offscreen frame buffer owned by a private GL context that shares
 * objects with the caller's, so the caller can draw the frame buffer's texture. create checks its
 * arguments, loads the composition, makes the own context and frame buffer, renders once at time
 * 0, and then sets the movie inputs. updateTextureForTime makes the own context current, sets
 * percentDone from the time and duration, renders, and puts back the caller's context, framebuffer
 * and viewport through SavedTarget. A mutex guards all state, and stop drops the composition so
 * later updates draw nothing.
 */
#include "render/PBufferRenderer.h"

#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/GLHeaders.h"

#include <QFileInfo>
#include <QOpenGLContext>

namespace tessaly {

namespace {
constexpr char kInputMoviePath[] = "MoviePath";
constexpr char kInputLooping[] = "Looping";
constexpr char kInputPercentDone[] = "percentDone";
// create rejects any side below this value.
constexpr std::uint32_t kMinimumSide = 16;

// What the drawing thread had current and bound, put back after rendering.
struct SavedTarget {
  // Captures at construction time, so a SavedTarget must be built before any makeCurrent call
  // switches contexts.
  QOpenGLContext* context = QOpenGLContext::currentContext();
  QSurface* surface = context ? context->surface() : nullptr;
  GLint framebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  SavedTarget() {
    // With no current context nothing is read, and restore does nothing.
    if (!context) return;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
  }
  void restore() const {
    if (!context || !surface) return;
    context->makeCurrent(surface);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
};
}  // namespace

// ---- The composition stand-in -------------------------------------------------------------------

std::unique_ptr<QCRenderer> QCRenderer::load(const QString& path) {
  const QFileInfo info(path);
  // Only checks that the file exists and is readable. The inputs start as an empty path, looping
  // on and percentDone 0.
  if (path.isEmpty() || !info.isFile() || !info.isReadable()) return nullptr;
  auto renderer = std::make_unique<QCRenderer>();
  renderer->inputs_ = {{kInputMoviePath, QString()}, {kInputLooping, true}, {kInputPercentDone, 0.0f}};
  return renderer;
}

bool QCRenderer::hasInput(const QString& key) const { return inputs_.contains(key); }

void QCRenderer::setValue(const QString& key, const QVariant& value) {
  // Keys that are not already in the map are ignored, so setValue only accepts the keys hasInput
  // reports.
  if (inputs_.contains(key)) inputs_[key] = value;
}

QVariant QCRenderer::value(const QString& key) const { return inputs_.value(key); }

bool QCRenderer::renderAtTime(double seconds) {
  (void)seconds;
  // Clears the bound target to transparent, so the texture holds an empty picture; seconds is not
  // used.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

// ---- The renderer -------------------------------------------------------------------------------

std::shared_ptr<PBufferRenderer> PBufferRenderer::create(const QString& compositionPath, std::uint32_t target,
                                                         std::uint32_t width, std::uint32_t height,
                                                         GLContext* context, const QString& videoPath) {
  if (compositionPath.isEmpty()) return nullptr;
  if (target != GL_TEXTURE_2D && target != kTextureRectangle) return nullptr;
  if (width < kMinimumSide || height < kMinimumSide || !context) return nullptr;
  std::shared_ptr<PBufferRenderer> renderer(new PBufferRenderer());
  renderer->width_ = static_cast<int>(width);
  renderer->height_ = static_cast<int>(height);
  renderer->videoPath_ = videoPath;
  renderer->renderer_ = QCRenderer::load(compositionPath);
  if (!renderer->renderer_) return nullptr;
  // Taken before the own context is made current, so both the failure path and the success path
  // put the caller's binding back.
  const SavedTarget saved;
  renderer->ownContext_ = GLContext::create(context);
  if (!renderer->ownContext_ || !renderer->ownContext_->makeCurrent()) {
    saved.restore();
    return nullptr;
  }
  renderer->frameBuffer_ = std::make_unique<FrameBufferObject>();
  // The frame buffer is created with the own context current, so its GL objects belong to that
  // context.
  const bool made = renderer->frameBuffer_->initFBOWithWidth(renderer->width_, renderer->height_);
  renderer->ownContext_->doneCurrent();
  saved.restore();
  if (!made) return nullptr;
  // This first render happens before MoviePath and Looping are set, so it sees an empty path with
  // looping on.
  renderer->updateTextureForTime(0.0);
  if (renderer->renderer_->hasInput(kInputMoviePath)) {
    renderer->renderer_->setValue(kInputMoviePath, videoPath);
    // Looping is turned off only when the composition also takes MoviePath.
    if (renderer->renderer_->hasInput(kInputLooping)) renderer->renderer_->setValue(kInputLooping, false);
  }
  return renderer;
}

PBufferRenderer::~PBufferRenderer() {
  std::lock_guard lock(mutex_);
  // The composition is dropped first, under the lock.
  renderer_.reset();
  if (frameBuffer_ && ownContext_) {
    const SavedTarget saved;
    // The frame buffer's GL objects are freed with their own context current. If makeCurrent
    // fails, the reset below runs without it.
    if (ownContext_->makeCurrent()) {
      frameBuffer_.reset();
      ownContext_->doneCurrent();
    }
    saved.restore();
  }
  frameBuffer_.reset();
  ownContext_.reset();
}

bool PBufferRenderer::updateTextureForTime(double seconds) {
  std::lock_guard lock(mutex_);
  // After stop, or with no composition, this returns true without drawing anything.
  if (stopped_ || !renderer_) return true;
  if (renderer_->hasInput(kInputPercentDone))
    renderer_->setValue(kInputPercentDone, static_cast<float>(seconds) / duration_);
  const SavedTarget saved;
  if (!ownContext_->makeCurrent()) {
    saved.restore();
    // A context that cannot be made current reports failure and leaves the caller's target as it
    // was.
    return false;
  }
  frameBuffer_->switchToFBO();
  glViewport(0, 0, width_, height_);
  const bool rendered = renderer_->renderAtTime(seconds);
  glFlush();
  // The system frame buffer is bound again before the own context is released.
  FrameBufferObject::switchbackToSystemFBO();
  ownContext_->doneCurrent();
  // Whatever the show was drawing into (the preview, or an export's
  // offscreen target) is bound again before its drawing goes on.
  saved.restore();
  return rendered;
}

void PBufferRenderer::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  // Dropping the composition makes compositionInput return a null value from now on.
  renderer_.reset();
}

bool PBufferRenderer::isStopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

float PBufferRenderer::duration() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

void PBufferRenderer::setDuration(float seconds) {
  std::lock_guard lock(mutex_);
  duration_ = seconds;
}

std::uint32_t PBufferRenderer::texture() const {
  std::lock_guard lock(mutex_);
  // Returns 0 when no frame buffer exists.
  return frameBuffer_ ? frameBuffer_->texture() : 0;
}

QVariant PBufferRenderer::compositionInput(const QString& key) const {
  std::lock_guard lock(mutex_);
  return renderer_ ? renderer_->value(key) : QVariant();
}

}  // namespace tessaly
