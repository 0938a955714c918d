// Show timing: frame counts, start times, show length, music/slide
// synchronisation, time texts and timeline layout, in the single-precision
// arithmetic the stored durations were made with.

#include "model/MainObjectServices.h"
#include "model/ModelConstants.h"
#include "model/ShowDurations.h"
#include "model/SlideshowProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaly {
namespace {

// Durations are in seconds. locked sets the custom-duration flag, and synchronisation leaves those
// slides alone.
SlideItemPtr slide(float photo, float transition, bool locked = false) {
  auto item = std::make_shared<SlideItem>();
  item->setFSecPhotoDuration(photo);
  item->setFSecTransitionDuration(transition);
  item->setBCustomDurationFlag(locked);
  return item;
}

// A music item whose only entry is its duration in seconds, which the total and sync code read.
MusicItemPtr song(double seconds) {
  auto item = std::make_shared<MusicItem>();
  item->addEntriesFromDictionary({{model::kMusicDuration, seconds}});
  return item;
}

TEST(TimingTest, FrameCountsRoundSlidesAndTruncateProjectDefaults) {
  struct Row {
    float seconds;
    quint64 slideFrames;  // rounded
    int projectFrames;    // truncated
  };
  // At 30 frames a second, 1.02 s is 30.6 frames: rounded to 31 for a slide, truncated to 30 for
  // the project. 2.99 s is 89.7 frames, giving 90 and 89.
  const Row rows[] = {{4.0f, 120, 120}, {2.0f, 60, 60}, {0.0f, 0, 0},
                      {1.01f, 30, 30},  {1.02f, 31, 30}, {2.99f, 90, 89}};
  for (const Row& row : rows) {
    SlideItem item;
    item.setFSecPhotoDuration(row.seconds);
    item.setFSecTransitionDuration(row.seconds);
    EXPECT_EQ(item.nPhotoDuration(), row.slideFrames) << row.seconds;
    EXPECT_EQ(item.nTransitionDuration(), row.slideFrames) << row.seconds;
    SlideshowProject project;
    project.setFltPhotoDuration(row.seconds);
    project.setFltTransitionDuration(row.seconds);
    EXPECT_EQ(project.nPhotoDurationFrameCount(), row.projectFrames) << row.seconds;
    EXPECT_EQ(project.nTransitionDurationFrameCount(), row.projectFrames) << row.seconds;
  }
}

TEST(TimingTest, FrameCountsOfAnyFloatAreDefinedAndBounded) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float seconds;
    quint64 frames;
  } rows[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-kInf, 0},
      {-1.0f, 0},
      {0.0f, 0},
      {4.0f, 120},
      {3e9f, 89'999'998'976ULL},  // the product in single precision
      {1e30f, model::kMaxShowFrames},
      {kInf, model::kMaxShowFrames},
  };
  // NaN and negative inputs give 0. 3e9 s gives 3e9f×30 in single precision, 89,999,998,976 rather
  // than 90,000,000,000. 1e30 and infinity stop at kMaxShowFrames.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    // Set in memory, past the clamping a load does: the conversions alone.
    const SlideItemPtr item = slide(row.seconds, row.seconds);
    EXPECT_EQ(item->nPhotoDuration(), row.frames);
    EXPECT_EQ(item->nTransitionDuration(), row.frames);
    SlideshowProject project;
    project.setFltPhotoDuration(row.seconds);
    // The project's count is only required not to go negative, whatever float it is given.
    EXPECT_GE(project.nPhotoDurationFrameCount(), 0);
    project.setFltSlideshowFadeIn(row.seconds);
    // The fade-in count must follow the same table as the slide counts.
    EXPECT_EQ(project.nFrameSlideshowFadeIn(), row.frames);
  }
  // NaN is shown as zero time in trimmed form, and even a huge value must give some text.
  EXPECT_EQ(MusicItem::timeToString(std::numeric_limits<double>::quiet_NaN(), false, true), "00:00");
  EXPECT_FALSE(MusicItem::timeToString(1e300, false, false).isEmpty());
}

