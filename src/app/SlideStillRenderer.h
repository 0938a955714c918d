#pragma once
// Draws one slide, still, at the start of its motion (its start pan, zoom
// and rotation, caption and background), into a picture the preview shows:
// what the pan-and-zoom editor edits. Drawn offscreen with the renderer's
// slide drawing in a context sharing the preview's objects, so the preview
// widget's own drawing is never disturbed.
//
// The slide's picture is never decoded here: the caller decodes and prepares
// it off the GUI thread and hands it to setPicture(), which uploads it; every
// render() draws with that picture until another is set or it is dropped.
//
// Main thread only. Owns its context, frame buffer and picture texture
// (deleted with its context current).

#include "model/SlideItem.h"
#include "render/TextureObject.h"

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

  // Uploads `picture` (prepared on another thread) as the picture slides are
  // drawn with, in place of the one before. An empty one (an unreadable
  // picture) is kept as a picture with nothing in it, which render() draws
  // as nothing. False when there is no shared context.
  bool setPicture(const TextureObject::Upload& picture, const GLContext* shareWith);
  // A picture was set for `shareWith`'s share group (a context of another
  // group drops it).
  bool hasPicture(const GLContext* shareWith) const { return picture_ && shareWith && sharedWith_ == shareWith; }

  // The slide at frame 0 of its drawing span, `size` pixels, upright, drawn
  // with the picture set. A null picture when there is no shared context, no
  // slide, no picture (or an empty one), or nothing could be drawn.
  QImage render(const SlideItemPtr& slide, QSize size, const GLContext* shareWith);

 private:
  // Makes a context sharing `shareWith`'s objects, letting go of one that
  // shares another's (its frame buffer and picture with it).
  bool ensureContext(const GLContext* shareWith);
  void releaseGLObjects();

  std::unique_ptr<GLContext> context_;
  const GLContext* sharedWith_ = nullptr;
  std::unique_ptr<FrameBufferObject> target_;
  std::shared_ptr<TextureObject> picture_;
};

}  // namespace tessaly
