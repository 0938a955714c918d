/*
 * Converts the slider's polar value between radians and compass degrees, keeps it within the value
 * rules, and maps it to and from points on the dial. rsConstrain applies the distance rules first
 * and snapping last through rsSnapAngle, so even a pair moved to the rim or the centre gets
 * snapped. rsDial derives the centre and radius from the bounds. rsKnobPosition scales offsets by
 * travel over maxDistance, and rsOffsetsForPoint undoes that without rounding. RSDragTracker is
 * the only stateful part: its slowing flag and anchor persist between calls during one drag.
 */
#include "controls/RSCircularSliderMath.h"

#include <cmath>
#include <numbers>

namespace tessaly {

namespace {
constexpr double kPi = std::numbers::pi;
}

float rsRadiansToDegrees(float radians) {
  // Turns maths radians into compass degrees: 0 rad gives 90, pi/2 gives 0, and pi gives -90,
  // which wraps to 270.
  double degrees = 90.0 - radians * 180.0 / kPi;
  if (degrees < 0) degrees += 360;
  // A float just past pi/2 would otherwise read as 360 rather than 0.
  const float result = static_cast<float>(degrees);
  return result >= 360.0f ? result - 360.0f : result;
}

float rsDegreesToRadians(float degrees) {
  // Inverse mapping: 0 degrees gives pi/2. For 300 degrees it gives -7pi/6, which is below -pi and
  // wraps to 5pi/6, so results for 0 to 360 degrees fall in [-pi, pi/2].
  double radians = -degrees / 180.0 * kPi + kPi / 2;
  if (radians < -kPi) radians += 2 * kPi;
  return static_cast<float>(radians);
}

bool rsSnapAngle(float& angle, int snapBehavior, int snapMarks, bool shiftHeld) {
  const bool snaps = snapBehavior == RSSnapAlways || (snapBehavior == RSSnapWithShift && shiftHeld);
  // No marks means no steps to snap to.
  if (!snaps || snapMarks <= 0) return false;
  double a = angle;
  // Works in [0, 2pi) so that trunc picks the step below. With 8 marks and angle -0.5, a becomes
  // 5.78, k is 7, and the nearer lower step 5.50 maps back to -pi/4.
  if (a < 0) a += 2 * kPi;
  const double step = 2 * kPi / snapMarks;
  const double k = std::trunc(a / step);
  const double lower = k * step;
  const double upper = (k + 1) * step;
  // Strict less-than sends ties upwards. With 8 marks, 0.5 rad lies 0.5 above 0 and 0.285 below
  // pi/4, so it becomes pi/4.
  a = (a - lower < upper - a) ? lower : upper;
  if (a > kPi) a -= 2 * kPi;
  angle = static_cast<float>(a);
  return true;
}

bool rsConstrain(float& angle, float& distance, const RSConstraints& rules, bool shiftHeld) {
  bool changed = false;
  if (distance > rules.maxDistance) {
    distance = rules.maxDistance;
    changed = true;
  }
  if (distance < rules.maxDistance && !rules.allowsNonEdge) {
    // With maxDistance 1, rim-only and a centre allowed, 0.3 falls to the centre and 0.6 goes to
    // the rim. Without a centre, anything short of the rim goes to the rim.
    if (distance < rules.maxDistance / 2 && rules.allowsCenter) {
      if (distance != 0) {
        angle = 0;
        distance = 0;
        changed = true;
      }
    } else {
      distance = rules.maxDistance;
      changed = true;
    }
  }
  // Holds the rule of never sitting exactly at the centre by nudging the knob to a tiny distance
  // at angle 0.
  if (distance == 0 && !rules.allowsCenter) {
    angle = 0;
    distance = 0.01f;
    changed = true;
  }
  if (rsSnapAngle(angle, rules.snapBehavior, rules.snapMarks, shiftHeld)) changed = true;
  return changed;
}

void rsPolarFromOffsets(float x, float y, float& angle, float& distance) {
  if (x == 0 && y == 0) {
    angle = 0;
    distance = 0;
    return;
  }
  angle = std::atan2(y, x);
  distance = std::sqrt(x * x + y * y);
}

QPointF rsOffsetsFromPolar(float angle, float distance) {
  return QPointF(distance * std::cos(angle), distance * std::sin(angle));
}

RSDial rsDial(QSizeF bounds) {
  const double inset = 10.5;
  const double width = bounds.width() - 2 * inset;
  RSDial dial;
  // For an 80 x 80 slider the width is 59, the radius 29.5, the centre (40, 40) and the travel
  // 26.5.
  dial.radius = width / 2;
  dial.centre = QPointF(inset + dial.radius, inset + dial.radius);
  return dial;
}

QPointF rsKnobPosition(const RSDial& dial, float angle, float distance, float maxDistance) {
  if (maxDistance == 0) return dial.centre;
  // On an 80 x 80 dial, angle 0 and distance 1 of 1 give an offset of 26.5, which rounds to 27,
  // placing the knob at (67, 40).
  const QPointF offset = rsOffsetsFromPolar(angle, distance) * (dial.travel() / maxDistance);
  return dial.centre + QPointF(std::round(offset.x()), std::round(offset.y()));
}

QPointF rsOffsetsForPoint(const RSDial& dial, QPointF point, float maxDistance) {
  // A dial whose radius is 3 or less has no travel, so every point reads as the centre.
  if (dial.travel() <= 0) return {};
  return (point - dial.centre) / dial.travel() * maxDistance;
}

RSHit rsHitTest(const RSDial& dial, QPointF point, QPointF knob, int ballRadius, bool allowsCenter,
                bool allowsNonEdge) {
  const QPointF toKnob = point - knob;
  const QPointF toCentre = point - dial.centre;
  const double dk = std::hypot(toKnob.x(), toKnob.y());
  const double dc = std::hypot(toCentre.x(), toCentre.y());
  // The knob is tested first, so it can still be grabbed when it lies outside the dial's hit
  // zones.
  if (dk <= ballRadius + 1) return RSHit::Knob;
  if (dc >= dial.radius + 1) return RSHit::None;
  if (dc < 4) return allowsCenter ? RSHit::Dial : RSHit::None;
  // With rim-only positions, the inner area is dead. On an 80 x 80 slider only the ring from 23.5
  // to 30.5 out from the centre responds.
  if (dc < dial.radius - 6 && !allowsNonEdge) return RSHit::None;
  return RSHit::Dial;
}

bool rsUsesPictures(QSizeF bounds, int appearance) {
  if (appearance == 3) return false;
  return bounds == QSizeF(80, 80) || bounds == QSizeF(60, 60);
}

int rsBallRadius(QSizeF bounds, int appearance) {
  if (rsUsesPictures(bounds, appearance)) return bounds.width() == 80 ? 8 : 6;
  // A 75-point-wide slider gets ceil(7.5), which is 8.
  return static_cast<int>(std::ceil(bounds.width() / 10));
}

QString rsBaseImageName(bool center, bool nonEdge, bool big) {
  const char* shape = center ? (nonEdge ? "CircularSlider" : "TargetSlider") : (nonEdge ? "RingSlider" : "DonutSlider");
  return QString(big ? "big" : "small") + shape;
}

QString rsKnobImageName(int tint, bool highlighted, bool big) {
  const QString size = big ? "big" : "small";
  switch (tint) {
    case 1:
      return size + (highlighted ? "BlueHighlightedKnob" : "BlueKnob");
    case 2:
      return size + (highlighted ? "GraphiteHighlightedKnob" : "GraphiteKnob");
    case -1:
      return size + "InactiveKnob";
    default:
      return {};
  }
}

QPointF RSDragTracker::target(QPointF pointer, bool slowKeyHeld) {
  const QPointF raw = pointer - grabOffset_;
  if (!slowKeyHeld) {
    slowing_ = false;
    return raw;
  }
  if (!slowing_) {
    slowing_ = true;
    anchor_ = raw;
  }
  // The first slow call anchors at the current raw target, and later pointer motion counts a
  // tenth: anchor (100, 100) with raw (150, 100) gives (105, 100). Releasing the key returns the
  // full raw position at once.
  return anchor_ + (raw - anchor_) / 10;
}

}  // namespace tessaly
