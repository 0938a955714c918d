/*
 * Tests the pure maths of the circular slider through worked values. The maths covers the angle
 * conversions, the knob's allowed positions, snapping to marks, the dial geometry and hit testing,
 * the slow-key drag scaling, and the picture names.
 */
#include "controls/RSCircularSliderMath.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace tessaly;

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
}

// The table fits degrees = 90 - radians in degrees, with the result wrapped into 0 to 360: pi
// gives -90, which becomes 270. The inverse wraps into -pi to pi.
TEST(CircularSliderMath, CompassDegreesRoundTrip) {
  struct Case {
    float radians, degrees;
  } cases[] = {{0, 90}, {kPi / 2, 0}, {-kPi / 2, 180}, {kPi, 270}, {kPi / 4, 45}};
  for (const Case& c : cases) {
    EXPECT_NEAR(rsRadiansToDegrees(c.radians), c.degrees, 1e-4) << c.radians;
  }
  EXPECT_NEAR(rsDegreesToRadians(90), 0, 1e-6);
  EXPECT_NEAR(rsDegreesToRadians(0), kPi / 2, 1e-6);
  EXPECT_NEAR(rsDegreesToRadians(180), -kPi / 2, 1e-6);
  // 300 degrees maps to 90 - 300 = -210 degrees, that is -7pi/6. Adding 2pi gives 5pi/6.
  EXPECT_NEAR(rsDegreesToRadians(300), 5 * kPi / 6, 1e-5);  // below -pi, wrapped
}

// Distances are fractions of the rim, so 1 is the rim. A rim-only rule sends the knob to the
// centre below a half and to the rim from a half on. Going to the centre also zeroes the angle.
TEST(CircularSliderMath, ConstraintsKeepTheKnobWhereItMayStand) {
  struct Case {
    const char* name;
    bool center, nonEdge;
    float distanceIn;
    float angleOut, distanceOut;
    bool changed;
  } cases[] = {
      {"beyond the rim", true, true, 1.5f, 0.3f, 1.0f, true},
      {"inside, free", true, true, 0.4f, 0.3f, 0.4f, false},
      {"rim only: near the centre snaps to it", true, false, 0.4f, 0.0f, 0.0f, true},
      {"rim only without centre: out to the rim", false, false, 0.4f, 0.3f, 1.0f, true},
      {"rim only: outer half goes to the rim", true, false, 0.6f, 0.3f, 1.0f, true},
      {"no centre: exact centre moves off it", false, true, 0.0f, 0.0f, 0.01f, true},
  };
  for (const Case& c : cases) {
    RSConstraints rules;
    rules.allowsCenter = c.center;
    rules.allowsNonEdge = c.nonEdge;
    float angle = 0.3f, distance = c.distanceIn;
    EXPECT_EQ(rsConstrain(angle, distance, rules, false), c.changed) << c.name;
    EXPECT_FLOAT_EQ(angle, c.angleOut) << c.name;
    EXPECT_FLOAT_EQ(distance, c.distanceOut) << c.name;
  }
}

// With 8 marks each step is pi/4, about 0.785. So 0.5 is 0.64 of a step and rounds to one step,
// and pi/8 is exactly half a step.
TEST(CircularSliderMath, SnappingRoundsToTheNearestMark) {
  float angle = 0.5f;
  EXPECT_TRUE(rsSnapAngle(angle, RSSnapAlways, 8, false));
  EXPECT_NEAR(angle, kPi / 4, 1e-6);
  angle = -0.5f;
  EXPECT_TRUE(rsSnapAngle(angle, RSSnapAlways, 8, false));
  EXPECT_NEAR(angle, -kPi / 4, 1e-6);
  angle = kPi / 8;  // a tie goes up
  rsSnapAngle(angle, RSSnapAlways, 8, false);
  EXPECT_NEAR(angle, kPi / 4, 1e-6);

  angle = 0.5f;
  EXPECT_FALSE(rsSnapAngle(angle, RSSnapWithShift, 8, false));
  EXPECT_FLOAT_EQ(angle, 0.5f);
  EXPECT_TRUE(rsSnapAngle(angle, RSSnapWithShift, 8, true));
  angle = 0.5f;
  // Zero marks leave the angle unsnapped, and the call returns false.
  EXPECT_FALSE(rsSnapAngle(angle, RSSnapAlways, 0, false));  // no marks, nothing to snap to
  EXPECT_FALSE(rsSnapAngle(angle, RSSnapNever, 8, true));
}

