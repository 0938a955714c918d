#pragma once
// Owns one instance of each live transition, made once, and hands out the
// one a slide's transition information names ("category" and "index", as
// the transition picker writes them), or a random one. Instances are
// reused: handing one out re-initialises it for its next run.
//
// Slots: 0 Move in/out, 1 Door, 2 Flip Over, 3 Exchange, 4 Slices,
// 5 Colour blend, 6 Boxes, 7 Mask, 8 Cross-fade.
// Threads: the drawing thread (handing out touches GL state).

#include "render/transitions/SlideshowTransition.h"

#include <QVariantMap>

#include <memory>
#include <vector>

namespace tessaly {

class TransitionManager {
 public:
  static constexpr int kSlotCount = 9;

  TransitionManager();
  ~TransitionManager();

  // A random transition of the nine, at 30 frames per second and half the
  // default transition frames, re-initialised.
  SlideshowTransition* getRandomTransition();
  // The default transition frames a random transition takes half of; until
  // set, the open project's (the director sets its show's at each play).
  void setDefaultTransitionFrames(int frames) { defaultTransitionFrames_ = frames; }
  // The transition the information names: "Random" or no information gives
  // a random one; "Mask" the mask wipe with mask index + 1; "3D" index 0..3
  // Door, Flip Over, Exchange, Move in/out; "Blend" 0..1 Colour blend,
  // Cross-fade; "Slices" 0..1 Slices, Boxes (other indices: random). Any
  // other category gives Move in/out as it is, not re-initialised.
  SlideshowTransition* getTransitionByInfo(const QVariantMap& info);

  SlideshowTransition* transitionAt(int slot) const;
  // The transition the last random choice handed out.
  SlideshowTransition* transitionObj() const { return transitionObj_; }

 private:
  void createTransitioArray();

  std::vector<std::unique_ptr<SlideshowTransition>> transitionArray_;
  SlideshowTransition* transitionObj_ = nullptr;
  int defaultTransitionFrames_ = -1;
};

}  // namespace tessaly
