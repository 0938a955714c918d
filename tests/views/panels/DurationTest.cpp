// The duration pop-over: whole frames for the clicked slide, exact values
// for the others, and clips.

#include "PanelsTestSupport.h"

#include "model/SlideItem.h"
#include "model/SlideshowProject.h"
#include "views/ViewsConstants.h"
#include "views/panels/PhotoDurationViewController.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace tessaly;
using namespace tessaly::views;

namespace {

// The log is filtered by these names as QStrings.
const QString kDurationNote = QString::fromLatin1(kNotifyUpdateSlideItemDuration);
const QString kDurationCloseNote = QString::fromLatin1(kNotifyCloseSlideItemDurationPanel);

// Builds a slide of the given type with its photo and transition times in seconds.
SlideItemPtr slide(int type, float photo, float transition) {
  auto item = std::make_shared<SlideItem>();
  item->setItemType(type);
  item->setFSecPhotoDuration(photo);
  item->setFSecTransitionDuration(transition);
  return item;
}

// Members are built in declaration order, so the project is open before the pop-over is
// constructed. SetUp puts photo, other and clip into the show in that order.
struct DurationFixture : ::testing::Test {
  std::shared_ptr<SlideshowProject> project = test::openBlankProject();
  SlideItemPtr photo = slide(1, 4, 2), other = slide(1, 3, 1), clip = slide(3, 7.5f, 1);
  PhotoDurationViewController popOver;
  test::NotificationLog log{{kDurationNote, kDurationCloseNote}};
  void SetUp() override { project->slideshowArray() = {photo, other, clip}; }
};

}  // namespace

TEST(Duration, WholeFramesAreTruncated) {
  const std::pair<double, double> table[] = {
      {4.07, 122.0 / 30}, {4.0, 4.0}, {0.5, 0.5}, {2.99, 89.0 / 30}, {10.0 / 30, 10.0 / 30}};
  // Seconds are cut down to whole 1/30 s frames: 4.07 × 30 = 122.1 becomes 122 frames, 122/30 ≈
  // 4.067 s, and 2.99 becomes 89 frames. Values already on a frame, such as 0.5, are kept.
  for (const auto& [seconds, expected] : table) {
    EXPECT_FLOAT_EQ(PhotoDurationViewController::wholeFrameSeconds(seconds), float(expected)) << seconds;
  }
}

TEST_F(DurationFixture, PhotoSliderGivesThisSlideWholeFramesAndTheOthersTheExactValue) {
  popOver.setCurrentSlideItem(photo);
  EXPECT_EQ(popOver.photoDurationText()->text(), "4.0s");
  EXPECT_EQ(popOver.transitionDurationText()->text(), "2.0s");
  popOver.btnApplyToAll()->setChecked(true);
  // The photo slider counts hundredths, so 407 means 4.07 s.
  popOver.sliderPhotoDuration()->setValue(407);

  // Only the clicked slide is cut to whole frames and marked custom; the other slide takes the
  // exact 4.07 s without the flag.
  EXPECT_FLOAT_EQ(photo->fSecPhotoDuration(), float(122.0 / 30));
  EXPECT_TRUE(photo->bCustomDurationFlag());
  EXPECT_FLOAT_EQ(other->fSecPhotoDuration(), 4.07f);
  EXPECT_FALSE(other->bCustomDurationFlag());
  EXPECT_FLOAT_EQ(clip->fSecPhotoDuration(), 7.5f) << "a clip's photo time is its clip's";
  // The label rounds, so 4.067 s reads "4.1s".
  EXPECT_EQ(popOver.photoDurationText()->text(), "4.1s");

  const auto notes = log.named(kDurationNote);
  ASSERT_EQ(notes.size(), 1u);
  // The note names the clicked slide and says whether apply-to-all was on.
  EXPECT_EQ(notes[0].object.value<SlideItemPtr>(), photo);
  EXPECT_EQ(notes[0].userInfo, (QVariantMap{{"ApplyToAll", true}}));
}

TEST_F(DurationFixture, KeysStepTheSlidersByTenthsAndWholeSeconds) {
  popOver.setCurrentSlideItem(photo);
  struct Step {
    Qt::Key key;
    float photoSeconds;
  } steps[] = {{Qt::Key_Right, 4.1f}, {Qt::Key_Right, 4.2f}, {Qt::Key_Left, 4.1f}, {Qt::Key_PageUp, 5.1f},
               {Qt::Key_PageDown, 4.1f}};
  // Arrow keys step 0.1 s and page keys step 1 s. EXPECT_NEAR allows for float error and the cut
  // to whole frames.
  for (const Step& step : steps) {
    QTest::keyClick(popOver.sliderPhotoDuration(), step.key);
    EXPECT_NEAR(photo->fSecPhotoDuration(), step.photoSeconds, 0.05) << step.key;
  }
  QTest::keyClick(popOver.sliderTransitionDuration(), Qt::Key_Right);
  EXPECT_NEAR(photo->fSecTransitionDuration(), 2.1f, 0.05);
}

TEST_F(DurationFixture, TransitionSliderReachesClipsToo) {
  popOver.setCurrentSlideItem(photo);
  // 133 is 1.33 s, or 39.9 frames, cut to 39 frames, which is 1.3 s.
  popOver.sliderTransitionDuration()->setValue(133);
  EXPECT_FLOAT_EQ(photo->fSecTransitionDuration(), float(39.0 / 30));
  EXPECT_FLOAT_EQ(other->fSecTransitionDuration(), 1.0f) << "the check box is off";
  popOver.btnApplyToAll()->setChecked(true);
  // 2.5 s is exactly 75 frames, so every slide, clip included, gets the same value.
  popOver.sliderTransitionDuration()->setValue(250);
  EXPECT_FLOAT_EQ(photo->fSecTransitionDuration(), 2.5f);
  EXPECT_FLOAT_EQ(other->fSecTransitionDuration(), 2.5f);
  EXPECT_FLOAT_EQ(clip->fSecTransitionDuration(), 2.5f);
  const auto notes = log.named(kDurationNote);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].userInfo.value("ApplyToAll"), QVariant(false));
  EXPECT_EQ(notes[1].userInfo.value("ApplyToAll"), QVariant(true));
}

TEST_F(DurationFixture, AClipKeepsItsPhotoTimeAndCannotApplyToAll) {
  popOver.btnApplyToAll()->setChecked(true);
  // Showing a clip disables the photo slider and unticks and disables apply-to-all.
  popOver.setCurrentSlideItem(clip);
  EXPECT_FALSE(popOver.sliderPhotoDuration()->isEnabled());
  EXPECT_FALSE(popOver.btnApplyToAll()->isEnabled());
  EXPECT_FALSE(popOver.btnApplyToAll()->isChecked());
  EXPECT_EQ(popOver.photoDurationLabel()->text(), "Video clip duration:");
  // A direct call still posts once, but leaves the clip's 7.5 s and its custom flag alone.
  popOver.SliderDurationChanged();
  EXPECT_FLOAT_EQ(clip->fSecPhotoDuration(), 7.5f);
  EXPECT_FALSE(clip->bCustomDurationFlag());
  EXPECT_EQ(log.named(kDurationNote).size(), 1u);
}

TEST_F(DurationFixture, OkPostsTheCloseNotification) {
  popOver.setCurrentSlideItem(photo);
  // OK posts only the close notification, with no object.
  popOver.okButton()->click();
  const auto notes = log.named(kDurationCloseNote);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_FALSE(notes[0].object.isValid());
  EXPECT_TRUE(log.named(kDurationNote).empty()) << "showing the slide changes nothing";
}
