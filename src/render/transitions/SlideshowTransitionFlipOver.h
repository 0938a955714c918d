#pragma once
// "Flip Over": a cube turns a quarter turn; the outgoing picture on the face
// in front, the incoming one on its neighbour (about x or y, either way).

#include "render/transitions/SlideshowTransition.h"

#include <vector>
namespace tessaly {

class SlideshowTransitionFlipOver : public SlideshowTransition {
 public:
  SlideshowTransitionFlipOver();
  void initTransition() override;
  void transition(quint64 position) override;
  bool drawsFlat() const override { return true; }
  int ndirection() const { return ndirection_; }
  void setNdirection(int direction) { ndirection_ = direction; }
 private:
  std::vector<float> cubeVertices_;
  std::vector<float> cubeTexCoords_;
  std::vector<std::uint16_t> cubeIndices_;
  float rCube_ = 0.0f;
  int ndirection_ = 0;
};

}  // namespace tessaly
