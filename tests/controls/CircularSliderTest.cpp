/*
 * Drives the circular slider widget through simulated mouse input, its angle and distance setters,
 * its picture resources, a form layout and its archive coding, and checks each result. An 80 by 80
 * slider puts the dial centre at (40, 40), so every pointer position below is an offset from that
 * point. The fixture links the slider to a receiver by target object and slot name, then waits
 * until the window is exposed, because the synthetic mouse events need a shown window. The archive
 * test writes one slider and reads the same bytes back under the current and the oldest class
 * version.
 */
#include "controls/RSCircularSlider.h"
#include "controls/RSCircularSliderMath.h"
#include "platform/Bundle.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QFormLayout>
#include <QImage>
#include <QTest>

#include <numbers>

using namespace tessaly;

namespace {

// Counts how often the slider invokes its action and remembers which slider did so; a test can
// compare the count before and after an input to see whether the action was sent.
class Receiver : public QObject {
  Q_OBJECT
 public:
  int calls = 0;
  RSCircularSlider* sender = nullptr;
 public slots:
  // Named to match the action string the fixture sets, so the slider reaches this slot by name
  // rather than by a typed connection.
  void sliderMoved(tessaly::RSCircularSlider* slider) {
    ++calls;
    sender = slider;
  }
};

struct SliderFixture : ::testing::Test {
  Receiver receiver;
  RSCircularSlider slider;
  // Order matters: target and action are set before any input, and the exposure wait must pass
  // before the tests send mouse events.
  void SetUp() override {
    slider.resize(80, 80);
    slider.setTarget(&receiver);
    slider.setAction("sliderMoved");
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider, tessaly::test::hangGuardMs()));
  }
};

}  // namespace

TEST_F(SliderFixture, ClicksOutsideTheDialDoNothing) {
  // The corner point (2, 2) is about 54 points from the centre, outside the dial, so no action is
  // sent and the distance keeps its default of 1.
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(receiver.calls, 0);
  EXPECT_FLOAT_EQ(slider.distanceValue(), 1.0f);
}

TEST_F(SliderFixture, ClickAndDragMoveTheKnobAndSendTheAction) {
  slider.setMaximumDistance(40);
  // Widget y grows downwards: a click above the centre is angle pi/2.
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(40, 27));
  EXPECT_EQ(receiver.calls, 1);
  EXPECT_EQ(receiver.sender, &slider);
  EXPECT_NEAR(slider.angle(), std::numbers::pi / 2, 1e-5);
  // The expected distance scales that 13-point offset by 40 / 26.5, about 19.62.
  EXPECT_NEAR(slider.distanceValue(), 13.0 / 26.5 * 40, 1e-4);
  EXPECT_TRUE(slider.isBallHighlighted());
  QTest::mouseMove(&slider, QPoint(53, 40));
  EXPECT_NEAR(slider.angle(), 0, 1e-5);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(53, 40));
  EXPECT_FALSE(slider.isBallHighlighted());
  // At least three calls, since a move may report more than once.
  EXPECT_GE(receiver.calls, 3);  // press, drag, release

  // Once disabled, the slider must ignore even a click inside the dial.
  slider.setEnabled(false);
  const int calls = receiver.calls;
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(40, 60));
  EXPECT_EQ(receiver.calls, calls);
}

TEST_F(SliderFixture, GrabbedKnobKeepsItsOffsetFromThePointer) {
  // Distance 1 with angle 0 puts the knob 27 points right of the centre.
  slider.setAngle(0, 1);  // knob at (67, 40)
  // The press lands 2 points right of the knob; moving to the same point must leave the knob where
  // it was instead of jumping under the pointer.
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(69, 40));
  QTest::mouseMove(&slider, QPoint(69, 40));
  EXPECT_NEAR(slider.angle(), 0, 1e-5);
  EXPECT_FLOAT_EQ(slider.distanceValue(), 1.0f);
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(69, 40));
}

