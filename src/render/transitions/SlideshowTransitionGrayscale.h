#pragma once
// Colour blend: the pictures cross-fade through a grey or coloured tint.

#include "render/transitions/SlideshowTransition.h"

namespace tessaly {

class SlideshowTransitionGrayscale : public SlideshowTransition {
 public:
  SlideshowTransitionGrayscale();
  void initTransition() override;
  void transition(quint64 position) override;
  bool drawsFlat() const override { return true; }
  bool samplesFramesOneToOne() const override { return true; }
  float bGray() const { return bGray_; }
  const float* bColor() const { return bColor_; }
 private:
  float fBlendFactor_ = 0.0f;
  float bGray_ = 0.0f;
  float bColor_[3] = {1.0f, 1.0f, 1.0f};
};

}  // namespace tessaly
