#pragma once
// An offscreen render target: a framebuffer with an RGBA colour texture and
// a 16-bit depth render buffer.
//
// Drawing with flip NO into it and sampling its texture with (0, 0) at the
// top left reads the picture upright. Use on a thread with a context of the
// owning share group current; destruction deletes the GL objects (skipped
// when no context is current).
//
// A framebuffer object belongs to the context that made it (frame buffers
// are not shared between contexts): the target records that context, and
// released with another one current it does not delete the framebuffer
// there (the same name may be another object of that context). The name is
// handed back to its own context, which deletes it when it next makes,
// sizes or releases a target, or goes with that context when it is gone;
// the texture and depth buffer are shared, and are deleted at once when
// the current context is of the same share group.

#include <QPointer>

#include <cstdint>

class QOpenGLContext;
class QOpenGLContextGroup;

namespace tessaly {

class FrameBufferObject {
 public:
  FrameBufferObject() = default;
  ~FrameBufferObject();
  FrameBufferObject(const FrameBufferObject&) = delete;
  FrameBufferObject& operator=(const FrameBufferObject&) = delete;

  // Makes the framebuffer, the render buffer and the colour texture (RGBA,
  // linear filtering, clamped to the edge) at width x height. False, and
  // nothing made, unless both sides are positive and below the GL render
  // buffer limit. Calling it again replaces what was made before.
  bool initFBOWithWidth(int width, int height);

  // initFBOWithWidth() at the open project's screen size (the preview view
  // in device pixels).
  bool initFBO();

  // Remakes the target when its size differs from width x height (a
  // transition's targets follow the output they are drawn for), or when it
  // was made in a context other than the current one. False when the size
  // cannot be made.
  bool ensureSize(int width, int height);

  // Whether a binding carries the depth buffer. Flat drawing (layers drawn
  // back to front, no depth test) binds without it: on the software
  // renderer, drawing that covers whole tiles opaquely lets it drop what was
  // drawn below only on a target without a depth buffer.
  enum class Depth { With, Without };

  // Binds the target, with its depth buffer or without one, clears colour
  // (opaque black) and the depth it has, and sets the viewport to the whole
  // target. False when the framebuffer is incomplete (it stays bound).
  bool switchToFBO(Depth depth = Depth::With);
  // Binds the default framebuffer (0). Always true.
  static bool switchbackToSystemFBO();

  // Samples the colour texture with the nearest texel (true) or linear
  // filtering (false, as made). Where a picture drawn from the texture maps
  // its texels one to one onto the target's pixels the two give the same
  // colours, and the nearest texel is about half the work for the software
  // renderer.
  void setNearestSampling(bool nearest);

  std::uint32_t texture() const { return texture_; }
  void setTexture(std::uint32_t texture) { texture_ = texture; }
  int texWidth() const { return texWidth_; }
  int texHeight() const { return texHeight_; }
  std::uint32_t framebuffer() const { return framebuffer_; }

  // Deletes the objects handed back to the current context by targets
  // released in other contexts.
  static void deleteRetiredFramebuffers();

  // Deletes the target's objects now when the current context made them
  // (a context about to end lets go of what it made); true when so, false
  // (the target left as it is) otherwise. The software driver keeps a
  // framebuffer in the share group after its context has gone, with the
  // storage of what is attached to it: a target whose own context ends
  // before it is released keeps its texture's memory for good.
  bool releaseIfMadeInCurrentContext();

 private:
  void release();
  bool madeInCurrentContext() const;

  std::uint32_t framebuffer_ = 0;
  std::uint32_t depthRenderbuffer_ = 0;
  std::uint32_t texture_ = 0;
  int texWidth_ = 0;
  int texHeight_ = 0;
  int maxRenderbufferSize_ = 0;
  bool depthAllocated_ = false;
  // The context that made the objects (its registration serial tells it
  // from a later context at the same address) and its share group.
  QOpenGLContext* owner_ = nullptr;
  std::uint64_t ownerSerial_ = 0;
  QPointer<QOpenGLContextGroup> ownerGroup_;
};

}  // namespace tessaly
