#pragma once
// Draws one slide at one frame of its life: the stage background behind it,
// the picture (photo, clip frame or composition frame) moved by the slide's
// pan, zoom and rotation and fitted to the target's aspect (g_screenRatio),
// and the slide's caption rising in at the bottom.
//
// All motion is linear in the frame number within the slide's drawing span
// (which begins with the transition that brings the slide in), so any frame
// can be drawn on its own. Flip YES draws upright on screen; NO mirrors
// vertically, for frame buffers a transition samples later.
//
// Threads: the drawing thread of its owner (preview or export), with a
// context current. Texture units are given as numbers (0 = GL_TEXTURE0).

#include "model/SlideItem.h"
#include "render/EsMatrix.h"
#include "render/RenderGlobals.h"
#include "render/ShowSnapshot.h"

#include <cstdint>

namespace tessaly {

class ShaderProgramObject;
class StageBackground;

class SlideshowImageObject {
 public:
  SlideshowImageObject();

  // The slide drawn; null stands for no slide (and for the cache's end
  // mark). Call initSlideshowParam() after changing it.
  SlideItemPtr slideItemData() const { return slideItemData_; }
  void setSlideItemData(SlideItemPtr slide) { slideItemData_ = std::move(slide); }
  // The background drawn first (not owned; may be null).
  StageBackground* backgrondRender() const { return backgrondRender_; }
  void setBackgrondRender(StageBackground* background) { backgrondRender_ = background; }
  // A layer over another picture: no background, slightly nearer.
  bool bTextLayer() const { return bTextLayer_; }
  void setBTextLayer(bool on) { bTextLayer_ = on; }

  // The show the slide belongs to (not owned; null: the open project's).
  // The director hands its own copy, so its drawing thread never reads the
  // project or the slides the GUI thread edits.
  void setShow(const ShowSnapshot* show) { show_ = show; }
  // Takes what the drawing reads of the slide (motion, turn, kind, caption
  // flag: render/ShowSnapshot.h) from the show's copy, or from the slide
  // itself when the show does not hold it, and recomputes the span length:
  // the previous slide's transition + this slide's photo + its own
  // transition (the fade-in before the first slide; the fade-out after the
  // last), from the project's slide list; the default half transition +
  // photo frames for a slide not in it. Later edits of the slide reach the
  // drawing at the next call.
  void initSlideshowParam();
  quint64 nTotalFrames() const { return nTotalFrames_; }
  // Sets the span directly (for slides not in the open project's list).
  void setNTotalFrames(quint64 frames) { nTotalFrames_ = frames; }

  // The full draw: clears, background, picture, caption (frames N/4..3N/4).
  void playSlideshow(quint64 frame, int textureUnit, bool flip, bool depth);
  // The photo at an opacity, over the background (the show's fade-in).
  void playSlideshowWithAlpha(quint64 frame, int textureUnit, float alpha);
  // The picture offset by a movement record, without clearing or background
  // (transitions that move whole slides).
  void playSlideshowWithData(int frame, const MyMovement& movement, int textureUnit);
  // The caption at the bottom of the target.
  void drawText(bool flip, int frame);
  // Applies the slide's rotation at `frame` to the model-view matrix.
  void rotateOperation(int frame, bool flip);

  // Motion at a frame of the span (for callers that place things relative
  // to the picture).
  struct Motion {
    float zoom = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    double angle = 0.0;  // radians
  };
  Motion motionAt(quint64 frame) const;

  // The last model-view x projection used (tests check where a slide lands).
  const ESMatrix& mvp() const { return mvp_; }

 private:
  struct Picture {
    ShaderProgramObject* program = nullptr;
    std::uint32_t texture = 0;
    float width = 0;
    float height = 0;
    bool clip = false;
    int orientation = 3;
    bool opaque = false;  // a photo texture with full alpha everywhere
  };
  Picture choosePicture(quint64 frame) const;
  void takeDrawing(const ShowSnapshot& show);
  // Clears the target and draws the background under the picture, unless
  // the picture covers the target (then only clears).
  void clearWithBackground(bool flip, bool pictureCoversTarget = false);
  // Whether `picture`, placed by the last placePicture(), is opaque and
  // covers the whole target.
  bool coversTarget(const Picture& picture) const;
  void placePicture(const Picture& picture, const Motion& motion, float x, float y, float z, int frame,
                    bool mirror);

  SlideItemPtr slideItemData_;
  SlideDrawing drawing_;  // the copy of the slide's values the drawing reads
  const ShowSnapshot* show_ = nullptr;
  StageBackground* backgrondRender_ = nullptr;
  bool bTextLayer_ = false;
  quint64 nTotalFrames_ = 0;
  ESMatrix modelView_{};
  ESMatrix projection_{};
  ESMatrix mvp_{};
  float quad_[12] = {};
};

}  // namespace tessaly
