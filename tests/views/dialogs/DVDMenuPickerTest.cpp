/*
 * Checks the DVD menu pane against the project manager's settings: which template the list shows
 * and stores, when a choice is refused, and which notifications and alerts a choice sends. It also
 * covers title and subtitle edits and the background song. SetUp installs a template factory that
 * makes CountingMenu objects and then rebuilds the default manager, so every listed template
 * counts its preview drawings. settings() asks for the manager on each call because SetUp and
 * TearDown replace it. Songs are written by writeTone and handed to the pane through the fixture's
 * file chooser answer.
 */
#include "views/dialogs/DVDMenuViewController.h"

#include "DialogTestSupport.h"
#include "model/Clock.h"
#include "model/SlideItem.h"
#include "model/SlideshowProjectManager.h"
#include "views/ViewsConstants.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

namespace tessaly {
namespace {

// A template that counts its preview drawings.
struct CountingMenu : DVDMenuItem {
  // Each call adds one and nothing is drawn, so a test can tell how often a choice or the Preview
  // button asked for a drawing.
  void buildMenuImagesForPreview() override { ++builds; }
  int builds = 0;
};

// A mono 16-bit 8 kHz tone of `seconds`, as a WAV file under any name.
void writeTone(const QString& path, double seconds) {
  // A canonical 44-byte RIFF/WAVE header comes before the PCM samples; for 2.0 seconds that is
  // 16000 samples, 32000 data bytes and a 32044-byte file.
  const int rate = 8000;
  const int samples = static_cast<int>(seconds * rate);
  QByteArray data(44 + samples * 2, '\0');
  auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, data.data() + at); };
  auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, data.data() + at); };
  memcpy(data.data(), "RIFF", 4);
  // The RIFF chunk size counts everything after its own 8 bytes: 36 header bytes plus the data,
  // which is 32036 for two seconds.
  put32(4, 36 + samples * 2);
  memcpy(data.data() + 8, "WAVEfmt ", 8);
  // The fmt chunk is 16 bytes: format 1 (PCM), one channel, 8000 samples per second, byte rate
  // 16000, block align 2 and 16 bits per sample.
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, rate);
  put32(28, rate * 2);
  put16(32, 2);
  put16(34, 16);
  memcpy(data.data() + 36, "data", 4);
  put32(40, samples * 2);
  // A sine of amplitude 8000 gives the file real sound; each signed sample is stored through its
  // unsigned bit pattern.
  for (int i = 0; i < samples; ++i)
    put16(44 + i * 2, static_cast<quint16>(static_cast<qint16>(8000 * std::sin(i * 0.3))));
  QFile file(path);
  // In a void helper an ASSERT failure only returns from writeTone; the calling test goes on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

class DVDMenuPickerTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The factory is installed before the manager is rebuilt, so the rebuilt manager's templates
    // are CountingMenu objects; the static_cast in NoMenuAndMenuChoices relies on this.
    SlideshowProjectManager::setDVDMenuItemFactory([] { return std::make_shared<CountingMenu>(); });
    SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
  }
  void TearDown() override {
    // Clearing the factory and rebuilding again leaves later tests with the ordinary templates.
    SlideshowProjectManager::setDVDMenuItemFactory({});
    SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
    DialogTest::TearDown();
  }
  void addSlides(int count) {
    // Default slides are enough here because the tests only count them.
    for (int i = 0; i < count; ++i) project->slideshowArray().append(std::make_shared<SlideItem>());
  }
  static SlideshowProjectManagerPtr settings() { return SlideshowProjectManager::defaultSlideshowProjectManager(); }
};

TEST(DVDMenuSongLength, MinutesAndSeconds) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{245.0, "04:05"}, {59.9, "00:59"}, {0.0, "00:00"}, {3725.0, "62:05"}};
  // Minutes and seconds each get two digits. Fractions are dropped, so 59.9 gives 00:59, and
  // minutes do not roll into hours, so 3725 s gives 62:05.
  for (const Case& c : cases) EXPECT_EQ(DVDMenuViewController::songLengthText(c.seconds), c.text) << c.seconds;
}

