/*
 * Renders one slide offscreen in a private GL context that shares objects with the caller's.
 * ensureContext() makes or remakes that context, setPicture() uploads a texture in it, and
 * render() binds a frame buffer, draws the slide at frame 0, reads it back and flips it. A new
 * share context drops the frame buffer and texture along with the old context, so hasPicture()
 * fails until a picture is set again.
 */
#include "app/SlideStillRenderer.h"

#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/FrameReadback.h"
#include "render/SlideshowImageObject.h"

namespace tessaly {

SlideStillRenderer::SlideStillRenderer() = default;

SlideStillRenderer::~SlideStillRenderer() { releaseGLObjects(); }

void SlideStillRenderer::releaseGLObjects() {
  // Without a context nothing can be freed, and with neither object there is no need to make one
  // current.
  if (!context_ || (!target_ && !picture_)) return;
  // GL objects go with a context of their share group current.
  GLContextScope scope(*context_);
  target_.reset();
  picture_.reset();
}

bool SlideStillRenderer::ensureContext(const GLContext* shareWith) {
  if (!shareWith) return false;
  if (!context_ || sharedWith_ != shareWith) {
    // The old context's objects must go while that context still exists, before it is replaced.
    releaseGLObjects();
    context_ = GLContext::create(shareWith);
    sharedWith_ = shareWith;
  }
  return context_ != nullptr;
}

bool SlideStillRenderer::setPicture(const TextureObject::Upload& picture, const GLContext* shareWith) {
  if (!ensureContext(shareWith)) return false;
  GLContextScope scope(*context_);
  if (!scope.ok()) return false;
  auto texture = std::make_shared<TextureObject>();
  texture->LoadUpload(picture);
  picture_ = std::move(texture);
  return true;
}

QImage SlideStillRenderer::render(const SlideItemPtr& slide, QSize size, const GLContext* shareWith) {
  // A zero texture ID rejects a picture whose upload produced no texture, such as an empty one.
  if (!slide || size.isEmpty() || !hasPicture(shareWith) || picture_->textureID() == 0) return {};
  if (!ensureContext(shareWith)) return {};
  GLContextScope scope(*context_);
  if (!scope.ok()) return {};
  if (!target_) target_ = std::make_unique<FrameBufferObject>();
  if (!target_->ensureSize(size.width(), size.height()) || !target_->switchToFBO()) return {};

  // The slide is drawn with the picture for this drawing only: the texture
  // stays the renderer's, deleted in its context.
  slide->setTextureObj(picture_);
  SlideshowImageObject drawer;
  drawer.setSlideItemData(slide);
  drawer.initSlideshowParam();
  drawer.playSlideshow(0, 3, true, false);
  slide->releaseTextureObj();

  QImage picture(size, QImage::Format_RGBA8888);
  readTargetRGBA(size.width(), size.height(), picture.bits());
  FrameBufferObject::switchbackToSystemFBO();
  // GL rows run from the bottom up.
  return picture.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
}

}  // namespace tessaly
