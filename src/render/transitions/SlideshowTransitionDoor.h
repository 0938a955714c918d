#pragma once
// "Door Open": the outgoing picture opens as two doors hinged at the left and
// right edges while the incoming picture comes forward behind them.

#include "render/transitions/SlideshowTransition.h"

namespace tessaly {

class SlideshowTransitionDoor : public SlideshowTransition {
 public:
  SlideshowTransitionDoor();
  void transition(quint64 position) override;
 private:
  float animationTime_ = 0.0f;
};

}  // namespace tessaly
