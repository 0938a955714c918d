#pragma once
// Boxes: the target cut into 8 x 6 boxes that fade from the outgoing to the
// incoming picture one after another: by columns or rows in either
// direction, in a spiral, or shuffled.

#include "render/transitions/SliceBox.h"
#include "render/transitions/SlideshowTransition.h"

#include <vector>

namespace tessaly {

class SlideshowTransitionNivoBox : public SlideshowTransition {
 public:
  static constexpr int kColumns = 8;
  static constexpr int kRows = 6;

  SlideshowTransitionNivoBox();
  void initTransition() override;
  void transition(quint64 position) override;
  bool drawsFlat() const override { return true; }

  int dir() const { return dir_; }
  float blendFrameNum() const { return blendFrameNum_; }
  // The 48 start frames in order (k x step).
  const std::vector<float>& blendFactorArray() const { return blendFactorArray_; }
  // Box (column c, row r; row 0 at the bottom) is boxes()[c * kRows + r].
  const std::vector<SliceBox>& boxes() const { return boxs_; }
  // The spiral order: for each box (c * kRows + r) its place 0..47.
  static std::vector<int> swirlOrder();

 protected:
  // A new length retimes the boxes, keeping the order chosen for this run.
  void transitionLengthChanged() override { setupData(false); }

 private:
  void setupData(bool newChoice);
  void animateTo(quint64 position);

  std::vector<SliceBox> boxs_;
  std::vector<float> blendFactorArray_;
  std::vector<int> places_;  // per box, its place in the order
  float blendFrameNum_ = 30.0f;
  int dir_ = 0;
};

}  // namespace tessaly
