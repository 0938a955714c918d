/*
 * Fades an 8 by 6 grid of boxes from the outgoing picture to the incoming one, each box starting
 * at its own frame. setupData lays out the boxes in clip space and spaces 48 start frames evenly
 * over the first three quarters of the run. On a new choice it also picks one of six orders
 * (columns and rows forward or reversed, spiral, shuffled) that maps each box to a start.
 * animateTo derives every box's blend for a position, and transition draws the boxes.
 */
#include "render/transitions/SlideshowTransitionNivoBox.h"

#include "render/RenderRandom.h"
#include "render/ShaderPrograms.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessaly {

namespace {
constexpr int kBoxes = SlideshowTransitionNivoBox::kColumns * SlideshowTransitionNivoBox::kRows;
// Column-major: box (c, r) sits at c * 6 + r, so (2, 1) is 13.
int boxIndex(int column, int row) { return column * SlideshowTransitionNivoBox::kRows + row; }
}  // namespace

SlideshowTransitionNivoBox::SlideshowTransitionNivoBox() { setupData(true); }

void SlideshowTransitionNivoBox::initTransition() {
  SlideshowTransition::initTransition();
  setupData(true);
}

std::vector<int> SlideshowTransitionNivoBox::swirlOrder() {
  // Up the left column, along the top row, down the right column, back along
  // the bottom row, each leg one box shorter than the last of its kind.
  std::vector<int> places(kBoxes, 0);
  int left = 0, right = kColumns - 1, bottom = 0, top = kRows - 1, place = 0;
  while (left <= right && bottom <= top) {
    for (int r = bottom; r <= top; ++r) places[boxIndex(left, r)] = place++;
    ++left;
    // Each leg is followed by a check that the bounds have not crossed, so the innermost ring is
    // not walked twice.
    if (left > right) break;
    for (int c = left; c <= right; ++c) places[boxIndex(c, top)] = place++;
    --top;
    if (bottom > top) break;
    for (int r = top; r >= bottom; --r) places[boxIndex(right, r)] = place++;
    --right;
    if (left > right) break;
    for (int c = right; c >= left; --c) places[boxIndex(c, bottom)] = place++;
    ++bottom;
  }
  return places;
}

void SlideshowTransitionNivoBox::setupData(bool newChoice) {
  const float frames = static_cast<float>(std::max(1, nTotalTransitionFrame()));
  boxs_.assign(kBoxes, SliceBox{});
  for (int c = 0; c < kColumns; ++c) {
    for (int r = 0; r < kRows; ++r) {
      SliceBox& box = boxs_[boxIndex(c, r)];
      box.left = -1.0f + 0.25f * static_cast<float>(c);
      box.right = -1.0f + 0.25f * static_cast<float>(c + 1);
      box.bottom = -1.0f + static_cast<float>(r) / 3.0f;
      box.top = -1.0f + static_cast<float>(r + 1) / 3.0f;
      box.slicesBlendFactor = 1.0f;
    }
  }
  // A quarter of the run is the fade window. With 60 frames, blendFrameNum_ is 15 and step is (60
  // - 15) / 48 = 0.9375, so the last box starts at 47 * 0.9375 ≈ 44.06.
  blendFrameNum_ = frames * 0.25f;
  const float step = (frames - blendFrameNum_) / static_cast<float>(kBoxes);
  blendFactorArray_.resize(kBoxes);
  for (int k = 0; k < kBoxes; ++k) blendFactorArray_[static_cast<size_t>(k)] = static_cast<float>(k) * step;

  // A length change passes false and keeps places_, so only the timing changes. A fresh run, or an
  // order never built, rolls dir_ anew.
  if (newChoice || places_.size() != static_cast<size_t>(kBoxes)) {
    dir_ = renderRand() % 6;
    places_.assign(kBoxes, 0);
    // dir_ 0 fills places column by column from the bottom left, 1 reverses the columns, 2
    // reverses the rows, 3 reverses both, 4 spirals and 5 shuffles.
    if (dir_ == 4) {
      places_ = swirlOrder();
    } else {
      std::vector<int> values(kBoxes);
      std::iota(values.begin(), values.end(), 0);
      if (dir_ == 5) shuffle(values);
      const bool reverseColumns = dir_ == 1 || dir_ == 3;
      const bool reverseRows = dir_ == 2 || dir_ == 3;
      int next = 0;
      for (int ci = 0; ci < kColumns; ++ci) {
        const int c = reverseColumns ? kColumns - 1 - ci : ci;
        for (int ri = 0; ri < kRows; ++ri) {
          const int r = reverseRows ? kRows - 1 - ri : ri;
          places_[boxIndex(c, r)] = values[static_cast<size_t>(next++)];
        }
      }
    }
  }
  // Each box starts at the step-spaced frame for its place, so the box at place 3 starts at 3 *
  // step.
  for (int i = 0; i < kBoxes; ++i)
    boxs_[static_cast<size_t>(i)].offsetBoxBlend = blendFactorArray_[static_cast<size_t>(places_[i])];
}

void SlideshowTransitionNivoBox::animateTo(quint64 position) {
  // Each drawn frame from its start on takes (frame - start) / blendFrameNum
  // off the box's blend, so the fade speeds up; summed here so that any
  // frame can be drawn on its own.
  const double p = static_cast<double>(position);
  for (SliceBox& box : boxs_) {
    double factor = 1.0;
    // The loss grows by one frame's worth each frame. A box starting at 10.0 with blendFrameNum_
    // 15 loses 0, 1/15, 2/15 … at frames 10, 11, 12 …, reaching 0 at frame 15, where the loop
    // stops.
    for (double k = std::ceil(box.offsetBoxBlend); k <= p && factor > 0.0; k += 1.0)
      factor -= (k - box.offsetBoxBlend) / blendFrameNum_;
    box.slicesBlendFactor = static_cast<float>(std::max(0.0, factor));
  }
}

void SlideshowTransitionNivoBox::transition(quint64 position) {
  // Position 0 begins a new run with a fresh order, so a reused instance varies between runs;
  // drawing frame 0 again also rerolls the order.
  if (position == 0) setupData(true);
  currentPos_ = static_cast<int>(position);
  animateTo(position);
  beginFlatFrame(*onetextureShader());
  drawSliceBoxes(boxs_, nextTextureID(), currentTextureID());
  endFlatFrame();
}

}  // namespace tessaly
