#include "render/transitions/SlideshowTransitionNivo.h"

#include "render/DrawHelpers.h"
#include "render/RenderRandom.h"
#include "render/ShaderPrograms.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessaly {

SlideshowTransitionNivo::SlideshowTransitionNivo() { setupData(); }

void SlideshowTransitionNivo::initTransition() {
  SlideshowTransition::initTransition();
  setupData();
}

void SlideshowTransitionNivo::setupData() {
  bReveal_ = renderRand() % 2 != 0;
  bAnimateVertical_ = renderRand() % 2 != 0;
  dir_ = renderRand() % 6;
  SLICE_NUM_ = bAnimateVertical_ ? 12 : 8;
  indexArray_.resize(static_cast<size_t>(SLICE_NUM_));
  std::iota(indexArray_.begin(), indexArray_.end(), 0);
  if (dir_ == 2 || dir_ == 5) shuffle(indexArray_);
  createVertsAndTextcoors();
}

void SlideshowTransitionNivo::createVertsAndTextcoors() {
  const int n = SLICE_NUM_;
  slices_.assign(static_cast<size_t>(n), SliceBox{});
  const float sign = dir_ < 3 ? 1.0f : -1.0f;
  float largest = 0.0f;
  for (int i = 0; i < n; ++i) {
    SliceBox& slice = slices_[static_cast<size_t>(i)];
    const int k = indexArray_[static_cast<size_t>(i)];
    const float from = 2.0f * static_cast<float>(k) / static_cast<float>(n) - 1.0f;
    const float to = 2.0f * static_cast<float>(k + 1) / static_cast<float>(n) - 1.0f;
    if (bAnimateVertical_) {
      slice.left = from;
      slice.right = to;
    } else {
      slice.bottom = from;
      slice.top = to;
    }
    // Later slices in the order travel further (dir 0, 3) or less far.
    const float spread = static_cast<float>(i) * 2.0f / static_cast<float>(n - 1);
    const float base = (dir_ == 0 || dir_ == 3) ? 2.0f + spread : 4.0f - spread;
    slice.displacement = sign * base;
    largest = std::max(largest, base);
  }
  // Every slice moves at the same pace, timed with the run's current length.
  const int frames = std::max(1, nTotalTransitionFrame());
  stepVerts_ = largest / static_cast<float>(frames);
  animateTo(0);
}

void SlideshowTransitionNivo::animateTo(quint64 position) {
  // The state after `position` frames of movement, computed directly so
  // that any frame can be drawn on its own. Frame 0 is the untouched start,
  // so the run begins exactly where the slide left off.
  const int frames = std::max(1, nTotalTransitionFrame());
  const float steps = static_cast<float>(position);
  const float pace = 2.0f * stepVerts_;
  for (SliceBox& slice : slices_) {
    const float travel = std::abs(slice.displacement);
    const float sign = slice.displacement < 0 ? -1.0f : 1.0f;
    float offset = 0.0f;
    if (bReveal_) {
      // From behind the near edge toward home, then held there.
      offset = -sign * std::max(0.0f, travel - steps * pace);
      slice.slicesBlendFactor = std::min(1.0f, steps * 2.0f / static_cast<float>(frames));
    } else {
      // Still until its turn, then out across the far edge, then held there.
      const float start = stepVerts_ > 0 ? std::ceil((travel - 2.0f) / stepVerts_) : 0.0f;
      const float moving = std::max(0.0f, static_cast<float>(position) - std::max(0.0f, start));
      offset = sign * std::min(2.0f, moving * pace);
      slice.slicesBlendFactor = std::clamp(1.0f - moving * 2.0f / static_cast<float>(frames), 0.0f, 1.0f);
    }
    slice.offset_X = bAnimateVertical_ ? 0.0f : offset;
    slice.offset_Y = bAnimateVertical_ ? offset : 0.0f;
  }
}

void SlideshowTransitionNivo::transition(quint64 position) {
  currentPos_ = static_cast<int>(position);
  animateTo(position);
  beginFlatFrame(*onetextureShader());
  // Reveal: the incoming slices settle over the outgoing picture. Remove:
  // the outgoing slices leave the incoming picture behind.
  if (bReveal_)
    drawSliceBoxes(slices_, currentTextureID(), nextTextureID());
  else
    drawSliceBoxes(slices_, nextTextureID(), currentTextureID());
  endFlatFrame();
}

}  // namespace tessaly
