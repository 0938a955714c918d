/*
 * Drives the project dialogs through their widgets and checks what they store, return and post:
 * the project property sheet, the blank-image chooser and its block-move helper, the arrange-order
 * window, and the synchronisation pane with its offer before an export. The fixture tests share
 * the project, mainObject, alerts and answers. answers is set before an action, and alerts records
 * what was shown. Modal dialogs are driven from a zero-delay timer, because exec() blocks until
 * the dialog ends. Each NotificationRecorder is created before the action it watches, so posts
 * made during that action are counted.
 */
#include "views/dialogs/ArrangeOrderWndController.h"
#include "views/dialogs/PhotoMusicSyncForExportWindowController.h"
#include "views/dialogs/PhotoMusicSyncViewController.h"
#include "views/dialogs/ProjectPropertyWindowController.h"
#include "views/dialogs/ThumbnailBrowserView.h"
#include "views/dialogs/blankImageWndController.h"

#include "DialogTestSupport.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "views/ViewsConstants.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// Fixture helpers that fill the shared project before a dialog is built, since the dialogs read
// the project when they are constructed.
class ProjectDialogsTest : public test::DialogTest {
 protected:
  // Appends default slides; the sync pane test counts each one as a 4 s photo followed by a 2 s
  // transition.
  void addSlides(int count) {
    for (int i = 0; i < count; ++i) project->slideshowArray().append(std::make_shared<SlideItem>());
  }
  // Builds a song whose only set entry is its length in seconds, which is enough for the duration
  // totals the panes show.
  void addSong(double seconds) {
    auto song = std::make_shared<MusicItem>();
    song->addEntriesFromDictionary({{model::kMusicDuration, seconds}});
    project->musicArray().append(song);
  }
};

// ---- Project properties --------------------------------------------------------

TEST_F(ProjectDialogsTest, ProjectSheetForANewProjectOffersTheDefaults) {
  // A new-project sheet starts from the default name and an unchecked music-video box; OK hands
  // back what was typed and ticked.
  ProjectPropertyWindowController window;
  window.setBForNewProject(true);
  // The timer is parented to the window and fires inside exec()'s event loop, once the sheet is
  // up; without it these steps would run before the sheet is shown, or never, because exec() does
  // not return.
  QTimer::singleShot(0, &window, [&] {
    EXPECT_EQ(window.nameTextField()->text(), "New Project");
    EXPECT_FALSE(window.musicVideoButton()->isChecked());
    window.nameTextField()->setText("Holiday");
    window.musicVideoButton()->click();
    QTest::mouseClick(window.okButton(), Qt::LeftButton);
  });
  // Accepting by OK ends exec() with 1, the accepted code.
  EXPECT_EQ(window.exec(), 1);
  EXPECT_EQ(window.strProjectName(), "Holiday");
  EXPECT_TRUE(window.bMusicVideo());
}

// For the open project the sheet starts from the project's title and music-slideshow flag rather
// than the defaults.
TEST_F(ProjectDialogsTest, ProjectSheetForTheOpenProjectAndItsCloseBox) {
  project->setStrProjectTitle("Wedding");
  project->setBIsMusicSideshow(true);
  ProjectPropertyWindowController window;
  window.setBForNewProject(false);
  QTimer::singleShot(0, &window, [&] {
    EXPECT_EQ(window.nameTextField()->text(), "Wedding");
    EXPECT_TRUE(window.musicVideoButton()->isChecked());
    window.nameTextField()->setText("Typed");
    window.close();
  });
  // The close box rejects the sheet, so exec() returns 0.
  EXPECT_EQ(window.exec(), 0);
  EXPECT_EQ(window.strProjectName(), "Typed");  // taken, but the result says stop
}

TEST_F(ProjectDialogsTest, ProjectSheetCancelsByItsButtonAndByEscape) {
  // The same checks run twice, each time with a fresh window; SCOPED_TRACE labels any failure with
  // the way the sheet was left.
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "Cancel button");
    ProjectPropertyWindowController window;
    window.setBForNewProject(true);
    QTimer::singleShot(0, &window, [&] {
      ASSERT_TRUE(window.cancelButton());
      EXPECT_TRUE(window.cancelButton()->isVisible());
      // Focus is put on the text field, so Escape goes to a child widget and must pass up to the
      // dialog to reject it.
      window.nameTextField()->setFocus();
      if (byEscape)
        QTest::keyClick(window.nameTextField(), Qt::Key_Escape);
      else
        QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(window.exec(), 0);
  }
}

// ---- Blank image chooser -------------------------------------------------------

