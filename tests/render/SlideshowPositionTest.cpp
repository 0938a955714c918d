// Where frames lie in a show, and the preview's pacing against the clock.

#include "render/PreviewPacing.h"
#include "render/SlideshowPosition.h"

#include "model/SlideItem.h"
#include "model/SlideshowProject.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

struct PositionCase {
  const char* name;
  quint64 frame;
  quint64 fadeIn;
  SlideshowPosition expected;
};

SlideshowPosition photo(quint64 index, quint64 slideFrame, quint64 p, quint64 t, quint64 fromStart) {
  SlideshowPosition pos;
  pos.nSlideIndex = index;
  pos.nSlideFrame = slideFrame;
  pos.bInPhoto = true;
  pos.nPhotoFrames = p;
  pos.nTransitionFrames = t;
  pos.nFrameFromSlideStart = fromStart;
  return pos;
}

SlideshowPosition transition(quint64 index, quint64 slideFrame, quint64 p, quint64 t, quint64 fromStart) {
  SlideshowPosition pos = photo(index, slideFrame, p, t, fromStart);
  pos.bInPhoto = false;
  pos.nPosInTransition = fromStart - p;
  pos.nRestOfTransition = t - (fromStart - p);
  return pos;
}

SlideshowPosition pastTheShow() {
  SlideshowPosition pos;
  pos.bInPhoto = true;
  return pos;
}

SlideshowPosition inFadeIn() {
  SlideshowPosition pos;
  pos.bInFadeIn = true;
  return pos;
}

// Three slides: 120 + 60, 90 + 30, 60 + 60 frames (the last transition lies
// past the show).
const std::vector<SlideFrameCounts> kShow = {{120, 60}, {90, 30}, {60, 60}};

TEST(SlideshowPositionTest, FramesOfAThreeSlideShow) {
  const PositionCase cases[] = {
      {"first frame", 0, 0, photo(0, 0, 120, 60, 0)},
      {"last photo frame", 119, 0, photo(0, 119, 120, 60, 119)},
      {"transition starts", 120, 0, transition(0, 120, 120, 60, 120)},
      {"transition ends", 179, 0, transition(0, 179, 120, 60, 179)},
      {"second slide: span begins with the first's transition", 180, 0, photo(1, 60, 90, 30, 0)},
      {"second slide's transition", 275, 0, transition(1, 155, 90, 30, 95)},
      {"third slide", 300, 0, photo(2, 30, 60, 60, 0)},
      {"third slide's transition (past the show's end)", 400, 0, transition(2, 130, 60, 60, 100)},
      {"past every slide", 420, 0, pastTheShow()},
      {"in the fade-in", 9, 10, inFadeIn()},
      {"after a fade-in the first span starts with it", 10, 10, photo(0, 10, 120, 60, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(slideshowPositionAt(c.frame, kShow, c.fadeIn), c.expected) << c.name;
}

// A clip's last seconds lie under its transition: as the last slide it
// plays them as more of itself; elsewhere, and for a last photo, the
// counts are the slides' own.
TEST(SlideshowPositionTest, ALastClipPlaysThroughItsTransitionPart) {
  auto make = [](float photo, float transition, bool clip) {
    auto item = std::make_shared<SlideItem>();
    item->setFSecPhotoDuration(photo);
    item->setFSecTransitionDuration(transition);
    if (clip) item->setItemType(SlideItem::kItemTypeVideo);
    return item;
  };
  const quint64 rate = SlideshowProject::ulFrameRate();
  const QList<SlideItemPtr> clipLast = {make(4, 2, true), make(4, 2, false), make(2, 2, true)};
  const std::vector<SlideFrameCounts> counts = slideFrameCounts(clipLast);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0], (SlideFrameCounts{4 * rate, 2 * rate}));
  EXPECT_EQ(counts[2], (SlideFrameCounts{4 * rate, 0}));
  // The clip's last frame is a photo frame of the clip, and the show ends after it.
  const quint64 last = 12 * rate + 4 * rate - 1;
  EXPECT_EQ(slideshowPositionAt(last, clipLast, 0), photo(2, 2 * rate + 4 * rate - 1, 4 * rate, 0, 4 * rate - 1));
  EXPECT_EQ(slideshowPositionAt(last + 1, clipLast, 0), pastTheShow());

  const QList<SlideItemPtr> photoLast = {make(2, 2, true), make(4, 2, false)};
  EXPECT_EQ(slideFrameCounts(photoLast)[1], (SlideFrameCounts{4 * rate, 2 * rate}));
}

TEST(SlideshowPositionTest, EmptyShow) {
  EXPECT_EQ(slideshowPositionAt(0, std::vector<SlideFrameCounts>{}, 0), pastTheShow());
  EXPECT_EQ(slideshowPositionAt(0, std::vector<SlideFrameCounts>{}, 5), inFadeIn());
}

// Ticks at given times (seconds) for a preview at 30 frames a second;
// expected: what each tick answers and where the counter ends.
struct PacingCase {
  const char* name;
  quint64 startFrame;
  std::vector<double> ticks;
  std::vector<bool> skips;
  quint64 endFrame;  // the counter after the ticks (the caller's draws not counted)
};

TEST(PreviewPacingTest, HoldsOrSkipsAgainstTheClock) {
  const double p = 1.0 / 30.0;
  const PacingCase cases[] = {
      {"the first five frames only take no time", 2, {0.0, 5.0}, {false, false}, 2},
      {"the first tick only takes the time", 10, {1.0}, {false}, 10},
      {"on time", 10, {0.0, p, 2 * p, 3 * p, 4 * p}, {false, false, false, false, false}, 10},
      {"2.5 periods late: four frames ahead, this tick skipped", 10, {0.0, 3.5 * p}, {false, true}, 14},
      {"1.5 periods early: held", 10, {0.0, -0.5 * p}, {false, true}, 10},
      {"2.5 periods early: one frame back", 10, {0.0, -1.5 * p}, {false, true}, 9},
      {"late under a period carries over", 10, {0.0, 1.6 * p, 3.2 * p}, {false, false, true}, 12},
  };
  for (const auto& c : cases) {
    PreviewPacing pacing;
    quint64 frame = c.startFrame;
    std::vector<bool> skips;
    for (double t : c.ticks) skips.push_back(pacing.dropOrPadding(t, frame, 30));
    EXPECT_EQ(skips, c.skips) << c.name;
    EXPECT_EQ(frame, c.endFrame) << c.name;
  }
}

TEST(PreviewPacingTest, OnTimeForAnHourNeverSkips) {
  PreviewPacing pacing;
  quint64 frame = 10;
  int skipped = 0;
  for (int i = 0; i < 30 * 3600; ++i) {
    if (pacing.dropOrPadding(i / 30.0, frame, 30)) ++skipped;
    ++frame;
  }
  EXPECT_EQ(skipped, 0);
}

TEST(PreviewPacingTest, NeverStepsBelowFrameZero) {
  PreviewPacing pacing;
  quint64 frame = 6;
  pacing.dropOrPadding(100.0, frame, 30);
  EXPECT_TRUE(pacing.dropOrPadding(0.0, frame, 30));  // a hundred seconds early
  EXPECT_EQ(frame, 0u);
}

}  // namespace
}  // namespace tessaly