TEST(TimingTest, TotalsLeaveOutTheLastTransitionAndAddFades) {
  SlideshowProject project;
  // An empty project has no frames. Fades alone then count: 1 s + 0.5 s is 30 + 15 frames.
  EXPECT_EQ(project.totalFrameCount(), 0u);
  project.setFltSlideshowFadeIn(1.0f);
  project.setFltSlideshowFadeOut(0.5f);
  EXPECT_DOUBLE_EQ(project.slideshowTotalDuration(), 1.5);
  EXPECT_EQ(project.totalFrameCount(), 30u + 15u);

  project.setFltSlideshowFadeIn(0);
  project.setFltSlideshowFadeOut(0);
  project.slideshowArray().append(slide(4, 2));
  // A lone slide's transition is not counted: 4 s and 120 frames, not 6 s.
  EXPECT_DOUBLE_EQ(project.slideshowTotalDuration(), 4.0);
  EXPECT_EQ(project.totalFrameCount(), 120u);

  project.slideshowArray().append(slide(3, 1.5f));
  project.slideshowArray().append(slide(5, 2));
  // Every transition but the last counts: 4+2 + 3+1.5 + 5, with the final 2 s dropped.
  EXPECT_DOUBLE_EQ(project.slideshowTotalDuration(), 4 + 2 + 3 + 1.5 + 5);
  EXPECT_EQ(project.totalFrameCount(), 120u + 60 + 90 + 45 + 150);

  // A clip as the last slide plays its tail under its transition part.
  auto clip = slide(2, 2);
  clip->setItemType(SlideItem::kItemTypeVideo);
  project.slideshowArray().append(clip);
  // The former last slide's 2 s transition now counts, and the clip adds its 2 s photo and its 2 s
  // transition even though it is last.
  EXPECT_DOUBLE_EQ(project.slideshowTotalDuration(), 4 + 2 + 3 + 1.5 + 5 + 2 + 2 + 2);
  EXPECT_EQ(project.totalFrameCount(), 120u + 60 + 90 + 45 + 150 + 60 + 60 + 60);
}

TEST(TimingTest, SlideStartTimes) {
  SlideshowProject project;
  project.setFltSlideshowFadeIn(0.5f);
  project.slideshowArray() = {slide(4, 2), slide(3, 1), slide(5, 2)};
  const struct {
    quint64 index;
    float start;
    float audioStart;
  } rows[] = {{0, 0.5f, 0.5f}, {1, 6.5f, 4.5f}, {2, 10.5f, 9.5f}, {3, 0, 0}, {99, 0, 0}};
  // A start is the fade-in plus every earlier photo and transition: slide 1 at 0.5+4+2 = 6.5,
  // slide 2 at 6.5+3+1 = 10.5. Audio starts drop the transition just before: 0.5+4 = 4.5 and
  // 0.5+4+2+3 = 9.5. Indexes past the end give 0.
  for (const auto& row : rows) {
    EXPECT_FLOAT_EQ(project.getSlideStartTime(row.index), row.start) << row.index;
    EXPECT_FLOAT_EQ(project.getSlideAudioStartTime(row.index), row.audioStart) << row.index;
  }
}

TEST(TimingTest, MusicCountsAsSynchronisedWithinTwoPointOneSeconds) {
  SlideshowProject project;
  // Two slides last 4+2+4 = 10 s. 12 s of music is within 2.1 s and 12.2 s is not; two songs of 5
  // s and 3 s make 8 s, 2 s short, which still counts.
  project.slideshowArray() = {slide(4, 2), slide(4, 2)};  // 10 s
  project.musicArray() = {song(12.0)};
  EXPECT_TRUE(project.doesSyncMusicAndSlideshowDuration());
  project.musicArray() = {song(12.2)};
  EXPECT_FALSE(project.doesSyncMusicAndSlideshowDuration());
  project.musicArray() = {song(5.0), song(3.0)};
  EXPECT_DOUBLE_EQ(project.musicTotalDuration(), 8.0);
  EXPECT_TRUE(project.doesSyncMusicAndSlideshowDuration());
}

// Reads the outcome kind; a synchronisation that worked reports Success here too.
QString failType(const QVariantMap& answer) { return answer.value(model::kSyncFailType).toString(); }

TEST(SyncTest, RefusesWhatCannotBeSynchronised) {
  SlideshowProject project;
  project.musicArray() = {song(60)};
  EXPECT_EQ(failType(project.syncMusicAndSlideshowDuration()), "NoPhotos");

  project.musicArray().clear();
  project.slideshowArray() = {slide(4, 2)};
  EXPECT_EQ(failType(project.syncMusicAndSlideshowDuration()), "NoMusic");

  project.musicArray() = {song(60)};
  project.slideshowArray() = {slide(4, 2, true), slide(4, 2, true)};
  // With every slide locked, there is nothing left to adjust.
  EXPECT_EQ(failType(project.syncMusicAndSlideshowDuration()), "LockedDuration");

  // The locked slide takes 6 s of 7.5 s; two unlocked slides need 2 s.
  project.musicArray() = {song(7.5)};
  project.slideshowArray() = {slide(4, 2, true), slide(4, 2), slide(4, 2)};
  const QVariantMap answer = project.syncMusicAndSlideshowDuration();
  EXPECT_EQ(failType(answer), "DurationBKMusicTooShort");
  EXPECT_EQ(answer.value(model::kSyncDesc).toString(), "The duration of background music is too short!");
  // A refusal reports false in kSyncResult and leaves unlocked durations as they were.
  EXPECT_FALSE(answer.value(model::kSyncResult).toBool());
  EXPECT_FLOAT_EQ(project.slideshowArray()[1]->fSecPhotoDuration(), 4.0f);  // untouched
}

