#pragma once
// "Exchange": the two slides part sideways (widest half way) while exchanging
// depth, the incoming one ending in front. Draws the two slides itself.

#include "render/transitions/SlideshowTransition.h"

namespace tessaly {

class SlideshowTransitionExchange3D : public SlideshowTransition {
 public:
  SlideshowTransitionExchange3D();
  void initTransition() override;
  void transition(quint64 position, quint64 currentPos) override;
  bool drawsFlat() const override { return true; }
  int direction() const { return direction_; }
  void setDirection(int direction) { direction_ = direction; }
  static void movementsAt(int direction, float t, MyMovement& a, MyMovement& b);
 private:
  float animationTime_ = 0.0f;
  int direction_ = -1;
};

}  // namespace tessaly
