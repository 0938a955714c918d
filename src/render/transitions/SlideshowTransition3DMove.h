#pragma once
// "Move in/out": the outgoing slide leaves and the incoming one arrives, across
// the screen (directions 0-7, 4-7 pushing the outgoing one back) or from in
// front of it (8-11). Draws the two slides itself, each at its own frame.

#include "render/transitions/SlideshowTransition.h"

namespace tessaly {

class SlideshowTransition3DMove : public SlideshowTransition {
 public:
  SlideshowTransition3DMove();
  void initTransition() override;
  void transition(quint64 position, quint64 currentPos) override;
  bool drawsFlat() const override { return true; }
  int dir() const { return dir_; }
  void setDir(int dir) { dir_ = dir; }
  // The movement records of the outgoing (a) and incoming (b) slide at a
  // fraction t (0..1) of the run, for direction dir.
  static void movementsAt(int dir, float t, MyMovement& a, MyMovement& b);
 private:
  int dir_ = 0;
};

}  // namespace tessaly