TEST(SyncTest, ThreeSlidesAndSixtyOneSeconds) {
  SlideshowProject project;
  project.slideshowArray() = {slide(4, 2), slide(4, 2), slide(4, 2)};
  project.musicArray() = {song(61.0)};
  const QVariantMap answer = project.syncMusicAndSlideshowDuration();
  EXPECT_EQ(failType(answer), "Success");
  // kSyncResult is false even on success, so these tests judge the outcome by the fail type alone.
  EXPECT_FALSE(answer.value(model::kSyncResult).toBool());

  // share 20.333 s: F = 610, T = 203; E = 203 thirtieths, q = 67.
  const float t = 203.0f / 30.0f;
  const float p = 407.0f / 30.0f;
  for (int i = 0; i < 3; ++i) {
    // Each share of 61/3 s is 610 frames: 203 go to the transition and 407 to the photo. The last
    // slide's unplayed 203 frames are spread as 67 per slide, and the 2 left over go to the last
    // slide.
    const float expected = p + 67.0f / 30.0f + (i == 2 ? 2.0f / 30.0f : 0.0f);
    EXPECT_NEAR(project.slideshowArray()[i]->fSecPhotoDuration(), expected, 1e-5) << i;
    EXPECT_NEAR(project.slideshowArray()[i]->fSecTransitionDuration(), t, 1e-5) << i;
  }
  // The total comes back to the music's length within a millisecond.
  EXPECT_NEAR(project.slideshowTotalDuration(), 61.0, 1e-3);
}

TEST(SyncTest, SpareThirtiethsGoOneEachWhenFewerThanSlides) {
  SlideshowProject project;
  for (int i = 0; i < 20; ++i) project.slideshowArray().append(slide(4, 2));
  project.musicArray() = {song(20.0)};
  ASSERT_EQ(failType(project.syncMusicAndSlideshowDuration()), "Success");
  // share 1 s: F = 30, T = 10; q = 0, so the first ten slides get 1/30 s.
  for (int i = 0; i < 20; ++i) {
    // Each photo gets F − T = 20 frames. The last slide's 10 spare frames are fewer than the 20
    // slides, so slides 0 to 9 get one each.
    const float expected = 20.0f / 30.0f + (i < 10 ? 1.0f / 30.0f : 0.0f);
    EXPECT_NEAR(project.slideshowArray()[i]->fSecPhotoDuration(), expected, 1e-5) << i;
    EXPECT_NEAR(project.slideshowArray()[i]->fSecTransitionDuration(), 10.0f / 30.0f, 1e-5) << i;
  }
  EXPECT_NEAR(project.slideshowTotalDuration(), 20.0, 1e-3);
}

TEST(SyncTest, LockedSlidesKeepTheirDurations) {
  SlideshowProject project;
  // The last slide is locked, so its unplayed transition is not handed out.
  project.slideshowArray() = {slide(4, 2), slide(4, 2), slide(3, 1, true)};
  project.musicArray() = {song(30.0)};
  ASSERT_EQ(failType(project.syncMusicAndSlideshowDuration()), "Success");
  // The locked slide's 3 s and 1 s stay exactly as set.
  EXPECT_FLOAT_EQ(project.slideshowArray()[2]->fSecPhotoDuration(), 3.0f);
  EXPECT_FLOAT_EQ(project.slideshowArray()[2]->fSecTransitionDuration(), 1.0f);
  // 30 - 3 = 27 s shared: F = 405, T = 135.
  EXPECT_NEAR(project.slideshowArray()[0]->fSecPhotoDuration(), 270.0f / 30.0f, 1e-5);
  EXPECT_NEAR(project.slideshowArray()[0]->fSecTransitionDuration(), 135.0f / 30.0f, 1e-5);

  // A single slide and a single song are enough.
  SlideshowProject one;
  // A one-slide total counts only the photo, so synchronisation must bring that photo to about 9
  // s.
  one.slideshowArray() = {slide(4, 2)};
  one.musicArray() = {song(9.0)};
  EXPECT_EQ(failType(one.syncMusicAndSlideshowDuration()), "Success");
  EXPECT_NEAR(one.slideshowTotalDuration(), 9.0, 1e-4);
}

