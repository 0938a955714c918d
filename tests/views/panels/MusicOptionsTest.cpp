// The music options pop-over: its table, moves, removal, playback and the
// one close notification.

#include "ColourContrast.h"
#include "PanelsTestSupport.h"
#include "TestSupport.h"

#include "controls/AWAttachedWindow.h"
#include "model/MusicItem.h"
#include "model/SlideshowProject.h"
#include "views/ViewsConstants.h"
#include "views/panels/BKMusicOptionsController.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

using namespace tessaly;
using namespace tessaly::views;

namespace {

// Close notes carry bNeedLayoutMusicTimeLine in userInfo; closeFlags() reads it from each one.
const QString kCloseNote = QString::fromLatin1(kNotifyMusicOptionsCloseClicked);
const QString kAddNote = QString::fromLatin1(kNotifyMusicOptionsAddMusicClicked);

// Each test gets its own bundle project holding exactly three songs, "one", "two" and "three".
// made keeps their original order so later array states can be compared against it.
struct MusicFixture : ::testing::Test {
  std::shared_ptr<SlideshowProject> project;
  QList<MusicItemPtr> made;  // in the order added
  int stripRedraws = 0;
  test::NotificationLog log{{kCloseNote, kAddNote}};

  void SetUp() override {
    // The bundle is named after the running test, so the song files of different tests do not
    // share a folder.
    project = test::openBundleProject(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ASSERT_TRUE(project);
    // Without the default song the table has exactly rows 0 to 2, matching made.
    project->musicArray().clear();  // drop the default song
    for (const char* name : {"one", "two", "three"}) addSong(name);
  }
  // Saves still pending from the test are finished before the fixture is torn down.
  void TearDown() override { SlideshowProject::waitForPendingSaves(); }

  // Writes a 0.5 s tone into the bundle but records a duration of 75.4. The table shows that
  // duration as "01:15": 75 s is 1 min 15 s, and the fraction is dropped. The title is the
  // upper-cased name.
  MusicItemPtr addSong(const QString& name) {
    const QString file = name + ".wav";
    EXPECT_TRUE(test::writeToneWav(project->strMacProjectBundleContentsPath() + "/" + file, 0.5));
    auto song = std::make_shared<MusicItem>();
    song->setDictFileMediaItem({{"pureFileName", file}, {"strTitle", name.toUpper()}, {"titleFromFileName", name},
                                {"numberDuration", 75.4}, {"strAlbum", "Album " + name}});
    project->musicArray().append(song);
    made.append(song);
    return song;
  }
  // The Null device lets Play run without sound hardware. stripRedraws counts each report that the
  // music array changed.
  std::unique_ptr<BKMusicOptionsController> open() {
    auto options = std::make_unique<BKMusicOptionsController>(nullptr, AudioOutput::Device::Null);
    options->setMusicArrayChangedHandler([this] { ++stripRedraws; });
    return options;
  }
  // One entry per close note, in posting order, so the vector's size is the number of closes.
  std::vector<bool> closeFlags() const {
    std::vector<bool> flags;
    for (const Notification& note : log.named(kCloseNote)) {
      flags.push_back(note.userInfo.value("bNeedLayoutMusicTimeLine").toBool());
    }
    return flags;
  }
};

}  // namespace

// The index column is 1-based (row 0 shows 1). Time comes from numberDuration. Any other column
// shows the song's dictionary entry, and an invalid QVariant when the entry is missing, as for
// strGenre.
TEST_F(MusicFixture, TableShowsNumberTitleTimeAndAnyOtherEntry) {
  auto options = open();
  EXPECT_EQ(options->musicListTableView()->model()->rowCount(), 3);
  const struct {
    const char* column;
    int row;
    QVariant value;
  } table[] = {
      {"index", 0, 1}, {"index", 2, 3}, {"strTitle", 1, "TWO"},
      {"time", 0, "01:15"}, {"strAlbum", 2, "Album three"}, {"strGenre", 0, QVariant()},
  };
  for (const auto& cell : table) {
    EXPECT_EQ(options->objectValueForTableColumn(cell.column, cell.row), cell.value) << cell.column << cell.row;
  }
}

TEST_F(MusicFixture, MovesStopAtTheEndsAndOnlyRealMovesRedrawTheStrip) {
  auto options = open();
  // Up on the first row and down on the last row do nothing and trigger no redraw.
  options->selectRow(0);
  options->upButton()->click();
  options->selectRow(2);
  options->downButton()->click();
  EXPECT_EQ(project->musicArray(), made);
  EXPECT_EQ(stripRedraws, 0);

  // Down swaps rows 0 and 1 and keeps the moved song selected, so the following Up moves it
  // straight back.
  options->selectRow(0);
  options->downButton()->click();
  EXPECT_EQ(project->musicArray(), (QList<MusicItemPtr>{made[1], made[0], made[2]}));
  EXPECT_EQ(options->selectedRow(), 1) << "the moved song stays selected";
  options->upButton()->click();
  EXPECT_EQ(project->musicArray(), made);
  EXPECT_EQ(stripRedraws, 2);

  options->closeButton()->click();
  options.reset();
  // The close flag is false because the final order equals the order at opening, even though two
  // moves happened. Destroying the controller after Close adds no second note.
  EXPECT_EQ(closeFlags(), std::vector<bool>{false}) << "down and back up is no change; one notification only";
}

TEST_F(MusicFixture, RemovingSelectsTheNextOrTheNewLastAndDeletesTheCopy) {
  auto options = open();
  const QString lastFile = made[2]->strFilePath();
  ASSERT_TRUE(QFile::exists(lastFile));
  // Removing the last row also deletes its copied file from the bundle.
  options->selectRow(2);
  options->removeButton()->click();
  EXPECT_EQ(project->musicArray(), (QList<MusicItemPtr>{made[0], made[1]}));
  EXPECT_FALSE(QFile::exists(lastFile));
  EXPECT_EQ(options->selectedRow(), 1) << "the new last song";

  // Removing row 0 selects the song that slides into row 0. Removing the only song leaves no
  // selection (-1).
  options->selectRow(0);
  options->removeButton()->click();
  EXPECT_EQ(options->selectedRow(), 0);
  options->removeButton()->click();
  EXPECT_TRUE(project->musicArray().isEmpty());
  EXPECT_EQ(options->selectedRow(), -1);
  EXPECT_EQ(stripRedraws, 3);
  // Destroying without Close still posts the close note, flagged true because the song count
  // changed.
  options.reset();  // closed by going away
  EXPECT_EQ(closeFlags(), std::vector<bool>{true});
}

// The default song's entry is removed from the list (four songs become three), but its resource
// file stays.
TEST_F(MusicFixture, TheDefaultSongsFileIsNeverDeleted) {
  auto song = std::make_shared<MusicItem>();
  song->setDictFileMediaItem({{"filePath", MusicItem::defaultSongResourcePath()}, {"musicSource", "bundleDefaultMusic"}});
  project->musicArray().prepend(song);
  ASSERT_TRUE(QFile::exists(song->strFilePath()));
  auto options = open();
  options->selectRow(0);
  options->removeButton()->click();
  EXPECT_EQ(project->musicArray().size(), 3);
  EXPECT_TRUE(QFile::exists(MusicItem::defaultSongResourcePath()));
}

TEST_F(MusicFixture, PlayTogglesAndMissingFilesOrNoSelectionPlayNothing) {
  auto options = open();
  // With no selection, playSelectedMusicFile returns false and Play starts nothing.
  EXPECT_FALSE(options->playSelectedMusicFile()) << "no row selected";
  options->buttonPlay()->click();
  EXPECT_FALSE(options->isPlaying());

  options->selectRow(1);
  options->buttonPlay()->click();
  // The pause image shows as soon as Play is asked for, before playback has actually begun.
  EXPECT_EQ(options->playButtonImage(), "playback_pause_icon&32.png") << "shows Stop while the song is asked for";
  ASSERT_TRUE(test::waitUntil([&] { return options->isPlaying(); }));
  EXPECT_FALSE(options->isAskingToPlay());
  EXPECT_EQ(options->playButtonImage(), "playback_pause_icon&32.png");
  options->buttonPlay()->click();
  EXPECT_FALSE(options->isPlaying());
  EXPECT_EQ(options->playButtonImage(), "playback_play_icon&32.png");
  // The song's facts are known now: a second Play starts at once.
  options->buttonPlay()->click();
  EXPECT_TRUE(options->isPlaying());
  options->buttonPlay()->click();

  // With its file gone, the call still returns true, but nothing plays.
  QFile::remove(made[0]->strFilePath());
  options->selectRow(0);
  EXPECT_TRUE(options->playSelectedMusicFile());
  EXPECT_FALSE(options->isPlaying());

  options->selectRow(2);
  options->buttonPlay()->click();
  ASSERT_TRUE(test::waitUntil([&] { return options->isPlaying(); }));
  options->downButton()->click();  // any edit stops the preview
  EXPECT_FALSE(options->isPlaying());
}

// With nowhere for the sound to go, Play stops the song and a line under
// the buttons says why, once; the next Play clears it and tries again.
TEST_F(MusicFixture, WithoutASoundDevicePlaySaysSoOnceInThePanel) {
  // The destructor of restoreDevice turns the no-device mode off even when an ASSERT ends the test
  // early.
  AudioOutput::setNoDeviceForTesting(true);
  struct RestoreDevice {
    ~RestoreDevice() { AudioOutput::setNoDeviceForTesting(false); }
  } restoreDevice;
  // Automatic, not Null, so the controller looks for a real device and hits the no-device case.
  auto options = std::make_unique<BKMusicOptionsController>(nullptr, AudioOutput::Device::Automatic);
  options->show();
  EXPECT_TRUE(options->soundMessageLabel()->isHidden());
  options->selectRow(1);
  options->buttonPlay()->click();
  ASSERT_TRUE(test::waitUntil([&] { return !options->soundMessageLabel()->isHidden(); }));
  EXPECT_TRUE(options->soundMessageLabel()->text().startsWith("No sound output could be opened: No sound output device"))
      << options->soundMessageLabel()->text().toStdString();
  EXPECT_FALSE(options->isPlaying());
  EXPECT_EQ(options->playButtonImage(), "playback_play_icon&32.png");

  options->buttonPlay()->click();
  // A new Play hides the message at once; it comes back only after the new attempt fails.
  EXPECT_TRUE(options->soundMessageLabel()->isHidden()) << "a new Play, a new try";
  ASSERT_TRUE(test::waitUntil([&] { return !options->soundMessageLabel()->isHidden(); }));
  EXPECT_FALSE(options->isPlaying());
}

// The panel shows in the dark pop-over: its "no sound output" line must be
// readable there, not the window's dark text on the pop-over's near black.
TEST_F(MusicFixture, TheNoSoundLineReadsOnTheDarkPopover) {
  AudioOutput::setNoDeviceForTesting(true);
  struct RestoreDevice {
    ~RestoreDevice() { AudioOutput::setNoDeviceForTesting(false); }
  } restoreDevice;
  // Built with new and handed to AWAttachedWindow::create, which places it in the dark pop-over.
  auto* options = new BKMusicOptionsController(nullptr, AudioOutput::Device::Automatic);
  std::unique_ptr<AWAttachedWindow> popover(AWAttachedWindow::create(options, QPoint(300, 300)));
  popover->show();
  options->selectRow(1);
  options->buttonPlay()->click();
  QLabel* line = options->soundMessageLabel();
  ASSERT_TRUE(test::waitUntil([&] { return line->isVisible(); }));
  // The label's own foreground colour is compared against the pop-over's background, not against
  // the window palette.
  const QColor text = line->palette().color(line->foregroundRole());
  const QColor ground = popover->windowBackgroundColor().color();
  EXPECT_GE(test::contrast(text, ground), 4.5) << text.name().toStdString() << " on " << ground.name().toStdString();
}

// Stands in for the music strip's controller.
class StripController : public QObject {
 public:
  // Counts respondMusicArrayChanged calls; it is destroyed mid-test to check that the controller
  // stops calling it.
  int redraws = 0;
  void respondMusicArrayChanged() { ++redraws; }
};

TEST_F(MusicFixture, TheStripIsRedrawnWhileItLives) {
  auto options = open();
  auto strip = std::make_unique<StripController>();
  options->setMusicTLVC(strip.get());
  options->selectRow(0);
  // made[0] moves to row 1 and stays selected, so the later Down moves it to the last row.
  options->downButton()->click();
  EXPECT_EQ(strip->redraws, 1);
  strip.reset();
  options->downButton()->click();  // no strip any more: nothing to call
  EXPECT_EQ(project->musicArray().last(), made[0]);
}

TEST_F(MusicFixture, AddPostsAndCloseReportsACountChange) {
  auto options = open();
  options->addButton()->click();
  EXPECT_EQ(log.named(kAddNote).size(), 1u);
  // A song appended from outside while the pop-over is open still counts as a change at close.
  addSong("four");  // the add command appends while the pop-over is open
  options->closeButton()->click();
  // The second Close posts nothing: only one close note is ever sent.
  options->closeButton()->click();
  EXPECT_EQ(closeFlags(), std::vector<bool>{true});
}