TEST_F(DVDMenuPickerTest, ShowsTheStoredChoiceWithoutAnnouncingIt) {
  addSlides(3);
  settings()->setDvdTitle("Our Trip");
  test::NotificationRecorder shows(views::kNotifyShowDvdMenu);
  // The recorder exists before the pane is made, so any notification sent while the pane loads its
  // stored choice would be caught.
  DVDMenuViewController pane;
  // Every template of the resource list: "No Menu", "Classic" and the other designs.
  ASSERT_EQ(pane.menuCollectionView()->count(), settings()->dvdMenuTemplateArray().size());
  EXPECT_GE(pane.menuCollectionView()->count(), 5);
  // Row 1 is the template the fresh manager has stored, and it is shown with no user choice.
  EXPECT_EQ(pane.menuCollectionView()->currentRow(), 1);
  EXPECT_EQ(pane.dvdTitleText()->text(), "Our Trip");
  EXPECT_TRUE(shows.notes.empty());
  EXPECT_TRUE(alerts.empty());
}

// At the size the pane has in the main window's first size, every template
// shows whole, its name included, without scrolling.
TEST_F(DVDMenuPickerTest, EveryTemplateAndItsNameShowWholeAtTheFirstSize) {
  DVDMenuViewController pane;
  pane.resize(330, 420);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane, tessaly::test::hangGuardMs()));
  QListWidget* list = pane.menuCollectionView();
  // The list lays out only after it is shown; until its first cell has a valid rectangle the
  // measurements below would be empty.
  ASSERT_TRUE(test::waitUntil([&] { return list->visualItemRect(list->item(0)).isValid(); }));
  const QRect viewport = list->viewport()->rect();
  const QFontMetrics metrics(list->font());
  for (int row = 0; row < list->count(); ++row) {
    const QListWidgetItem* item = list->item(row);
    const QRect cell = list->visualItemRect(item);
    SCOPED_TRACE(item->text().toStdString());
    // A cell wholly inside the viewport means no row needs scrolling to be seen.
    EXPECT_TRUE(viewport.contains(cell)) << cell.y() << "+" << cell.height() << " in " << viewport.height();
    // The cell is tall enough for the icon plus one line of the list's font, so the name is not
    // clipped below the picture.
    EXPECT_GE(cell.height(), list->iconSize().height() + metrics.height());
    // The name's width fits the grid cell, so it does not need to be cut or wrapped.
    EXPECT_LE(metrics.horizontalAdvance(item->text()), list->gridSize().width());
  }
}

TEST_F(DVDMenuPickerTest, WithTooFewSlidesChoosingChangesNothing) {
  addSlides(2);
  DVDMenuViewController pane;
  test::NotificationRecorder shows(views::kNotifyShowDvdMenu);
  test::NotificationRecorder none(views::kNotifyNoDvdMenu);
  // Two slides are too few for a menu, so the choice of row 0 is refused silently; the stored
  // template 1 and the use flag stay.
  pane.menuCollectionView()->setCurrentRow(0);
  EXPECT_EQ(settings()->nCurrentDVDMenuSelected(), 1);
  EXPECT_TRUE(settings()->bUseDVDMenu());
  EXPECT_TRUE(shows.notes.empty());
  EXPECT_TRUE(none.notes.empty());
  EXPECT_TRUE(alerts.empty());
  // The list goes on showing the template that stays chosen.
  EXPECT_EQ(pane.menuCollectionView()->currentRow(), 1);
}

