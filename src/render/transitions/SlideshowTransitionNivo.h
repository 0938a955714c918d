#pragma once
// Slices wipe: the target cut into 12 columns or 8 rows that fly in one
// after another (reveal) or fly out one after another (remove), each
// fading between the two pictures, in order or shuffled.

#include "render/transitions/SliceBox.h"
#include "render/transitions/SlideshowTransition.h"

#include <vector>

namespace tessaly {

class SlideshowTransitionNivo : public SlideshowTransition {
 public:
  SlideshowTransitionNivo();
  void initTransition() override;
  void transition(quint64 position) override;
  bool drawsFlat() const override { return true; }

  bool bReveal() const { return bReveal_; }
  bool bAnimateVertical() const { return bAnimateVertical_; }
  int dir() const { return dir_; }
  int sliceCount() const { return SLICE_NUM_; }
  // The order in which slice positions are filled.
  const std::vector<int>& indexArray() const { return indexArray_; }
  // The pieces as drawn at the last position (for tests).
  const std::vector<SliceBox>& slices() const { return slices_; }

 protected:
  void transitionLengthChanged() override { createVertsAndTextcoors(); }

 private:
  void setupData();
  void createVertsAndTextcoors();
  void animateTo(quint64 position);

  std::vector<SliceBox> slices_;
  std::vector<int> indexArray_;
  int dir_ = 0;
  int SLICE_NUM_ = 12;
  bool bAnimateVertical_ = false;
  bool bReveal_ = false;
  float stepVerts_ = 0.0f;  // largest travel / length: how far a slice moves in half a frame
};

}  // namespace tessaly
