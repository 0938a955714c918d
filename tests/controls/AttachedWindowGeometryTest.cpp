/*
 * Tests the pure geometry behind the attached bubble windows: how big the window is and where it
 * sits, which side to pick, the outline path, and the clamping of style values. Every test uses a
 * 200 x 100 view and the default AWBubbleStyle. With that style the margin is 2 on each side and
 * the arrow takes 16 of room. Most expectations are worked out by hand from those numbers.
 */
#include "controls/AWAttachedWindowGeometry.h"

#include <gtest/gtest.h>

using namespace tessaly;

// The window is 204 wide (200 plus a margin of 2 on each side) and 120 high (100 plus 4 plus 16 of
// arrow room). The view starts at y 18, which is the margin plus the arrow room. The origin x of
// 398 is 500 less half of 204, which centres the window on the point.
TEST(AttachedWindowGeometry, ViewSitsInsideTheMarginAboveTheArrow) {
  const AWBubbleStyle style;
  const AWWindowGeometry g = awWindowGeometry({200, 100}, {500, 400}, AWPositionTop, 0, style);
  EXPECT_EQ(g.windowSize, QSizeF(204, 120));
  EXPECT_EQ(g.viewFrame, QRectF(2, 18, 200, 100));
  EXPECT_EQ(g.windowOrigin, QPointF(398, 400));

  // Arrow room goes on the arrow's side: left of the view for a bubble on
  // the right, below it for a bubble above, nowhere in the view for the others.
  EXPECT_EQ(awWindowGeometry({200, 100}, {0, 0}, AWPositionRight, 0, style).viewFrame, QRectF(18, 2, 200, 100));
  // For Left the arrow room goes past the view's right end, so the view still starts at the
  // margin, 2.
  EXPECT_EQ(awWindowGeometry({200, 100}, {0, 0}, AWPositionLeft, 0, style).viewFrame, QRectF(2, 2, 200, 100));
  EXPECT_EQ(awWindowGeometry({200, 100}, {0, 0}, AWPositionBottom, 0, style).windowSize, QSizeF(204, 120));
}

