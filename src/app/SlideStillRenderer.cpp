#include "app/SlideStillRenderer.h"

#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/FrameReadback.h"
#include "render/SlideshowImageObject.h"

namespace tessaly {

SlideStillRenderer::SlideStillRenderer() = default;

SlideStillRenderer::~SlideStillRenderer() {
  if (context_ && target_) {
    // The frame buffer's GL objects go with a context of its group current.
    GLContextScope scope(*context_);
    target_.reset();
  }
}

QImage SlideStillRenderer::render(const SlideItemPtr& slide, QSize size, const GLContext* shareWith) {
  if (!slide || !shareWith || size.isEmpty()) return {};
  if (!context_ || sharedWith_ != shareWith) {
    if (context_ && target_) {
      GLContextScope old(*context_);
      target_.reset();
    }
    context_ = GLContext::create(shareWith);
    sharedWith_ = shareWith;
    if (!context_) return {};
  }
  GLContextScope scope(*context_);
  if (!scope.ok()) return {};
  if (!target_) target_ = std::make_unique<FrameBufferObject>();
  if (!target_->ensureSize(size.width(), size.height()) || !target_->switchToFBO()) return {};

  if (!slide->textureObj() && !slide->loadTextureobj()) return {};
  SlideshowImageObject drawer;
  drawer.setSlideItemData(slide);
  drawer.initSlideshowParam();
  drawer.playSlideshow(0, 3, true, false);

  QImage picture(size, QImage::Format_RGBA8888);
  readTargetRGBA(size.width(), size.height(), picture.bits());
  FrameBufferObject::switchbackToSystemFBO();
  // GL rows run from the bottom up.
  return picture.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
}

}  // namespace tessaly
