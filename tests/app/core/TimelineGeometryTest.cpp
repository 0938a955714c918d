/*
 * Checks the timeline's layout arithmetic: where a slide's cell falls for a position in the show,
 * how far songs that run past the show reach, the zoom steps of the scale, and the
 * minute-and-second clock texts.
 */
#include "app/TimelineGeometry.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// Builds a position inside a slide's photo part, defaulting to 120 photo frames and 60 transition
// frames.
SlideshowPosition photoAt(quint64 index, quint64 into, quint64 photo = 120, quint64 transition = 60) {
  SlideshowPosition pos;
  pos.nSlideIndex = index;
  pos.bInPhoto = true;
  pos.nPhotoFrames = photo;
  pos.nTransitionFrames = transition;
  pos.nFrameFromSlideStart = into;
  return pos;
}

SlideshowPosition transitionAt(quint64 index, quint64 into, quint64 photo = 120, quint64 transition = 60) {
  // A transition position counts from the slide's start, after all the photo frames; the rest of
  // the transition is what remains of it.
  SlideshowPosition pos = photoAt(index, photo + into, photo, transition);
  pos.bInPhoto = false;
  pos.nPosInTransition = into;
  pos.nRestOfTransition = transition - into;
  return pos;
}

TEST(TimelineGeometry, CellXFollowsPhotoAndTransitionParts) {
  struct Row {
    const char* name;
    SlideshowPosition pos;
    bool hold;
    float x;
  };
  // Each slide spans 170 points whatever its frame counts: 100 for the photo part and 70 for the
  // transition, each filled in proportion, so 30 of 60 transition frames adds 35. Holding on the
  // last slide's transition keeps x at the end of its photo part, 440 rather than 475.
  const Row rows[] = {
      {"start of the show", photoAt(0, 0), false, 0.0f},
      {"half the first photo", photoAt(0, 60), false, 50.0f},
      {"start of the first transition", transitionAt(0, 0), false, 100.0f},
      {"half the first transition", transitionAt(0, 30), false, 135.0f},
      {"start of the third slide", photoAt(2, 0), false, 340.0f},
      {"last slide's transition held", transitionAt(2, 30), true, 440.0f},
      {"last slide's transition advancing", transitionAt(2, 30), false, 475.0f},
      {"a slide without photo frames", photoAt(1, 0, 0, 60), false, 170.0f},
      {"a slide without transition frames", transitionAt(1, 0, 120, 0), false, 270.0f},
  };
  for (const Row& row : rows) EXPECT_FLOAT_EQ(timelineCellX(row.pos, row.hold), row.x) << row.name;
}

TEST(TimelineGeometry, SongsPastTheShowGo170PointsPerDefaultSlide) {
  // Three slides end their photo parts at 170 x 3 - 70 = 440.
  EXPECT_FLOAT_EQ(songEndX(480, 480, 3, 180), 440.0f);
  // Each further 180 frames past the show adds 170 points, so 90 frames add 85.
  EXPECT_FLOAT_EQ(songEndX(480 + 180, 480, 3, 180), 610.0f);
  EXPECT_FLOAT_EQ(songEndX(480 + 90, 480, 3, 180), 525.0f);
}

TEST(TimelineGeometry, ZoomHalvesAndDoublesTheScaleWithinItsBounds) {
  const struct {
    int pps, direction, next;
  } rows[] = {{28, 1, 56}, {28, -1, 14}, {200, 1, 224}, {224, 1, 224}, {7, -1, 7}, {10, -1, 7}, {3, 1, 7}};
  for (const auto& row : rows) EXPECT_EQ(timelineScaleStep(row.pps, row.direction), row.next) << row.pps;
}

TEST(TimelineGeometry, ClockTexts) {
  const struct {
    quint64 seconds;
    const char* text;
  } rows[] = {{0, "00:00"}, {61, "01:01"}, {3599, "59:59"}, {6059, "100:59"}, {6060, "101:00"}, {60000, "1000:00"}};
  for (const auto& row : rows) EXPECT_EQ(showTimeText(row.seconds), row.text) << row.seconds;
  EXPECT_EQ(elapsedTimeText(125), "02:05");
}

}  // namespace
}  // namespace tessaly