// An 80-point square gives the centre (40, 40) and a radius of 29.5. The knob at full distance
// sits 26.5 out: 66.5 is shown as 67. Angle pi/2 points to larger y.
TEST(CircularSliderMath, DialGeometryAndHitTesting) {
  const RSDial dial = rsDial({80, 80});
  EXPECT_EQ(dial.centre, QPointF(40, 40));
  EXPECT_DOUBLE_EQ(dial.radius, 29.5);
  // The rim is 26.5 points out; shown positions are whole points.
  EXPECT_EQ(rsKnobPosition(dial, 0, 1, 1), QPointF(67, 40));
  EXPECT_EQ(rsKnobPosition(dial, kPi / 2, 40, 40), QPointF(40, 67));
  EXPECT_EQ(rsKnobPosition(dial, 0, 0, 1), QPointF(40, 40));
  // 13.25 out of the 26.5 rim is a half, which scaled to 40 gives 20.
  const QPointF offsets = rsOffsetsForPoint(dial, {53.25, 40}, 40);
  EXPECT_DOUBLE_EQ(offsets.x(), 20);
  EXPECT_DOUBLE_EQ(offsets.y(), 0);

  const QPointF knob(67, 40);
  // The knob's ball radius is 8. The point (70, 45) is about 5.8 from the knob, so it hits the
  // knob. The point (40, 55) is 15 from the centre, too far inside for a rim-only dial. The point
  // (40, 65) is 25 out, close enough to the rim of 26.5.
  EXPECT_EQ(rsHitTest(dial, {2, 2}, knob, 8, true, true), RSHit::None);       // a corner, off the dial
  EXPECT_EQ(rsHitTest(dial, {70, 45}, knob, 8, true, true), RSHit::Knob);
  EXPECT_EQ(rsHitTest(dial, {40, 50}, knob, 8, true, true), RSHit::Dial);
  EXPECT_EQ(rsHitTest(dial, {41, 41}, knob, 8, false, true), RSHit::None);    // the centre, not allowed
  EXPECT_EQ(rsHitTest(dial, {41, 41}, knob, 8, true, false), RSHit::Dial);    // the centre, allowed
  EXPECT_EQ(rsHitTest(dial, {40, 55}, knob, 8, true, false), RSHit::None);    // the inside, rim only
  EXPECT_EQ(rsHitTest(dial, {40, 65}, knob, 8, true, false), RSHit::Dial);    // near the rim

  EXPECT_EQ(rsBallRadius({80, 80}, 1), 8);
  EXPECT_EQ(rsBallRadius({60, 60}, 0), 6);
  EXPECT_EQ(rsBallRadius({100, 100}, 1), 10);
  EXPECT_EQ(rsBallRadius({61, 61}, 3), 7);
  EXPECT_FALSE(rsUsesPictures({80, 80}, 3));
}

// The target is the pointer less the offset (2, 0). While the slow key is held, motion from the
// anchor (20, 10) is cut to a tenth: a move of (20, 20) becomes (2, 2).
TEST(CircularSliderMath, SlowKeyScalesMotionAroundWhereItWentDown) {
  RSDragTracker tracker(QPointF(2, 0));
  EXPECT_EQ(tracker.target({12, 10}, false), QPointF(10, 10));
  EXPECT_EQ(tracker.target({22, 10}, true), QPointF(20, 10));     // anchor here
  EXPECT_EQ(tracker.target({42, 30}, true), QPointF(22, 12));     // a tenth of the way
  EXPECT_EQ(tracker.target({42, 30}, false), QPointF(40, 30));    // released: raw again
}

TEST(CircularSliderMath, PictureNames) {
  EXPECT_EQ(rsBaseImageName(true, true, true), "bigCircularSlider");
  EXPECT_EQ(rsBaseImageName(true, false, false), "smallTargetSlider");
  EXPECT_EQ(rsBaseImageName(false, true, true), "bigRingSlider");
  EXPECT_EQ(rsBaseImageName(false, false, false), "smallDonutSlider");
  EXPECT_EQ(rsKnobImageName(1, true, true), "bigBlueHighlightedKnob");
  EXPECT_EQ(rsKnobImageName(2, false, false), "smallGraphiteKnob");
  EXPECT_EQ(rsKnobImageName(-1, true, true), "bigInactiveKnob");
  // Knob index 3 with these flags yields an empty name.
  EXPECT_EQ(rsKnobImageName(3, false, true), "");
}
