/*
 * Moves the two slides for the exchange transition: the direction picks the axis of sideways
 * travel, and movementsAt gives both records at the run's progress for drawMovedSlides.
 */
#include "render/transitions/SlideshowTransitionExchange3D.h"

#include "render/RenderRandom.h"

#include <cmath>

namespace tessaly {

SlideshowTransitionExchange3D::SlideshowTransitionExchange3D() {
  setBNeedFBO(false);
  direction_ = (renderRand() & 1) * 2 - 1;
}

void SlideshowTransitionExchange3D::initTransition() {
  SlideshowTransition::initTransition();
  direction_ = renderRand() % 5;
}

void SlideshowTransitionExchange3D::movementsAt(int direction, float t, MyMovement& a, MyMovement& b) {
  initMovement(a);
  initMovement(b);
  const float angle = 3.1415927f * t;
  const float sinA = std::sin(angle), sinHalf = std::sin(angle / 2.0f);
  // c is 0 at both ends and 1.1 half way.
  const float c = 1.1f * sinA * sinA * sinA;
  switch (direction) {
    case 0:
      a[0] = c;
      b[0] = -c;
      break;
    case 1:
      a[0] = -c;
      b[0] = c;
      break;
    case 2:
      a[1] = c;
      b[1] = -c;
      break;
    case 3:
      a[1] = -c;
      b[1] = c;
      break;
    case 4:
      a[0] = a[1] = -c;
      b[0] = b[1] = c;
      break;
    default:
      break;
  }
  // depth runs from 0 to 1, so a goes from 0 to -1 and b from -1 to 0. They are equal at depth
  // 0.5, near t = 0.58; after that b[2] > a[2] and the incoming slide is drawn last.
  const float depth = sinHalf * sinHalf * sinHalf;
  a[2] = -depth;
  b[2] = depth - 1.0f;
}

void SlideshowTransitionExchange3D::transition(quint64 position, quint64 currentPos) {
  const float t = progress(position);
  animationTime_ = 3.1415927f * t;
  MyMovement a{}, b{};
  movementsAt(direction_, t, a, b);
  drawMovedSlides(position, currentPos, a, b);
}

}  // namespace tessaly
