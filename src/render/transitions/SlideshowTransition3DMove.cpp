/*
 * Moves the two slides for the move-in/out transition. A direction is drawn from 12 at
 * construction and again at every initTransition. It picks a movement table, which is evaluated at
 * the run's progress and handed to drawMovedSlides, and that draws the slides in order of their
 * depth entry.
 */
#include "render/transitions/SlideshowTransition3DMove.h"

#include "render/RenderRandom.h"

namespace tessaly {

SlideshowTransition3DMove::SlideshowTransition3DMove() {
  setBNeedFBO(false);
  dir_ = renderRand() % 12;
}

void SlideshowTransition3DMove::initTransition() {
  SlideshowTransition::initTransition();
  dir_ = renderRand() % 12;
}

void SlideshowTransition3DMove::movementsAt(int dir, float t, MyMovement& a, MyMovement& b) {
  initMovement(a);
  initMovement(b);
  constexpr float kFront = 5e-9f;
  switch (dir) {
    case 0:
      // Example at t = 0.5: a = (1.5, 0, -0.1) and b = (-1.5, 0, 0); at t = 1, b is home at zero
      // and a is 3 across.
      a = {3 * t, 0, -0.2f * t};
      b = {3 * t - 3, 0, 0};
      break;
    case 1:
    case 2:
      a = {0, 3 * t, -0.2f * t};
      b = {0, 3 * t - 3, 0};
      break;
    case 3:
      a = {0, -3 * t, -0.2f * t};
      b = {0, 3 - 3 * t, 0};
      break;
    case 4:
      a = {4 * t, 0, -1.5f * t};
      // At t = 0, a's depth is 0 and b's kFront is larger, so drawMovedSlides draws the incoming
      // slide last, on top.
      b = {4 * t - 4, 0, kFront};
      break;
    case 5:
      a = {-4 * t, 0, -1.5f * t};
      b = {4 - 4 * t, 0, kFront};
      break;
    case 6:
      a = {0, -4 * t, -1.5f * t};
      b = {0, 4 - 4 * t, kFront};
      break;
    case 7:
      a = {0, 4 * t, -1.5f * t};
      b = {0, 4 * t - 4, kFront};
      break;
    case 8:
      a = {4 * t, 0, kFront};
      b = {0, 0, 1.5f - 1.5f * t};
      break;
    case 9:
      a = {-3 * t, 0, kFront};
      b = {0, 0, 1.5f - 1.5f * t};
      break;
    case 10:
      a = {0, 3 * t, kFront};
      b = {0, 0, 1.5f - 1.5f * t};
      break;
    case 11:
      a = {0, -3 * t, kFront};
      b = {0, 0, 1.5f - 1.5f * t};
      break;
    default:
      break;
  }
}

void SlideshowTransition3DMove::transition(quint64 position, quint64 currentPos) {
  MyMovement a{}, b{};
  movementsAt(dir_, progress(position), a, b);
  drawMovedSlides(position, currentPos, a, b);
}

}  // namespace tessaly