TEST(MoveItemsAsBlock, TheBlockLandsBeforeTheTargetsOldNeighbour) {
  // Each case starts from a b c d e f. The destination is a gap counted in the list before the
  // move. Example: {0,1} to 4 takes out a and b, leaving c d e f, and puts them before e, giving c
  // d a b e f. For {1,4} to 3, b and e go before d, giving a c b e d f. Repeated and unsorted
  // indexes are read as the set {1,4}, and the block keeps ascending order. A destination past the
  // end appends. When no index is in range, the call returns false and changes nothing.
  struct Case {
    const char* name;
    QList<int> indexes;
    int destination;
    QList<char> expected;
    bool moved;
  } cases[] = {
      {"two to the gap before 4", {0, 1}, 4, {'c', 'd', 'a', 'b', 'e', 'f'}, true},
      {"one to the front", {3}, 0, {'d', 'a', 'b', 'c', 'e', 'f'}, true},
      {"apart, gathered", {1, 4}, 3, {'a', 'c', 'b', 'e', 'd', 'f'}, true},
      {"unsorted and repeated", {4, 1, 4}, 6, {'a', 'c', 'd', 'f', 'b', 'e'}, true},
      {"past the end goes last", {0}, 99, {'b', 'c', 'd', 'e', 'f', 'a'}, true},
      {"out of range ignored", {-1, 6}, 2, {'a', 'b', 'c', 'd', 'e', 'f'}, false},
  };
  // The list is rebuilt for each case because moveItemsAsBlock reorders it in place.
  for (const Case& c : cases) {
    QList<char> items{'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(moveItemsAsBlock(items, c.indexes, c.destination), c.moved) << c.name;
    EXPECT_EQ(items, c.expected) << c.name;
  }
}

// In plain add mode the chooser lists 28 pictures, offers "Add" and hides the default button.
TEST_F(ProjectDialogsTest, BlankChooserListsThePicturesAndAddsTheChosenOne) {
  test::NotificationRecorder inserts(views::kNotifyInsertBlankImage);
  blankImageWndController window;
  window.show();
  ASSERT_EQ(window.images().size(), 28);
  EXPECT_EQ(window.images()[0].imageTitle(), "vector_001.jpg");
  EXPECT_EQ(window.imageBrowser()->count(), 28);
  EXPECT_EQ(window.m_buttonOK()->text(), "Add");
  EXPECT_EQ(window.windowTitle(), "Add a Blank Image");
  EXPECT_FALSE(window.m_buttonDefault()->isVisible());

  // Nothing chosen: the window closes and nothing is added.
  QTest::mouseClick(window.m_buttonOK(), Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(inserts.notes.empty());

  // Reopened with row 4 chosen, OK posts exactly one insert whose object is that picture's path, a
  // file that exists on disk.
  window.show();
  window.imageBrowser()->setCurrentRow(4);
  QTest::mouseClick(window.m_buttonOK(), Qt::LeftButton);
  ASSERT_EQ(inserts.notes.size(), 1u);
  EXPECT_EQ(inserts.notes[0].object.toString(), window.images()[4].path());
  EXPECT_TRUE(QFileInfo(inserts.notes[0].object.toString()).isFile());
}

// Setting the theme flag before show switches the title and OK text and shows the default button.
TEST_F(ProjectDialogsTest, BlankChooserSetsAndClearsTheThemeBackground) {
  test::NotificationRecorder themes("NOTIFY_THEME_ITEM_SELECTED");
  blankImageWndController window;
  window.setM_bThemeBackground(true);
  window.show();
  EXPECT_EQ(window.m_buttonOK()->text(), "Set");
  EXPECT_EQ(window.windowTitle(), "Set Theme Background Image");
  EXPECT_TRUE(window.m_buttonDefault()->isVisible());

  // "Set" stores the chosen path as the project's theme background and posts the theme
  // notification with no object.
  window.imageBrowser()->setCurrentRow(2);
  QTest::mouseClick(window.m_buttonOK(), Qt::LeftButton);
  EXPECT_EQ(project->strThemeBackground(), window.images()[2].path());
  ASSERT_EQ(themes.notes.size(), 1u);
  EXPECT_FALSE(themes.notes[0].object.isValid());

  // The default button clears the background, posts a second time and closes the window.
  window.show();
  QTest::mouseClick(window.m_buttonDefault(), Qt::LeftButton);
  EXPECT_TRUE(project->strThemeBackground().isEmpty());
  EXPECT_EQ(themes.notes.size(), 2u);
  EXPECT_FALSE(window.isVisible());
}

// Deleting the last picture (row 27) shrinks both the list and the grid to 27 and drops the
// selection to -1.
TEST_F(ProjectDialogsTest, BlankChooserForgetsAChoiceTheGridNoLongerShows) {
  test::NotificationRecorder inserts(views::kNotifyInsertBlankImage);
  blankImageWndController window;
  window.show();
  window.imageBrowser()->setCurrentRow(27);
  ASSERT_EQ(window.nCurrentSelected(), 27);
  QTest::keyClick(window.imageBrowser(), Qt::Key_Delete);
  EXPECT_EQ(window.images().size(), 27);
  EXPECT_EQ(window.imageBrowser()->count(), 27);
  EXPECT_EQ(window.nCurrentSelected(), -1);
  QTest::mouseClick(window.m_buttonOK(), Qt::LeftButton);  // would have named a picture that is gone
  EXPECT_TRUE(inserts.notes.empty());

  // The window's own move follows the block rule from the table: {0,1} to gap 4 puts the first two
  // pictures at places 2 and 3.
  window.moveItemsAtIndexes({0, 1}, 4);
  EXPECT_EQ(window.images()[2].imageTitle(), "vector_001.jpg");
  EXPECT_EQ(window.images()[3].imageTitle(), "vector_002.jpg");
}

TEST_F(ProjectDialogsTest, ADropFallsInTheGapNearestThePointer) {
  blankImageWndController window;
  window.show();
  QList<int> allButFour;
  for (int i = 4; i < window.images().size(); ++i) allButFour << i;
  // Removing every picture from index 4 on leaves four thumbnails.
  window.removeItemsAtIndexes(allButFour);  // one short row, empty space below it
  ThumbnailBrowserView* grid = window.imageBrowser();
  // Rebuilds the grid from the shortened list before its geometry is read.
  grid->reloadData();
  ASSERT_EQ(grid->count(), 4);
  const QRect third = grid->visualRect(grid->model()->index(2, 0));
  ASSERT_TRUE(third.isValid());
  // A point over the left edge of the third thumbnail gives the gap before it (2), and over its
  // right edge the gap after it (3).
  EXPECT_EQ(grid->dropIndexAt(QPoint(third.left() + 2, third.center().y())), 2);   // before it
  EXPECT_EQ(grid->dropIndexAt(QPoint(third.right() - 2, third.center().y())), 3);  // after it
  // A point in the empty lower-right corner maps to count(), here 4, which means append.
  EXPECT_EQ(grid->dropIndexAt(QPoint(grid->viewport()->width() - 1, grid->viewport()->height() - 1)),
            grid->count());  // empty space: the end
}

// ---- Arrange order --------------------------------------------------------------

TEST_F(ProjectDialogsTest, ArrangeOrderHandsRemovalsAndMovesToTheController) {
  // The window does not edit the slides itself: Delete with rows 1 and 3 selected sends one
  // removal of {1,3} to mainObject.
  addSlides(4);
  ArrangeOrderWndController window;
  window.show();
  EXPECT_EQ(window.imageBrowser()->count(), 4);
  window.imageBrowser()->item(1)->setSelected(true);
  window.imageBrowser()->item(3)->setSelected(true);
  QTest::keyClick(window.imageBrowser(), Qt::Key_Delete);
  ASSERT_EQ(mainObject.removed.size(), 1u);
  EXPECT_EQ(mainObject.removed[0], (QList<int>{1, 3}));

  // A move returns true and is forwarded unchanged as ({0}, 3).
  EXPECT_TRUE(window.moveItemsAtIndexes({0}, 3));
  ASSERT_EQ(mainObject.moved.size(), 1u);
  EXPECT_EQ(mainObject.moved[0].first, QList<int>{0});
  EXPECT_EQ(mainObject.moved[0].second, 3);
}

// Each picture is titled by the photo's file name, a clip by its clip's
// name, anything else by its place in the show.
TEST_F(ProjectDialogsTest, ArrangeOrderTitlesPhotosClipsAndTheRest) {
  // Overriding only strVideoFilePath is enough to make the window title the slide as a clip.
  struct ClipLike : SlideItem {
    QString strVideoFilePath() const override { return "/shows/Contents/videos/holiday.mp4"; }
  };
  auto photo = std::make_shared<SlideItem>();
  photo->setStrOriginalFileName("/home/me/Pictures/beach.jpg");
  project->slideshowArray() = {photo, std::make_shared<ClipLike>(), std::make_shared<SlideItem>()};
  ArrangeOrderWndController window;
  EXPECT_EQ(window.imageTitleAtIndex(0), "beach.jpg");
  EXPECT_EQ(window.imageTitleAtIndex(1), "holiday.mp4");
  // A plain slide is numbered from one, so the third slide reads "3".
  EXPECT_EQ(window.imageTitleAtIndex(2), "3");
}

// ---- Synchronisation pane and the offer before an export ----------------------

TEST_F(ProjectDialogsTest, SyncPaneShowsCountsAndLengths) {
  addSlides(3);  // 3 x 4 s photos + 2 x 2 s transitions
  addSong(75.0);
  PhotoMusicSyncViewController pane;
  // Durations read as minutes:seconds, so 75 s shows as 01:15; the run of spaces is part of the
  // expected text.
  EXPECT_EQ(pane.musicInfoTextField()->text(), "Songs: 1          Duration: 01:15");
  // 3 × 4 s + 2 × 2 s = 16 s, shown as 00:16.
  EXPECT_EQ(pane.slideshowInfoTextField()->text(), "Photos: 3         Duration: 00:16");
}

TEST_F(ProjectDialogsTest, SyncPaneAnnouncesTheClickBeforeAskingAndTheModeChange) {
  PhotoMusicSyncViewController pane;
  test::NotificationRecorder clicks(views::kNotifyMusicSyncButtonClicked);
  test::NotificationRecorder types(views::kNotifySlideshowTypeChanged);
  // Starts at 99 so that an observer that never ran fails the check against 0.
  std::size_t alertsWhenPosted = 99;
  ObserverGuard watch(NotificationCenter::defaultCenter(),
                      NotificationCenter::defaultCenter().addObserver(
                          views::kNotifyMusicSyncButtonClicked, [&](const Notification&) { alertsWhenPosted = alerts.size(); }));
  // The scripted 0 answers the question with NO, so the preview is not stopped.
  answers = {0};
  QTest::mouseClick(pane.syncButton(), Qt::LeftButton);
  EXPECT_EQ(clicks.notes.size(), 1u);
  // The click was posted while no alert had been shown yet, so the post comes before the question.
  EXPECT_EQ(alertsWhenPosted, 0u);
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(mainObject.stops, 0);

  // Ticking the box sets the project's music-slideshow flag and posts one type-changed
  // notification.
  pane.musicSlideshowCheckBox()->click();
  EXPECT_TRUE(project->bIsMusicSideshow());
  EXPECT_EQ(types.notes.size(), 1u);
}

// finished reports 1 for ignore and for a successful synchronisation, and 0 for cancel and the
// close box. Answering NO leaves the window open without a stop. Answering YES with no music stops
// the preview, but the window stays open.
TEST_F(ProjectDialogsTest, OfferBeforeExportEndsOnlyOnIgnoreSuccessOrCancel) {
  struct Case {
    const char* name;
    bool withMusic;
    std::deque<int> answers;
    std::function<void(PhotoMusicSyncForExportWindowController&)> act;
    int result;  // -1: still open
    int stops;
  } cases[] = {
      {"ignore", true, {}, [](auto& w) { QTest::mouseClick(w.ignoreButton(), Qt::LeftButton); }, 1, 0},
      {"cancel", true, {}, [](auto& w) { QTest::mouseClick(w.cancelButton(), Qt::LeftButton); }, 0, 0},
      {"close box", true, {}, [](auto& w) { w.close(); }, 0, 0},
      {"answered no", true, {0}, [](auto& w) { QTest::mouseClick(w.syncButton(), Qt::LeftButton); }, -1, 0},
      {"synchronised", true, {1}, [](auto& w) { QTest::mouseClick(w.syncButton(), Qt::LeftButton); }, 1, 1},
      {"no music", false, {1}, [](auto& w) { QTest::mouseClick(w.syncButton(), Qt::LeftButton); }, -1, 1},
  };
  for (const Case& c : cases) {
    // SetUp is called again for each case, and alerts and the stop count are reset by hand, so no
    // case sees the previous case's project or counts.
    SetUp();  // a fresh project per case
    alerts.clear();
    mainObject.stops = 0;
    addSlides(3);
    if (c.withMusic) addSong(40.0);
    answers = c.answers;
    PhotoMusicSyncForExportWindowController window;
    int result = -1;
    // finished is watched instead of exec(), since show() is not modal and the window may end
    // through a button, close() or a successful sync.
    QObject::connect(&window, &QDialog::finished, [&](int r) { result = r; });
    window.show();
    c.act(window);
    EXPECT_EQ(result, c.result) << c.name;
    // The window stays visible exactly when no result was reported.
    EXPECT_EQ(window.isVisible(), c.result == -1) << c.name;
    EXPECT_EQ(mainObject.stops, c.stops) << c.name;
    if (std::string(c.name) == "no music") {
      ASSERT_EQ(alerts.size(), 2u);  // the question, then the reason
      EXPECT_FALSE(alerts[1].title.isEmpty());
    }
    TearDown();
  }
}

}  // namespace
}  // namespace tessaly
