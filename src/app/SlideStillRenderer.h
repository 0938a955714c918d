#pragma once
// Draws one slide, still, at the start of its motion (its start pan, zoom
// and rotation, caption and background), into a picture the preview shows:
// what the pan-and-zoom editor edits. Drawn offscreen with the renderer's
// slide drawing in a context sharing the preview's objects, so the preview
// widget's own drawing is never disturbed.
//
// Main thread only. Owns its context and frame buffer.

#include "model/SlideItem.h"

#include <QImage>
#include <QSize>

#include <memory>

namespace tessaly {

class FrameBufferObject;
class GLContext;

class SlideStillRenderer {
 public:
  SlideStillRenderer();
  ~SlideStillRenderer();
  SlideStillRenderer(const SlideStillRenderer&) = delete;
  SlideStillRenderer& operator=(const SlideStillRenderer&) = delete;

  // The slide at frame 0 of its drawing span, `size` pixels, upright. Loads
  // the slide's texture first when it has none. A null picture when there is
  // no shared context, no slide, or nothing could be drawn.
  QImage render(const SlideItemPtr& slide, QSize size, const GLContext* shareWith);

 private:
  std::unique_ptr<GLContext> context_;
  const GLContext* sharedWith_ = nullptr;
  std::unique_ptr<FrameBufferObject> target_;
};

}  // namespace tessaly
