/*
 * Covers the slideshow options window, its options pane and the duration label helper. The
 * duration sliders work in tenths of a second and write into the project at once. The other
 * controls also store each change immediately, either as project flags or as the output format and
 * path held on SlideshowProject itself. The tests also cover the sign-out round trip, where a
 * button posts a request and the window confirms only on an ended notification that answers its
 * own request. Synchronisation asks first, through the scripted answers, and only then stops the
 * preview.
 */
#include "views/dialogs/DurationSliders.h"
#include "views/dialogs/SlideshowOptionsViewController.h"
#include "views/dialogs/SlideshowOptionsWndController.h"

#include "DialogTestSupport.h"
#include "controls/IVInspectorView.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "views/ViewsConstants.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

class SlideshowOptionsTest : public test::DialogTest {
 protected:
  // Returns the slide so a test can read its durations after the pane changes them.
  SlideItemPtr addSlide(int type = SlideItem::kItemTypePhoto) {
    auto slide = std::make_shared<SlideItem>();
    slide->setItemType(type);
    project->slideshowArray().append(slide);
    return slide;
  }
  void addSong(double seconds) {
    auto song = std::make_shared<MusicItem>();
    song->addEntriesFromDictionary({{model::kMusicDuration, seconds}});
    project->musicArray().append(song);
  }
};

// Tenths are cut off, not rounded: 2.46 s shows "2.4 sec" and 0.05 s shows "0.0 sec".
TEST(DurationLabel, TenthsAreTruncated) {
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {{0.05f, "0.0 sec"}, {2.46f, "2.4 sec"}, {4.0f, "4.0 sec"}, {10.0f, "10.0 sec"}, {0.5f, "0.5 sec"}};
  for (const Case& c : cases) EXPECT_EQ(durationLabelText(c.seconds), c.text) << c.seconds;
}

TEST_F(SlideshowOptionsTest, PreferencesShowTheProjectAndStoreEachChange) {
  project->setFltPhotoDuration(5.5f);
  project->setFltTransitionDuration(1.5f);
  project->setBPlayLoop(false);
  // The output format is set on the class, not on this project.
  SlideshowProject::setStrVideoOutputFormat("MOV");
  SlideshowOptionsWndController window;
  EXPECT_EQ(window.objectName(), "SlideshowOptions");
  EXPECT_EQ(window.durations()->slideshowTextField()->text(), "5.5 sec");
  EXPECT_EQ(window.durations()->transitionTime()->text(), "1.5 sec");
  EXPECT_FALSE(window.btnRepeat()->isChecked());
  EXPECT_TRUE(window.movButtonCell()->isChecked());
  EXPECT_FALSE(window.btnBrowserOutputPath()->isEnabled());
  EXPECT_EQ(window.outputVideoPathTextField()->text(), SlideshowProject::strOutputVideoPath());

  // 72 tenths gives 7.2 s in the project and "7.2 sec" in the field.
  window.durations()->sliderSlideshowTime()->setValue(72);  // tenths
  EXPECT_FLOAT_EQ(project->fltPhotoDuration(), 7.2f);
  EXPECT_EQ(window.durations()->slideshowTextField()->text(), "7.2 sec");
  window.durations()->sliderTransitionTime()->setValue(25);
  EXPECT_FLOAT_EQ(project->fltTransitionDuration(), 2.5f);

  // A click flips looping from its stored false to true.
  QTest::mouseClick(window.btnRepeat(), Qt::LeftButton);
  EXPECT_TRUE(project->bPlayLoop());
  // Each format button writes its own format string as soon as it is clicked.
  window.mp4ButtonCell()->click();
  EXPECT_EQ(SlideshowProject::strVideoOutputFormat(), "MP4");
  window.movButtonCell()->click();
  EXPECT_EQ(SlideshowProject::strVideoOutputFormat(), "MOV");

  // chosenFolder is set before the call and is the path the window then stores and shows.
  chosenFolder = test::freshDir("movies");
  // Called directly, because the browse button is disabled in this state.
  window.buttonBrowseClicked();
  EXPECT_EQ(SlideshowProject::strOutputVideoPath(), chosenFolder);
  EXPECT_EQ(window.outputVideoPathTextField()->text(), chosenFolder);
}