TEST_F(SliderFixture, DegreesAtTheEdgesOfTheInterface) {
  slider.setAngleUnits(RSCircularSlider::RSAngleCompassDegrees);
  slider.setAllowsCenterPoint(true);
  slider.setAllowsNonEdgePositions(true);
  slider.setMaximumDistance(100);
  // In compass degrees 180 is due south, which the radian accessor reports as -pi/2.
  slider.setAngle(180, 40);
  float angle = 0, distance = 0;
  slider.getAngle(&angle, &distance);
  EXPECT_NEAR(angle, 180, 1e-3);
  EXPECT_FLOAT_EQ(distance, 40);
  EXPECT_NEAR(slider.angle(), -std::numbers::pi / 2, 1e-5);
  // Both out pointers may be null.
  slider.getAngle(nullptr, nullptr);
  // A distance of 250 is clamped to the maximum of 100.
  slider.setAngle(0, 250);
  slider.getAngle(nullptr, &distance);
  EXPECT_FLOAT_EQ(distance, 100);

  slider.setXOffset(0, 0);
  float x = 1, y = 1;
  slider.getXOffset(&x, &y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 0);

  // A negative appearance falls back to 0.
  slider.setAppearance(-1);
  EXPECT_EQ(slider.appearance(), 0);
}

TEST(CircularSlider, EveryPictureIsInTheResourcesAtItsSize) {
  for (bool big : {true, false}) {
    const int side = big ? 80 : 60;
    for (bool center : {true, false}) {
      for (bool nonEdge : {true, false}) {
        const QString name = rsBaseImageName(center, nonEdge, big);
        const QString path = Bundle::main().pathForResource(name, "png", "controls");
        ASSERT_FALSE(path.isEmpty()) << name.toStdString();
        EXPECT_EQ(QImage(path).size(), QSize(side, side)) << name.toStdString();
      }
    }
    // The knob side is twice (8 or 6, plus 4): 24 points for the big slider, 20 for the small one.
    const int knob = 2 * ((big ? 8 : 6) + 4);
    // Three tints by two highlight states, each checked at both sizes.
    for (int tint : {1, 2, -1}) {
      for (bool highlighted : {false, true}) {
        const QString name = rsKnobImageName(tint, highlighted, big);
        const QString path = Bundle::main().pathForResource(name, "png", "controls");
        ASSERT_FALSE(path.isEmpty()) << name.toStdString();
        EXPECT_EQ(QImage(path).size(), QSize(knob, knob)) << name.toStdString();
      }
    }
  }
}

TEST(CircularSlider, KeepsItsSquareInALayout) {
  QWidget panel;
  auto* form = new QFormLayout(&panel);
  auto* slider = new RSCircularSlider;
  form->addRow("Rotation", slider);
  panel.resize(400, 300);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, tessaly::test::hangGuardMs()));
  // The form layout gets a 400 by 300 panel, yet the slider must keep its 80 by 80 square.
  EXPECT_EQ(slider->size(), QSize(80, 80));
}

TEST(CircularSlider, ArchiveReadsByClassVersion) {
  RSCircularSlider original;
  original.setAction("moved");
  original.setMaximumDistance(40);
  original.setNumberOfSnapMarks(12);
  original.setSnapBehavior(RSSnapAlways);
  original.setDrawTicksBehavior(RSSnapWithShift);
  original.setAngleUnits(RSCircularSlider::RSAngleCompassDegrees);
  original.setAngle(90, 20);
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    original.encodeWithCoder(out);
  }
  RSCircularSlider copy;
  QDataStream in(bytes);
  // Reading with the current class version must restore every field written.
  ASSERT_TRUE(copy.initWithCoder(in, RSCircularSlider::kClassVersion));
  EXPECT_EQ(copy.action(), "moved");
  EXPECT_EQ(copy.numberOfSnapMarks(), 12);
  EXPECT_EQ(copy.drawTicksBehavior(), int(RSSnapWithShift));
  EXPECT_EQ(copy.angleUnits(), int(RSCircularSlider::RSAngleCompassDegrees));
  EXPECT_FLOAT_EQ(copy.distanceValue(), 20);

  // Version 0 stops after the distance: the rest keep their defaults.
  RSCircularSlider old;
  QDataStream oldIn(bytes);
  ASSERT_TRUE(old.initWithCoder(oldIn, 0));
  EXPECT_EQ(old.numberOfSnapMarks(), 8);
  EXPECT_EQ(old.snapBehavior(), int(RSSnapNever));
  EXPECT_EQ(old.angleUnits(), int(RSCircularSlider::RSAngleRadians));
  // Version 0 still reads the maximum distance, so the 40 written comes back.
  EXPECT_FLOAT_EQ(old.maximumDistance(), 40);

  RSCircularSlider truncated;
  // Six bytes are too few for a version 3 read, so the read must report failure.
  QDataStream shortIn(bytes.left(6));
  EXPECT_FALSE(truncated.initWithCoder(shortIn, 3));
}

#include "CircularSliderTest.moc"
