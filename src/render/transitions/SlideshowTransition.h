#pragma once
// The frame every transition shares. A transition turns the last frames of
// one slide into the first frames of the next, one frame per call, as a
// function of the position in the transition (frames since it began), so a
// frame can be drawn on its own and skipped frames do not leave a run
// behind. Two kinds:
//   - frame-buffer transitions (bNeedFBO true): the caller renders both
//     slides into frame buffers first (currentTextureID / nextTextureID,
//     stored top row first) and binds the output; transition(position)
//     draws the change from the two textures;
//   - self-drawing transitions (bNeedFBO false): transition(position,
//     currentPos) draws the two slide objects itself, the outgoing one at
//     its own span frame currentPos.
//
// Random choices (directions, orders, colours, masks) are made again at
// every initTransition(). Threads: the drawing thread, with a context
// current (initTransition may touch GL state).

#include "render/EsMatrix.h"
#include "render/RenderGlobals.h"

#include <QtGlobal>

#include <cstdint>

namespace tessaly {

class ShaderProgramObject;
class SlideshowImageObject;
class StageBackground;

class SlideshowTransition {
 public:
  // Length 4 s at the project frame rate; frame-buffer kind.
  SlideshowTransition();
  virtual ~SlideshowTransition();
  SlideshowTransition(const SlideshowTransition&) = delete;
  SlideshowTransition& operator=(const SlideshowTransition&) = delete;

  // Prepares the next run: new random choices; the base sets blending,
  // depth test and texturing and clears to opaque black.
  virtual void initTransition();
  // Frame `position` of a frame-buffer transition.
  virtual void transition(quint64 position);
  // Frame `position` of a self-drawing transition; `currentPos` is the
  // outgoing slide's frame within its span.
  virtual void transition(quint64 position, quint64 currentPos);

  // One full-target quad of `texture` with the one-texture program under an
  // orthographic projection.
  void renderImageWithOneTextureShader(std::uint32_t texture, int unit);
  // With the one-texture program in use: binds the texture on the unit and
  // draws a fan of 4 vertices (3 floats each) with 4 texture coordinates.
  void drawTexture(std::uint32_t texture, int unit, const float* verts, const float* texCoords);
  static void initMovement(MyMovement& movement) { movement.fill(0.0f); }

  SlideshowImageObject* currentSlideshow() const { return currentSlideshow_; }
  void setCurrentSlideshow(SlideshowImageObject* slide) { currentSlideshow_ = slide; }
  SlideshowImageObject* nextSlideshow() const { return nextSlideshow_; }
  void setNextSlideshow(SlideshowImageObject* slide) { nextSlideshow_ = slide; }
  std::uint32_t currentTextureID() const { return currentTextureID_; }
  void setCurrentTextureID(std::uint32_t texture) { currentTextureID_ = texture; }
  std::uint32_t nextTextureID() const { return nextTextureID_; }
  void setNextTextureID(std::uint32_t texture) { nextTextureID_ = texture; }
  StageBackground* transitionBackground() const { return transitionBackground_; }
  void setTransitionBackground(StageBackground* background) { transitionBackground_ = background; }

  // Frames the run lasts. Setting it retimes the run (the director sets the
  // slide's own count after choosing the transition).
  int nTotalTransitionFrame() const { return nTotalTransitionFrame_; }
  void setNTotalTransitionFrame(int frames);
  int nFrameRate() const { return nFrameRate_; }
  void setNFrameRate(int rate) { nFrameRate_ = rate; }
  int nTransitionDuration() const { return nTransitionDuration_; }
  void setNTransitionDuration(int value) { nTransitionDuration_ = value; }
  bool bNeedFBO() const { return bNeedFBO_; }
  // The frame needs no depth buffer: its layers are drawn in the order they
  // show, back to front (a 2D frame under beginFlatFrame's less-or-equal
  // test, or the moved slides of drawMovedSlides).
  virtual bool drawsFlat() const { return false; }
  // A frame-buffer transition that samples both slides' textures one texel
  // to one pixel (full-target quads, the targets sized like the output):
  // the caller may then sample them with the nearest texel.
  virtual bool samplesFramesOneToOne() const { return false; }
  void setBNeedFBO(bool need) { bNeedFBO_ = need; }

  // Fraction of the run at `position`: position / length, within 0..1.
  float progress(quint64 position) const;

 protected:
  // The length changed: recompute whatever depends on it.
  virtual void transitionLengthChanged() {}
  // Common start of a 2D frame-buffer frame: blending, depth test (equal
  // depths pass, so layers drawn later show), texturing, cleared to black;
  // model-view translate(0, 0, -1) under the standard frustum, where the
  // full quad covers the target. Uses `program` and sets its "mvp".
  void beginFlatFrame(ShaderProgramObject& program);
  // Puts the depth function back after a 2D frame.
  static void endFlatFrame();
  // The frame of the transitions that move whole slides: cleared, the
  // stage background, then the outgoing slide at its own frame with
  // movement `a` (unit 0) and the incoming one at `position` with `b`
  // (unit 1), the farther of the two first. No depth test.
  void drawMovedSlides(quint64 position, quint64 currentPos, const MyMovement& a, const MyMovement& b);
  // Full-target quad drawn with `program` (already in use), the same
  // coordinates for "texcoord" and, when asked, "texcoord1".
  void drawFullQuad(ShaderProgramObject& program, bool twoCoordinates);

  ESMatrix modelView_{};
  ESMatrix projection_{};
  ESMatrix mvp_{};
  int currentPos_ = 0;

 private:
  SlideshowImageObject* currentSlideshow_ = nullptr;
  SlideshowImageObject* nextSlideshow_ = nullptr;
  std::uint32_t currentTextureID_ = 0;
  std::uint32_t nextTextureID_ = 0;
  int nTotalTransitionFrame_ = 120;
  int nFrameRate_ = 30;
  int nTransitionDuration_ = 0;
  bool bNeedFBO_ = true;
  StageBackground* transitionBackground_ = nullptr;
};

// The full-target quad of the transitions and its texture coordinates for
// frame-buffer textures (top row first): (0, 0) at the top left.
extern const float kTransitionQuad[12];
extern const float kTransitionTexCoords[8];

}  // namespace tessaly