// Each service's sign-out is confirmed once its uploader says the stored
// sign-in went, and not when it says it stayed (the uploader tells why),
// nor for another window's sign-out.
TEST_F(SlideshowOptionsTest, SignOutPostsForEachServiceAndConfirmsOnceTheStoredSignInWent) {
  SlideshowOptionsWndController window;
  struct Case {
    const char* service;
    QPushButton* button;
    const char* asked;
    const char* ended;
    const char* cleared;
  } cases[] = {
      {"YouTube", window.btnSignoutYouTube(), views::kNotifySignoutYoutube, views::kNotifySignoutYoutubeEnded,
       "YouTube Signin information was cleared."},
      {"Facebook", window.btnSignoutFacebook(), views::kNotifySignoutFacebook, views::kNotifySignoutFacebookEnded,
       "Facebook Signin information was cleared."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    alerts.clear();
    test::NotificationRecorder asked(c.asked);
    // Posts the uploader's reply, with the removed flag saying whether the stored sign-in went.
    const auto answer = [&c](bool removed) {
      NotificationCenter::defaultCenter().post(c.ended, {}, {{views::kKeySignoutRemoved, removed}});
    };
    answer(true);  // not this window's sign-out
    QTest::mouseClick(c.button, Qt::LeftButton);
    ASSERT_EQ(asked.notes.size(), 1u);
    EXPECT_FALSE(asked.notes[0].object.isValid());
    EXPECT_TRUE(alerts.empty()) << "nothing is gone yet";
    answer(false);
    EXPECT_TRUE(alerts.empty()) << "kept: not called cleared";

    // A second request, this time answered with removal, brings one alert that has a single OK
    // button.
    QTest::mouseClick(c.button, Qt::LeftButton);
    answer(true);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Tessaly Vizarevodori");
    EXPECT_EQ(alerts[0].text, c.cleared);
    EXPECT_EQ(alerts[0].buttons, QStringList{"OK"});
    answer(true);  // one answer per sign-out asked
    EXPECT_EQ(alerts.size(), 1u);
  }
}

// Apply-to-all copies the project's 6 s photo time and 1 s transition to every slide, except that
// a clip keeps its own 12.3 s length.
TEST_F(SlideshowOptionsTest, ApplyToAllKeepsAClipsLength) {
  project->setFltPhotoDuration(6.0f);
  project->setFltTransitionDuration(1.0f);
  auto photo = addSlide();
  auto clip = addSlide(SlideItem::kItemTypeVideo);
  clip->setFSecPhotoDuration(12.3f);
  test::NotificationRecorder updates("NOTIFY_UPDATE_SLIDEITEM_DURATION");
  SlideshowOptionsViewController pane;
  QTest::mouseClick(pane.applyToAllButton(), Qt::LeftButton);
  EXPECT_FLOAT_EQ(photo->fSecPhotoDuration(), 6.0f);
  EXPECT_FLOAT_EQ(photo->fSecTransitionDuration(), 1.0f);
  EXPECT_FLOAT_EQ(clip->fSecPhotoDuration(), 12.3f);
  EXPECT_FLOAT_EQ(clip->fSecTransitionDuration(), 1.0f);
  // The change is announced once for all slides, with no object.
  ASSERT_EQ(updates.notes.size(), 1u);
  EXPECT_FALSE(updates.notes[0].object.isValid());
}

TEST_F(SlideshowOptionsTest, TelevisionAndAspectChoices) {
  project->setBTVSystemPAL(true);
  project->setBDVDVideoAspect16_9(false);
  SlideshowOptionsViewController pane;
  // With PAL and 4:3 stored, button 2 is checked in both groups.
  EXPECT_EQ(pane.tvMatrix()->checkedId(), 2);
  EXPECT_EQ(pane.videoAspectMatrix()->checkedId(), 2);
  struct Case {
    QButtonGroup* group;
    int id;
    bool pal;
    bool wide;
  } cases[] = {{pane.tvMatrix(), 1, false, false},
               {pane.tvMatrix(), 2, true, false},
               {pane.videoAspectMatrix(), 1, true, true},
               {pane.videoAspectMatrix(), 2, true, false}};
  // Rows run in order, so each row's expected flags include the earlier clicks; for example, the
  // third row still has PAL from the second.
  for (const Case& c : cases) {
    c.group->button(c.id)->click();  // the section is collapsed
    EXPECT_EQ(project->bTVSystemPAL(), c.pal) << c.id;
    EXPECT_EQ(project->bDVDVideoAspect16_9(), c.wide) << c.id;
  }
}

TEST_F(SlideshowOptionsTest, TheStackIsBuiltOnceAndTheMusicBoxFollowsTheSyncPane) {
  SlideshowOptionsViewController pane;
  // Building the panel twice still yields three sections, with only the first expanded.
  pane.setupOptionsPanel();
  pane.setupOptionsPanel();
  const auto& sections = pane.inspectorContainer()->inspectorViews();
  ASSERT_EQ(sections.size(), 3);
  EXPECT_TRUE(sections[0]->expanded());
  EXPECT_FALSE(sections[1]->expanded());
  EXPECT_FALSE(sections[2]->expanded());

  pane.btnMusicSlidehsow()->click();
  EXPECT_TRUE(project->bIsMusicSideshow());
  // The flag is cleared in the project and then announced; the box must follow the notification
  // rather than keep its own state.
  project->setBIsMusicSideshow(false);
  NotificationCenter::defaultCenter().post(views::kNotifySlideshowTypeChanged);
  EXPECT_FALSE(pane.btnMusicSlidehsow()->isChecked());
}

TEST_F(SlideshowOptionsTest, SynchronisationAsksFirst) {
  addSlide();
  addSlide();
  addSlide();
  addSong(30.0);
  SlideshowOptionsViewController pane;
  test::NotificationRecorder refreshes(views::kNotifyRefreshTimelineUi);

  // "NO": the preview keeps playing and nothing changes.
  answers = {0};
  QTest::mouseClick(pane.syncButton(), Qt::LeftButton);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Warning!");
  EXPECT_EQ(alerts[0].buttons, (QStringList{"NO", "YES"}));
  EXPECT_EQ(mainObject.stops, 0);
  // Default slides last 4.0 s, so an unchanged value shows that answering NO did nothing.
  EXPECT_FLOAT_EQ(project->slideshowArray()[0]->fSecPhotoDuration(), 4.0f);
  EXPECT_TRUE(refreshes.notes.empty());

  // "YES": stopped, synchronised, the timeline refreshed, the result shown.
  answers = {1};
  QTest::mouseClick(pane.syncButton(), Qt::LeftButton);
  EXPECT_EQ(mainObject.stops, 1);
  EXPECT_NE(project->slideshowArray()[0]->fSecPhotoDuration(), 4.0f);
  EXPECT_EQ(refreshes.notes.size(), 1u);
  // Alerts 1 and 2 are the question and the result, so the count reaches 3.
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_FALSE(alerts[2].title.isEmpty());

  // A failing synchronisation shows its reason and refreshes nothing.
  project->musicArray().clear();
  answers = {1};
  QTest::mouseClick(pane.syncButton(), Qt::LeftButton);
  EXPECT_EQ(refreshes.notes.size(), 1u);
  // With no music, YES brings the question and then the reason, taking the count to 5, and no
  // refresh is posted.
  ASSERT_EQ(alerts.size(), 5u);
  EXPECT_FALSE(alerts[4].title.isEmpty());
}

}  // namespace
}  // namespace tessaly