// With the inset of 18, each origin traces as follows. Left is 500 - 220 - 5 = 275. LeftTop puts
// the point 18 above the window's low edge (382), and LeftBottom puts it 18 below the high edge
// (400 - (104 - 18) = 314). The Top and Bottom variants do the same along x: TopRight is 500 - 18
// = 482 and TopLeft is 500 - (204 - 18) = 314. The distance d of 5 always moves the window away
// from the point.
TEST(AttachedWindowGeometry, EachSidePlacesTheArrowTipOnThePoint) {
  const AWBubbleStyle style;  // inset 18
  const QPointF p(500, 400);
  const double d = 5;
  // Window 220 x 104 for the sides, 204 x 120 above and below.
  struct Case {
    int side;
    QPointF origin;
  } cases[] = {
      {AWPositionLeft, {500 - 220 - 5, 400 - 52}},   {AWPositionLeftTop, {275, 400 - 18}},
      {AWPositionLeftBottom, {275, 400 - 86}},       {AWPositionRight, {505, 348}},
      {AWPositionRightTop, {505, 382}},               {AWPositionRightBottom, {505, 314}},
      {AWPositionBottom, {500 - 102, 400 - 120 - 5}}, {AWPositionBottomLeft, {500 - 186, 275}},
      {AWPositionBottomRight, {482, 275}},            {AWPositionTop, {398, 405}},
      {AWPositionTopLeft, {314, 405}},                {AWPositionTopRight, {482, 405}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(awWindowGeometry({200, 100}, p, c.side, d, style).windowOrigin, c.origin) << c.side;
  }
}

// The 8 between these two insets is the corner radius of 8 named in SettersKeepSizesInRange.
TEST(AttachedWindowGeometry, ArrowInsetCountsTheCornerOnlyWhenRounded) {
  AWBubbleStyle style;
  EXPECT_DOUBLE_EQ(awArrowInset(style), 18);
  style.drawsRoundCornerBesideArrow = false;
  EXPECT_DOUBLE_EQ(awArrowInset(style), 10);
}

// Case by case: at y 100 the 120-high window does not fit below, so it goes right. At x 900 the
// 220-wide window would pass 1000, so it goes left. On a 350-wide screen neither side fits at x
// 150, so it goes above. When nothing fits, it falls back to below. A parent rectangle only turns
// the chosen side into one of its off-centre variants.
TEST(AttachedWindowGeometry, AutomaticSidePrefersBelowRightLeftAbove) {
  const AWBubbleStyle style;
  const QSizeF view(200, 100);  // W 204, H 104, D 16
  const QRectF screen(0, 0, 1000, 800);
  struct Case {
    const char* name;
    QPointF point;
    QRectF screen;
    std::optional<QRectF> parent;
    int side;
  } cases[] = {
      {"room below", {500, 500}, screen, std::nullopt, AWPositionBottom},
      {"too low: right", {500, 100}, screen, std::nullopt, AWPositionRight},
      {"low and at the right edge: left", {900, 100}, screen, std::nullopt, AWPositionLeft},
      {"narrow screen: above", {150, 100}, QRectF(0, 0, 350, 800), std::nullopt, AWPositionTop},
      {"nothing fits: below", {50, 50}, QRectF(0, 0, 100, 100), std::nullopt, AWPositionBottom},
      {"right, parent bottom above the bubble's: arrow near the bottom", {500, 100}, screen,
       QRectF(100, 100, 800, 600), AWPositionRightTop},
      {"right, bubble reaching over the parent's top: arrow near the top", {500, 690}, QRectF(0, 600, 1000, 200),
       QRectF(100, 600, 800, 100), AWPositionRightBottom},
      {"below, parent left of the bubble's: arrow near the left", {150, 500}, screen, QRectF(120, 100, 700, 600),
       AWPositionBottomRight},
      {"below, bubble past the parent's right: arrow near the right", {850, 500}, screen,
       QRectF(100, 100, 800, 600), AWPositionBottomLeft},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(awBestSide(view, c.point, 0, c.screen, c.parent, style), c.side) << c.name;
  }
}

// Tracing the fallbacks: TopRight at x 900 would span 882 to 1086, so it becomes TopLeft (714 to
// 918). Top at x 50 starts at -52, so it becomes TopRight. At y 750 a 120-high window passes 800,
// so it goes to the other side. Left at x 150 starts at -70, so it becomes Right.
TEST(AttachedWindowGeometry, ASideInsideTheBoundsBesideThePoint) {
  const AWBubbleStyle style;
  const QSizeF view(200, 100);  // a window of 204 x 120 above or below the point
  const QRectF bounds(0, 0, 1000, 800);
  struct Case {
    const char* name;
    QPointF point;
    int side;
    std::optional<int> expected;
  } cases[] = {
      {"fits as asked", {500, 500}, AWPositionTopRight, AWPositionTopRight},
      {"past the right edge: extends leftwards", {900, 500}, AWPositionTopRight, AWPositionTopLeft},
      {"centred past the left edge: extends rightwards", {50, 500}, AWPositionTop, AWPositionTopRight},
      {"past the top: below instead", {500, 750}, AWPositionTop, AWPositionBottom},
      {"top right corner: below, extending leftwards", {900, 750}, AWPositionTopRight, AWPositionBottomLeft},
      {"left of the point, past the left edge: right of it", {150, 400}, AWPositionLeft, AWPositionRight},
      {"automatic is left alone", {900, 750}, AWPositionAutomatic, AWPositionAutomatic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(awSideInside(view, c.point, c.side, 0, bounds, style), c.expected) << c.name;
  }
  // A 100-point square holds no side of a 204 x 120 or 220 x 104 window, so the result is nullopt.
  EXPECT_EQ(awSideInside(view, {50, 50}, AWPositionTop, 0, QRectF(0, 0, 100, 100), style), std::nullopt);
}

TEST(AttachedWindowGeometry, OutlineFollowsArrowAndCornerSettings) {
  AWBubbleStyle style;
  const QRectF view(2, 18, 200, 100);  // side 3 in a 204 x 120 window
  const QPainterPath withArrow = awBackgroundPath(view, AWPositionTop, style);
  // Edges on whole pixels half a point in from the window's edges.
  EXPECT_EQ(withArrow.boundingRect(), QRectF(1, 1, 202, 118));
  EXPECT_TRUE(withArrow.contains(QPointF(102, 6)));  // inside the arrow
  EXPECT_FALSE(withArrow.contains(QPointF(1.5, 118.5)));  // cut by the rounded corner

  // Without an arrow the outline is the view frame grown by 1 on every side. Its height drops from
  // 118 to 102.
  style.hasArrow = false;
  const QPainterPath noArrow = awBackgroundPath(view, AWPositionTop, style);
  EXPECT_EQ(noArrow.boundingRect(), QRectF(1, 17, 202, 102));
  EXPECT_FALSE(noArrow.contains(QPointF(102, 6)));

  // A radius of 0 leaves the corner point that the rounding cut off inside the path.
  style.cornerRadius = 0;
  EXPECT_TRUE(awBackgroundPath(view, AWPositionTop, style).contains(QPointF(1.5, 118.5)));

  // An off-centre arrow squares its corner unless asked to round it too.
  AWBubbleStyle offCentre;
  offCentre.drawsRoundCornerBesideArrow = false;
  const QPainterPath square = awBackgroundPath(view, AWPositionTopRight, offCentre);
  EXPECT_TRUE(square.contains(QPointF(1.5, 17.5)));   // bottom-left corner square
  EXPECT_FALSE(square.contains(QPointF(202.5, 17.5)));  // bottom-right still round
  EXPECT_TRUE(square.contains(QPointF(11, 6)));        // the arrow hugs the left end
  offCentre.drawsRoundCornerBesideArrow = true;
  EXPECT_FALSE(awBackgroundPath(view, AWPositionTopRight, offCentre).contains(QPointF(1.5, 17.5)));
}

// awLimitBorderWidth caps the width at its second argument. The negative sizes clamp to 0.
TEST(AttachedWindowGeometry, SettersKeepSizesInRange) {
  AWBubbleStyle style;
  EXPECT_DOUBLE_EQ(awLimitBorderWidth(5, 2), 2);
  EXPECT_DOUBLE_EQ(awLimitBorderWidth(1, 2), 1);
  EXPECT_DOUBLE_EQ(awLimitViewMargin(-3), 0);
  EXPECT_DOUBLE_EQ(awLimitCornerRadius(-4, {200, 100}, style), 0);
  // The corner radius is capped at half of the 104-high window less 20, which is 42.
  EXPECT_DOUBLE_EQ(awLimitCornerRadius(500, {200, 100}, style), (100 + 4 - 20) / 2.0);
  // A 30-point view with margin 2 and radius 8 leaves 34 - 8 - 8 for the arrow.
  EXPECT_DOUBLE_EQ(awLimitArrowBaseWidth(20, {30, 30}, style), 18);
  style.drawsRoundCornerBesideArrow = false;
  // Without the rounded corner beside the arrow, the 20 asked for fits within 34 and stays
  // unchanged.
  EXPECT_DOUBLE_EQ(awLimitArrowBaseWidth(20, {30, 30}, style), 20);
}
