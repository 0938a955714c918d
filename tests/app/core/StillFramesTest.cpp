/*
 * Checks the picture helpers behind the still preview. It covers fitting a picture into a 160 by
 * 90 preview without changing its shape, and drawing a still centred over black and shifted by
 * fractions of the preview width. It also covers the push transition, which slides the new picture
 * in as the old one leaves, and the list of bounce movements.
 */
#include "app/StillFrames.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(StillFrames, PicturesFitThePreviewKeepingTheirShape) {
  const struct {
    const char* name;
    QSizeF picture;
    QRectF rect;
  } rows[] = {
      {"wide: fills the width, bars above and below", {400, 100}, {0, 25, 160, 40}},
      {"tall: fills the height, bars left and right", {100, 400}, {68.75, 0, 22.5, 90}},
      {"same shape: fills the preview", {1600, 900}, {0, 0, 160, 90}},
      {"small: enlarged to fit", {16, 9}, {0, 0, 160, 90}},
      {"empty: nothing", {0, 0}, {}},
  };
  // Fitting scales by the smaller of the two ratios. For 400x100 that is min(0.4, 0.9) = 0.4,
  // giving 160x40 centred at y = (90 - 40) / 2 = 25. For 100x400 it is 0.225, giving 22.5x90 at x
  // = 68.75.
  for (const auto& row : rows) EXPECT_EQ(fittedPictureRect(row.picture, {160, 90}), row.rect) << row.name;
}

QImage solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(StillFrames, StillIsCentredOverBlackAndShiftsByPreviewWidths) {
  // The 100 by 100 square scales by 90/100 to 90 by 90 and covers x 35 to 125, so x 80 is red and
  // x 10 is black.
  const QImage frame = composeStillFrame({160, 90}, solid({100, 100}, Qt::red));
  EXPECT_EQ(frame.size(), QSize(160, 90));
  EXPECT_EQ(frame.pixelColor(80, 45), QColor(Qt::red));
  EXPECT_EQ(frame.pixelColor(10, 45), QColor(Qt::black));
  // Half a preview width to the right: the centre is now at x = 160.
  const QImage shifted = composeStillFrame({160, 90}, solid({100, 100}, Qt::red), 0.5);
  EXPECT_EQ(shifted.pixelColor(80, 45), QColor(Qt::black));
  // A shift of 0.5 moves the square by 80 points, to x 115 to 205.
  EXPECT_EQ(shifted.pixelColor(150, 45), QColor(Qt::red));
}

TEST(StillFrames, PushBringsTheNewPictureInFromTheSideItMovesTowards) {
  const QImage next = solid({160, 90}, Qt::green);
  const QImage previous = solid({160, 90}, Qt::blue);
  // Towards the next slide: the new one comes from the right.
  const QImage half = composePushFrame({160, 90}, next, previous, 0.5, true);
  // Halfway through, each picture covers half the preview: moving forward, the old one keeps the
  // left half and the new one the right half.
  EXPECT_EQ(half.pixelColor(20, 45), QColor(Qt::blue));
  EXPECT_EQ(half.pixelColor(140, 45), QColor(Qt::green));
  const QImage back = composePushFrame({160, 90}, next, previous, 0.5, false);
  EXPECT_EQ(back.pixelColor(20, 45), QColor(Qt::green));
  EXPECT_EQ(back.pixelColor(140, 45), QColor(Qt::blue));
  // At the end the new picture fills the preview.
  const QImage done = composePushFrame({160, 90}, next, previous, 1.0, true);
  EXPECT_EQ(done.pixelColor(2, 2), QColor(Qt::green));
  EXPECT_EQ(done.pixelColor(157, 87), QColor(Qt::green));
}

TEST(StillFrames, BounceGoesHalfWayAndBack) {
  const QList<double> m = bounceMovements();
  // There are twenty-one movements, reaching one half at entries 9 and 10 and ending at 1.0; the
  // direction flag only sets the sign of the shift.
  ASSERT_EQ(m.size(), 21);
  EXPECT_DOUBLE_EQ(m.first(), 0.95);
  EXPECT_DOUBLE_EQ(m.at(9), 0.5);
  EXPECT_DOUBLE_EQ(m.at(10), 0.5);
  EXPECT_DOUBLE_EQ(m.last(), 1.0);
  EXPECT_DOUBLE_EQ(bounceShift(0.5, true), 0.5);
  EXPECT_DOUBLE_EQ(bounceShift(0.5, false), -0.5);
}

}  // namespace
}  // namespace tessaly
