#pragma once
// The circular slider's value rules and geometry as plain functions. Angles
// are radians (0 points along +x, counter-clockwise positive) unless a name
// says degrees; compass degrees have 0 up and grow clockwise. Geometry uses
// the slider's own coordinates with y growing upwards, in points.

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace tessaly {

// Compass degrees <-> radians.
float rsRadiansToDegrees(float radians);
float rsDegreesToRadians(float degrees);

// Snap behaviour and tick drawing: 0 never, 1 always, 2 only with Shift held.
enum RSSnapBehavior : int { RSSnapNever = 0, RSSnapAlways = 1, RSSnapWithShift = 2 };

struct RSConstraints {
  bool allowsCenter = true;
  bool allowsNonEdge = true;
  float maxDistance = 1.0f;
  int snapBehavior = RSSnapNever;
  int snapMarks = 8;
};

// Rounds the angle to the nearest of snapMarks equal steps (the upper one on
// a tie) when snapping applies; true when it did. Distances are untouched.
bool rsSnapAngle(float& angle, int snapBehavior, int snapMarks, bool shiftHeld);

// Keeps a pair inside the rules (distance at most maxDistance; rim or centre
// only without non-edge positions; never exactly the centre without it),
// then snaps. True when anything changed.
bool rsConstrain(float& angle, float& distance, const RSConstraints& rules, bool shiftHeld);

// Offsets -> polar pair ((0, 0) is angle 0, distance 0) and back.
void rsPolarFromOffsets(float x, float y, float& angle, float& distance);
QPointF rsOffsetsFromPolar(float angle, float distance);

// The dial: the bounds inset by 10.5 points, its radius half its width.
struct RSDial {
  QPointF centre;
  double radius = 0;
  double travel() const { return radius - 3; }  // knob travel to the rim
};
RSDial rsDial(QSizeF bounds);

// Where a pair is shown (offset rounded to whole points), and the offsets a
// point stands for.
QPointF rsKnobPosition(const RSDial& dial, float angle, float distance, float maxDistance);
QPointF rsOffsetsForPoint(const RSDial& dial, QPointF point, float maxDistance);

enum class RSHit { None, Knob, Dial };
RSHit rsHitTest(const RSDial& dial, QPointF point, QPointF knob, int ballRadius, bool allowsCenter,
                bool allowsNonEdge);

// Knob radius used for hit testing: 8 for an 80 x 80 slider and 6 for a
// 60 x 60 one drawn from pictures, else a tenth of the width rounded up.
int rsBallRadius(QSizeF bounds, int appearance);
// Whether pictures are used for this size and look (appearance 3 draws paths).
bool rsUsesPictures(QSizeF bounds, int appearance);

// Names of the slider's pictures. Tints: 1 blue, 2 graphite, -1 inactive;
// any other tint has no knob picture ("").
QString rsBaseImageName(bool center, bool nonEdge, bool big);
QString rsKnobImageName(int tint, bool highlighted, bool big);

// Pointer tracking with the slow-motion key: while it is held, motion is a
// tenth of the pointer's around the target where it went down.
class RSDragTracker {
 public:
  explicit RSDragTracker(QPointF grabOffset = {}) : grabOffset_(grabOffset) {}
  QPointF target(QPointF pointer, bool slowKeyHeld);

 private:
  QPointF grabOffset_;
  bool slowing_ = false;
  QPointF anchor_;
};

}  // namespace tessaly