TEST(TimingTest, TimeTexts) {
  const struct {
    double seconds;
    bool wide, trim;
    const char* text;
  } rows[] = {
      {3725, false, true, "1:02:05"},   {125, false, true, "02:05"},
      {125, false, false, "0:02:05"},   {125, true, false, "0 : 02 : 05"},
      {125, true, true, "02 : 05"},     {-30, false, true, "00:-30"},
      {3599.99, false, true, "59:59"},  {3600, false, true, "1:00:00"},
      {75.9, false, true, "01:15"},     {75.9, false, false, "0:01:15"},
  };
  for (const auto& row : rows) {
    // Both versions must agree. Trimming drops a zero hour, wide puts spaces round the colons and
    // fractions are cut off (75.9 gives 01:15, 3599.99 gives 59:59). -30 keeps its sign in the
    // seconds field.
    EXPECT_EQ(MusicItem::timeToString(row.seconds, row.wide, row.trim), row.text) << row.seconds;
    EXPECT_EQ(SlideshowProject::timeToString(static_cast<float>(row.seconds), row.wide, row.trim), row.text)
        << row.seconds;
  }
}

// Maps frames to x as the fixed-cell timeline does for 4 s + 2 s slides.
class FakeMainObject : public MainObjectServices {
 public:
  // One x unit per frame, so the expected text and audio rectangles read directly as frame
  // numbers.
  float getTimelineXPositionFromFrame(quint64 frame) override { return static_cast<float>(frame); }
};

TEST(TimingTest, TimelineLayouts) {
  SlideshowProject project;
  project.slideshowArray() = {slide(4, 2), slide(3, 1)};
  auto text = slide(2, 1);
  text->setFSecStartTimePosition(1.5f);
  project.textLayerArray() = {text};
  auto audio = song(10);
  audio->setFStartPosition(2.0f);
  project.audioLayerArray() = {audio};

  FakeMainObject main;
  // The main object is set only around the update and cleared before the local object goes out of
  // scope.
  MainObjectServices::setMainObject(&main);
  project.setNTimelineStyle(0);
  project.updateTimelineItemsPosition();
  MainObjectServices::setMainObject(nullptr);
  const SlideItem& second = *project.slideshowArray()[1];
  // Style 0 puts the second slide at x 170 although it starts at 6 s (frame 180), so slides sit in
  // fixed cells. Text and audio use the frame mapping: text from 1.5 s is frame 45, and audio from
  // 2 s spans frames 60 to 360.
  EXPECT_EQ(second.timelineRect(), QRectF(170, 70, 170, 100));
  EXPECT_EQ(second.rectPhotoDuration(), QRectF(170, 64, 100, 15));
  EXPECT_EQ(second.rectTransitionDuration(), QRectF(274, 85, 60, 15));
  EXPECT_EQ(second.rectTransitionIcon(), QRectF(274, 100, 60, 60));
  // The layout also stores each slide's start: 4 + 2 = 6 s.
  EXPECT_FLOAT_EQ(second.fSecStartTimePosition(), 6.0f);
  EXPECT_EQ(text->timelineRect(), QRectF(45, 175, 90, 20));  // frames 45 to 135
  EXPECT_EQ(audio->timelineRect(), QRectF(60, 45, 300, 20));  // frames 60 to 360

  project.setNTimelineStyle(1);
  project.setNTimelinePixelPerSecond(10);
  project.updateTimelineItemsPosition();
  // Style 1 at 10 pixels a second: the slide starting at 6 s sits at x 60 and is 3+1 s = 40 wide.
  // Text covers 1.5 s to 4.5 s and audio 2 s to 12 s.
  EXPECT_EQ(second.timelineRect(), QRectF(60, 70, 40, 100));
  EXPECT_EQ(text->timelineRect(), QRectF(15, 175, 30, 20));
  EXPECT_EQ(audio->timelineRect(), QRectF(20, 45, 100, 20));

  // Any other style leaves everything where it was.
  project.setNTimelineStyle(2);
  // The start is zeroed by hand; style 2 then leaves it at 0 instead of recomputing 6 s.
  project.slideshowArray()[1]->setFSecStartTimePosition(0);
  project.updateTimelineItemsPosition();
  EXPECT_FLOAT_EQ(second.fSecStartTimePosition(), 0.0f);
}

}  // namespace
}  // namespace tessaly