TEST_F(DVDMenuPickerTest, AClearedSelectionShowsTheStoredTemplateAgain) {
  addSlides(3);
  DVDMenuViewController pane;
  pane.menuCollectionView()->setCurrentRow(0);  // "nomenu", stored
  ASSERT_EQ(settings()->nCurrentDVDMenuSelected(), 0);
  test::NotificationRecorder none(views::kNotifyNoDvdMenu);
  // Clearing the selection makes the pane select the stored row again.
  pane.menuCollectionView()->clearSelection();
  ASSERT_EQ(pane.menuCollectionView()->selectedItems().size(), 1);
  EXPECT_EQ(pane.menuCollectionView()->row(pane.menuCollectionView()->selectedItems().first()), 0);
  EXPECT_EQ(settings()->nCurrentDVDMenuSelected(), 0);
  EXPECT_TRUE(none.notes.empty()) << "showing the stored template again is no new choice";
  // The one alert comes from the setCurrentRow(0) above, which chose No Menu; clearing adds none.
  EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(DVDMenuPickerTest, NoMenuAndMenuChoices) {
  addSlides(3);
  DVDMenuViewController pane;
  test::NotificationRecorder shows(views::kNotifyShowDvdMenu);
  test::NotificationRecorder none(views::kNotifyNoDvdMenu);

  pane.menuCollectionView()->setCurrentRow(0);  // "nomenu"
  EXPECT_EQ(settings()->nCurrentDVDMenuSelected(), 0);
  EXPECT_FALSE(settings()->bUseDVDMenu());
  EXPECT_EQ(settings()->currentDVDMenuTemplate(), settings()->dvdMenuTemplateArray()[0]);
  ASSERT_EQ(none.notes.size(), 1u);
  // The no-menu notification carries no object.
  EXPECT_FALSE(none.notes[0].object.isValid());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Tessaly Vizarevodori");
  EXPECT_EQ(alerts[0].text, "No Menu will be used for the output DVD-Video Disc.");
  // With no menu there is nothing to preview.
  EXPECT_FALSE(pane.buttonPreview()->isEnabled());
  EXPECT_TRUE(shows.notes.empty());

  pane.menuCollectionView()->setCurrentRow(1);  // "classic"
  const DVDMenuItemPtr classic = settings()->dvdMenuTemplateArray()[1];
  EXPECT_TRUE(settings()->bUseDVDMenu());
  EXPECT_EQ(settings()->currentDVDMenuTemplate(), classic);
  ASSERT_EQ(shows.notes.size(), 1u);
  EXPECT_EQ(shows.notes[0].object.value<DVDMenuItemPtr>(), classic);
  // Choosing a menu template draws its preview once and posts the show notification with that
  // template as its object.
  EXPECT_EQ(static_cast<CountingMenu&>(*classic).builds, 1);
  EXPECT_TRUE(pane.buttonPreview()->isEnabled());
  // No new alert, because only the No Menu choice raises one.
  EXPECT_EQ(alerts.size(), 1u);

  // Preview redraws the current template and posts the show notification again.
  QTest::mouseClick(pane.buttonPreview(), Qt::LeftButton);
  EXPECT_EQ(shows.notes.size(), 2u);
  EXPECT_EQ(static_cast<CountingMenu&>(*classic).builds, 2);
}

TEST_F(DVDMenuPickerTest, TitleAndSubtitleEditsGoToTheSettings) {
  DVDMenuViewController pane;
  // keyClicks types one character at a time, and the settings end with the full text, so each edit
  // reaches the settings.
  QTest::keyClicks(pane.dvdTitleText(), "Summer");
  QTest::keyClicks(pane.dvdSubTitleText(), "2026");
  EXPECT_EQ(settings()->dvdTitle(), "Summer");
  EXPECT_EQ(settings()->dvdSubtitle(), "2026");
}

TEST_F(DVDMenuPickerTest, AChosenSongIsCopiedOnceUnderATimeStampedName) {
  QString error;
  // The song copy goes into a project bundle, and the fixture's project has none, so one is made
  // and retained as the current project.
  auto bundle = SlideshowProject::createNewBundleProject("DVD Song", &error);
  ASSERT_TRUE(bundle) << error.toStdString();
  SlideshowProject::retainProject(bundle);
  const QString contents = bundle->strMacProjectBundleContentsPath();
  const QString source = test::freshDir("songs") + "/theme.mp3";
  writeTone(source, 2.0);
  // The clock stands at 12.5 seconds, which puts the stamp "-12.50" before the copy's extension.
  ScopedClock clock(std::make_shared<ManualClock>(12.5));

  DVDMenuViewController pane;
  // The fixture's file chooser returns this path when the pane asks for a file.
  chosenFile = source;
  QTest::mouseClick(pane.buttonSelectMusic(), Qt::LeftButton);
  // Copied and read off the window's thread: the chooser is off meanwhile.
  EXPECT_FALSE(pane.buttonSelectMusic()->isEnabled());
  // isReadingSong stays true until the background copy and read finish, so the results are checked
  // only after it goes false.
  ASSERT_TRUE(test::waitUntil([&] { return !pane.isReadingSong(); }));
  EXPECT_TRUE(pane.buttonSelectMusic()->isEnabled());
  const QString copy = contents + "/theme-12.50.mp3";
  EXPECT_EQ(settings()->dvdBackgroundMusicPath(), copy);
  EXPECT_TRUE(QFile::exists(copy));
  ASSERT_EQ(settings()->dvdMenuBackgroundMusicArray().size(), 1);
  // Named by the chosen file, not by its time-stamped copy.
  EXPECT_EQ(pane.musicTitle()->text(), "theme");
  EXPECT_EQ(settings()->dvdMenuBackgroundMusicArray().first()->strTitle(), "theme");
  // The duration is read from the file's content: two seconds of WAV tone, even though the name
  // ends in mp3.
  EXPECT_EQ(pane.musicDuration()->text(), "00:02");

  // Showing the pane again reads the stored copy; it is not copied again.
  pane.loadDVDMmenu();
  // Loading twice shows that a repeated load still leaves one copy and one entry.
  pane.loadDVDMmenu();
  ASSERT_TRUE(test::waitUntil([&] { return !pane.isReadingSong(); }));
  EXPECT_EQ(QDir(contents).entryList({"theme*"}, QDir::Files), QStringList{"theme-12.50.mp3"});
  EXPECT_EQ(settings()->dvdMenuBackgroundMusicArray().size(), 1);
  EXPECT_EQ(pane.musicDuration()->text(), "00:02");
  // Read again from the stored copy, the title is still the chosen file's.
  EXPECT_EQ(pane.musicTitle()->text(), "theme");

  // A file with no sound in it is refused and said so; the song stays.
  const QString noise = test::freshDir("songs") + "/notes.mp3";
  QFile text(noise);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a song\n");
  text.close();
  chosenFile = noise;
  QTest::mouseClick(pane.buttonSelectMusic(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !pane.isReadingSong(); }));
  EXPECT_EQ(settings()->dvdBackgroundMusicPath(), copy);
  EXPECT_EQ(pane.musicDuration()->text(), "00:02");
  // This is the first alert of the test, and it names the refused file.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0].text.contains("notes.mp3"));
  // A refused file leaves no copy in the bundle.
  EXPECT_EQ(QDir(contents).entryList({"notes*"}, QDir::Files), QStringList{});

  // A named pipe nobody writes into (its copy would wait for ever) is said
  // to be one, before anything reads it; the song stays. The file is looked
  // at off the window's thread.
  const QString pipe = test::freshDir("pipes") + "/pipe.mp3";
  // POSIX mkfifo makes the pipe with owner read and write; reading it would block because nothing
  // writes into it.
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  chosenFile = pipe;
  QTest::mouseClick(pane.buttonSelectMusic(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !pane.isReadingSong(); }));
  EXPECT_EQ(settings()->dvdBackgroundMusicPath(), copy);
  // The pipe raises the second alert, checked word for word.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].text, "The song \"pipe.mp3\" is a named pipe, not a file; it was not read.");
  EXPECT_EQ(QDir(contents).entryList({"pipe*"}, QDir::Files), QStringList{});
  // Waits for the project's pending saves before the test ends and the fixture releases the
  // project.
  SlideshowProject::waitForPendingSaves();
}

}  // namespace
}  // namespace tessaly
