#pragma once
// Cross-fade: the incoming picture fades in over the outgoing one.

#include "render/transitions/SlideshowTransition.h"

namespace tessaly {

class SlideshowTransitionAlphaBlend : public SlideshowTransition {
 public:
  SlideshowTransitionAlphaBlend();
  void initTransition() override;
  void transition(quint64 position) override;
  bool drawsFlat() const override { return true; }
  // Both frames cover the target texel for pixel.
  bool samplesFramesOneToOne() const override { return true; }

 private:
  float fBlendFactor_ = 0.0f;
};

}  // namespace tessaly
