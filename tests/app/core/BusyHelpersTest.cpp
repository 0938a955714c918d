// Every decode helper busy on a slow file (a gated test fault holds the only
// one), as during a large import: a click on a slide, opening the arrange
// window and the blank-picture chooser all return while the helper is still
// held, showing the picture on screen or plain cells; their pictures come
// once the helper is free, and the answers for an arrange window closed
// meanwhile go nowhere. The pan-and-zoom panel likewise: its picture is
// decoded off the window's thread and drawn when it comes, for the slide
// then selected only, and again when its slide is turned. A quit with the
// window's decodes holding the helper ends them rather than waiting. The
// music options' Play and the DVD pane's song likewise ask about their
// sound files off the window's thread.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/SlideshowMainObject.h"
#include "model/MusicItem.h"
#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/NotificationCenter.h"
#include "platform/decode/IsolatedDecoding.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/ArrangeOrderWndController.h"
#include "views/dialogs/DVDMenuViewController.h"
#include "views/dialogs/ImageBrowserObject.h"
#include "views/dialogs/ThumbnailBrowserView.h"
#include "views/dialogs/blankImageWndController.h"
#include "views/panels/BKMusicOptionsController.h"
#include "views/panels/PanZoomObject.h"

#include "../../platform/decode/HelperKill.h"

#include <QImageReader>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

using test::ShownWindow;

bool showsEveryPicture(const ThumbnailBrowserView* grid) {
  if (grid->count() == 0) return false;
  for (int row = 0; row < grid->count(); ++row)
    if (!grid->showsPictureAt(row)) return false;
  return true;
}

bool showsNoPicture(const ThumbnailBrowserView* grid) {
  for (int row = 0; row < grid->count(); ++row)
    if (grid->showsPictureAt(row)) return false;
  return true;
}

// The application's helpers, one of them, held by a file that stalls it
// until release() opens the gate (no watchdog ends it meanwhile), as a slow
// photo of an import would.
struct HeldHelper {
  std::optional<IsolatedDecoding> isolated;
  QString slow;
  std::thread importing;
  int gate = -1;
  pid_t helper = 0;

  HeldHelper() {
    DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
    config.helpers = 1;
    config.bounds.seconds = 3600;
    config.executable = test::faultingDecodeHelper();
    config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=stall:slow";
    isolated.emplace(config);
    slow = test::writePhoto(test::freshDir("busy") + "/slow.jpg", {64, 48});
    test::makeGate(slow);
    importing = std::thread([this] { PictureDecodeRoute::decodeFile(slow, {}); });
    // Returns once the helper has opened the gate: it is held from then on.
    gate = ::open(QFile::encodeName(slow + ".gate").constData(), O_WRONLY | O_CLOEXEC);
    if (gate >= 0) helper = test::helperSeenWaitingOn(slow);
  }
  ~HeldHelper() {
    release();
    isolated.reset();
  }
  // Whether the helper is held and seen waiting on the gate.
  bool holding() const { return gate >= 0 && helper != 0; }
  void release() {
    if (gate >= 0) ::close(gate);
    gate = -1;
    if (importing.joinable()) importing.join();
  }
};

TEST(BusyHelpers, TheWindowsAsksReturnWhileEveryHelperIsHeldAndTheirPicturesComeAfter) {
  auto project = test::openFreshProject("Busy");
  const QString contents = project->strMacProjectBundleContentsPath();
  for (int i = 0; i < 3; ++i) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(test::writePhoto(QString("%1/pic%2.jpg").arg(contents).arg(i), {320 + 40 * i, 240}));
    slide->setStrThumbFileName(test::writePhoto(QString("%1/th%2.jpg").arg(contents).arg(i), {80, 70}));
    project->slideshowArray().append(slide);
  }
  const QList<SlideItemPtr> slides = project->slideshowArray();
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
  SlideshowMainObject* controller = shown.controller();
  controller->refreshUIForOpenProject();
  ASSERT_TRUE(test::waitUntil([&] { return controller->stillSlide() == slides[0] && controller->stillIsFinished(); },
                              60000));
  const QImage before = controller->previousTextureObj();

  HeldHelper held;
  ASSERT_TRUE(held.holding());

  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 2);
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 2);
  EXPECT_EQ(controller->stillSlide(), slides[2]);
  EXPECT_FALSE(controller->stillIsFinished());
  EXPECT_EQ(controller->previousTextureObj().cacheKey(), before.cacheKey()) << "the picture on screen stays";

  // An arrange window opened and closed, then another: each shows plain
  // cells at once.
  controller->ArrangeSlideOrder();
  QPointer<ArrangeOrderWndController> closed = shown.delegate.window()->findChild<ArrangeOrderWndController*>();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->imageBrowser()->count(), 3);
  EXPECT_TRUE(showsNoPicture(closed->imageBrowser()));
  closed->close();
  ASSERT_TRUE(test::waitUntil([&] { return closed.isNull(); }));
  controller->ArrangeSlideOrder();
  auto* arrange = shown.delegate.window()->findChild<ArrangeOrderWndController*>();
  ASSERT_TRUE(arrange);
  EXPECT_TRUE(showsNoPicture(arrange->imageBrowser()));
  controller->AddBlankImageFromBundle();
  auto* blank = shown.delegate.window()->findChild<blankImageWndController*>();
  ASSERT_TRUE(blank);
  EXPECT_GT(blank->imageBrowser()->count(), 0);
  EXPECT_TRUE(showsNoPicture(blank->imageBrowser()));

  // Everything above returned while the helper was still held.
  EXPECT_NE(test::helperWaitingOn(held.slow), 0);
  held.release();
  EXPECT_TRUE(test::waitUntil([&] { return showsEveryPicture(arrange->imageBrowser()); }, 60000));
  EXPECT_TRUE(test::waitUntil([&] { return showsEveryPicture(blank->imageBrowser()); }, 60000));
  EXPECT_TRUE(test::waitUntil(
      [&] { return controller->stillSlide() == slides[2] && controller->stillIsFinished(); }, 60000));
  EXPECT_EQ(controller->previousTextureObj().size(), QSize(400, 240));
  blank->close();
  arrange->close();
  ASSERT_TRUE(test::drainMainQueue());
}

// The colour of the panel's picture at a share of its width and height.
QColor panelColourAt(const SlideshowMainObject* controller, double x, double y) {
  const QImage& picture = controller->panelPicture();
  if (picture.isNull()) return {};
  return picture.pixelColor(int(x * (picture.width() - 1)), int(y * (picture.height() - 1)));
}

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// A show of photo slides of one colour each, on screen, the first slide's
// still shown.
struct PanelShow {
  std::shared_ptr<SlideshowProject> project;
  QList<SlideItemPtr> slides;
  ShownWindow shown;
  SlideshowMainObject* controller = shown.controller();
  PanZoomObject* panel = controller->outlets().panZoomObj;

  explicit PanelShow(const std::vector<QImage>& photos) : project(projectOf(photos)), slides(project->slideshowArray()) {}
  // The project is open before the window is made, as a person's would be.
  static std::shared_ptr<SlideshowProject> projectOf(const std::vector<QImage>& photos) {
    auto project = test::openFreshProject("Panel");
    const QString contents = project->strMacProjectBundleContentsPath();
    for (std::size_t i = 0; i < photos.size(); ++i) {
      auto slide = std::make_shared<SlideItem>();
      const auto file = [&](const char* name, const QImage& image) {
        const QString path = QString("%1/%2%3.png").arg(contents, name).arg(i);
        EXPECT_TRUE(image.save(path));
        return path;
      };
      slide->setFileName(file("pic", photos[i]));
      slide->setStrThumbFileName(file("th", photos[i].scaled(80, 70)));
      slide->setBackgroudImageFileName(file("bk", photos[i].scaled(160, 90)));
      project->slideshowArray().append(slide);
    }
    return project;
  }
  bool start() {
    if (!QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs())) return false;
    controller->refreshUIForOpenProject();
    return test::waitUntil([&] { return controller->stillSlide() == slides[0] && controller->stillIsFinished(); },
                           60000);
  }
  void openPanel() { test::menuAction(shown.delegate.window(), "Pan and Zoom")->trigger(); }
  // The panel draws the selected slide's picture.
  bool showsSelected() const {
    return controller->panelPictureOf() && controller->panelPictureOf() == controller->panZoomTempItem() &&
           !controller->panelPicture().isNull();
  }
};

QImage solid(QColor colour) {
  QImage image(320, 180, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// With every helper busy, opening the pan-and-zoom panel and choosing
// another slide under it return at once; the panel draws the slide chosen
// once the helper is free, never the one it left, and nothing is decoded on
// the window's thread. A picture still on its way when the panel closes is
// not drawn.
TEST(BusyHelpers, ThePanZoomPanelsPictureComesOnceTheHelpersAreFree) {
  const QColor red(220, 30, 30), green(30, 200, 30), blue(30, 30, 220);
  PanelShow show({solid(red), solid(green), solid(blue)});
  ASSERT_TRUE(show.start());
  SlideshowMainObject* controller = show.controller;
  std::atomic<int> guiReads{0};
  SlidePicture::setPictureReadObserver([&](const QString&) {
    if (QThread::currentThread() == qApp->thread()) ++guiReads;
  });
  struct Unhook {
    ~Unhook() { SlidePicture::setPictureReadObserver(nullptr); }
  } unhook;

  HeldHelper held;
  ASSERT_TRUE(held.holding());
  show.openPanel();
  ASSERT_TRUE(show.panel->panzoomPanel()->isVisible());
  EXPECT_EQ(controller->previewState().shows(), PreviewState::Shows::Panel);
  EXPECT_TRUE(controller->panelPictureWaiting());
  EXPECT_FALSE(controller->panelPictureOf());
  // Slide 2 chosen while slide 0's picture is on its way.
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 2);
  ASSERT_EQ(controller->nCurrentSlideshowItemIndex(), 2);
  EXPECT_TRUE(controller->panelPictureWaiting());
  EXPECT_NE(test::helperWaitingOn(held.slow), 0) << "all of it returned while the helper was held";

  held.release();
  ASSERT_TRUE(test::waitUntil([&] { return show.showsSelected(); }, 60000));
  EXPECT_EQ(controller->panZoomTempItem()->fileName(), show.slides[2]->fileName());
  EXPECT_TRUE(near(panelColourAt(controller, 0.5, 0.5), blue)) << panelColourAt(controller, 0.5, 0.5).name().toStdString();
  EXPECT_FALSE(controller->panelPictureWaiting());

  // Slide 1 chosen and the panel closed before its picture could come: the
  // slide's still comes after it on the same loader, and the panel's
  // picture is not drawn.
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 1);
  const SlideItemPtr working = controller->panZoomTempItem();
  EXPECT_TRUE(controller->panelPictureWaiting());
  show.panel->panzoomPanel()->hide();
  EXPECT_FALSE(controller->panelPictureWaiting());
  ASSERT_TRUE(test::waitUntil(
      [&] { return controller->stillSlide() == show.slides[1] && controller->stillIsFinished(); }, 60000));
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_NE(controller->panelPictureOf(), working);
  EXPECT_TRUE(controller->panelPicture().isNull()) << "the panel drew nothing since the plain frame";
  EXPECT_EQ(guiReads.load(), 0);
}

// A turn of the slide under the open panel: the panel draws the turned
// picture once it is written (the picture drawn before stays meanwhile).
TEST(BusyHelpers, ThePanZoomPanelDrawsTheSlideTurnedUnderIt) {
  // Red on the left, blue on the right: turned, one is above the other.
  QImage halves = solid(QColor(220, 30, 30));
  QPainter(&halves).fillRect(160, 0, 160, 180, QColor(30, 30, 220));
  PanelShow show({halves});
  ASSERT_TRUE(show.start());
  SlideshowMainObject* controller = show.controller;
  show.openPanel();
  ASSERT_TRUE(test::waitUntil([&] { return show.showsSelected(); }, 60000));
  const QImage before = controller->panelPicture();
  EXPECT_TRUE(near(panelColourAt(controller, 0.45, 0.25), panelColourAt(controller, 0.45, 0.75)));

  controller->rotateImageButtonClicked();
  ASSERT_TRUE(test::waitUntil([&] { return controller->pictureEditsEnded(); }, 60000));
  ASSERT_TRUE(test::waitUntil(
      [&] { return show.showsSelected() && controller->panelPicture().cacheKey() != before.cacheKey(); }, 60000));
  EXPECT_FALSE(near(panelColourAt(controller, 0.45, 0.25), panelColourAt(controller, 0.45, 0.75)))
      << "the turned picture: its halves one above the other";
  show.panel->panzoomPanel()->hide();
}

// The music options' Play and the DVD pane's song with every helper held:
// each returns at once and the window handles its events meanwhile; the song
// plays, and the menu song's length shows, once the helper is free. The Play
// of a panel closed meanwhile answers nothing to it (the sanitizer build
// would catch an answer reaching the panel gone).
TEST(BusyHelpers, TheMusicPanelsPlayAndTheDVDMenusSongWaitForNoHelper) {
  auto project = test::openFreshProject("Songs");
  const QString contents = project->strMacProjectBundleContentsPath();
  ASSERT_TRUE(test::writeToneWav(contents + "/tone.wav", 1.0));
  ASSERT_TRUE(test::writeToneWav(contents + "/menu.wav", 2.0));
  auto song = std::make_shared<MusicItem>();
  song->setDictFileMediaItem({{"pureFileName", "tone.wav"}, {"strTitle", "Tone"}, {"numberDuration", 1.0}});
  project->musicArray() = {song};
  SlideshowProjectManager::defaultSlideshowProjectManager()->setDvdBackgroundMusicPath(contents + "/menu.wav");
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), test::hangGuardMs()));
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  DVDMenuViewController* pane = window->imageBrowser()->dvdMenuViewController();
  ASSERT_TRUE(pane);
  ASSERT_TRUE(test::drainMainQueue());
  ASSERT_TRUE(test::waitUntil([&] { return !pane->isReadingSong(); }, 60000));

  HeldHelper held;
  ASSERT_TRUE(held.holding());
  {
    BKMusicOptionsController closed(shown.delegate.window(), AudioOutput::Device::Null);
    closed.selectRow(0);
    closed.buttonPlay()->click();
    EXPECT_TRUE(closed.isAskingToPlay());
  }
  BKMusicOptionsController options(shown.delegate.window(), AudioOutput::Device::Null);
  options.selectRow(0);
  options.buttonPlay()->click();
  EXPECT_TRUE(options.isAskingToPlay());
  EXPECT_FALSE(options.isPlaying());
  EXPECT_EQ(options.playButtonImage(), "playback_pause_icon&32.png");
  pane->loadDVDMmenu();
  EXPECT_TRUE(pane->isReadingSong());
  EXPECT_EQ(pane->musicDuration()->text(), "");

  // The window answers: an event posted now is handled with the helper
  // still held.
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_NE(test::helperWaitingOn(held.slow), 0);
  held.release();
  EXPECT_TRUE(test::waitUntil([&] { return options.isPlaying(); }, 60000));
  EXPECT_TRUE(test::waitUntil([&] { return !pane->isReadingSong(); }, 60000));
  EXPECT_EQ(pane->musicDuration()->text(), "00:02");
  EXPECT_EQ(SlideshowProjectManager::defaultSlideshowProjectManager()->dvdMenuBackgroundMusicArray().size(), 1);
  options.stop();
  ASSERT_TRUE(test::drainMainQueue());
}

// Opening a project whose DVD menu has a song of its own, with every helper
// held: the song is measured on the open's worker (as the show's songs
// are), so the window answers meanwhile; the open ends, the song's length
// known, once the helper is free. Nothing is copied into the bundle.
TEST(BusyHelpers, OpeningAProjectWithAMenuSongAsksNoHelperOnTheWindowsThread) {
  test::openFreshProject("Before");
  QString error;
  const auto other = SlideshowProject::createNewBundleProject("Menu Song", &error);
  ASSERT_TRUE(other) << error.toStdString();
  const QString bundle = other->strMacProjectBundleFullPath();
  const QString contents = other->strMacProjectBundleContentsPath();
  ASSERT_TRUE(test::writeToneWav(contents + "/menu-12.50.wav", 2.0));
  SlideshowProjectManager settings;
  settings.setDvdBackgroundMusicPath(contents + "/menu-12.50.wav");
  ASSERT_TRUE(settings.saveToFile(bundle + "/" + SlideshowProjectManager::shortFileName(), &error))
      << error.toStdString();
  const QStringList before = QDir(contents).entryList(QDir::Files);
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), test::hangGuardMs()));
  shown.delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(test::drainMainQueue());

  HeldHelper held;
  ASSERT_TRUE(held.holding());
  QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
  shown.delegate.openProject(bundle);
  // The window answers while the open's worker waits for the helper.
  ASSERT_TRUE(test::drainMainQueue());
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_EQ(opened.count(), 0);
  EXPECT_NE(test::helperWaitingOn(held.slow), 0);
  held.release();
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
  EXPECT_TRUE(opened.first().at(1).toBool());
  const auto menu = SlideshowProjectManager::defaultSlideshowProjectManager();
  ASSERT_EQ(menu->dvdMenuBackgroundMusicArray().size(), 1);
  const MusicItemPtr song = menu->dvdMenuBackgroundMusicArray().first();
  EXPECT_EQ(song->strFilePath(), contents + "/menu-12.50.wav");
  EXPECT_EQ(song->strTitle(), "menu");
  EXPECT_NEAR(song->dictFileMediaItem().value("numberDuration").toDouble(), 2.0, 0.1);
  EXPECT_EQ(QDir(contents).entryList(QDir::Files), before);
}

// File > New with every helper held: the default song's length was
// measured at start-up off the window's thread, so the new project's song
// has it and New asks no helper.
TEST(BusyHelpers, NewAsksNoHelperForTheDefaultSongsLength) {
  test::openFreshProject("Before New");
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), test::hangGuardMs()));
  bool measured = false;
  MusicItem::whenDefaultSongMeasured([&] { measured = true; });
  ASSERT_TRUE(test::waitUntil([&] { return measured; }, 60000));
  const std::optional<double> length = MusicItem::defaultSongDuration();
  ASSERT_TRUE(length && *length > 0);

  HeldHelper held;
  ASSERT_TRUE(held.holding());
  auto saved = AppDelegate::projectPropertiesPrompt();
  AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
    return std::optional<AppDelegate::NewProjectChoice>({"Made While Busy", false});
  };
  const auto putBack = qScopeGuard([&] { AppDelegate::projectPropertiesPrompt() = saved; });
  QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
  shown.delegate.newProjectFile();
  ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 60000));
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_NE(test::helperWaitingOn(held.slow), 0);
  const auto made = SlideshowProject::currentProject();
  ASSERT_TRUE(made->strMacProjectBundleFullPath().contains("Made While Busy"));
  ASSERT_EQ(made->musicArray().size(), 1);
  EXPECT_DOUBLE_EQ(made->musicArray().first()->dictFileMediaItem().value("numberDuration").toDouble(), *length);
  held.release();
}

// A quit while the still preview's decode holds the only helper on a photo
// that stalls it (as a slow photo would): the decode is ended, not waited
// for, so the quit returns with the gate never opened; a turn asked
// meanwhile, waiting for that helper, is still written before it returns.
TEST(BusyHelpers, AQuitEndsTheWindowsDecodesAndStillWritesTheTurnAsked) {
  auto project = test::openFreshProject("Quit");
  const QString contents = project->strMacProjectBundleContentsPath();
  const QString slow = contents + "/slow.jpg";
  for (int i = 0; i < 2; ++i) {
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(test::writePhoto(i == 1 ? slow : QString("%1/pic%2.jpg").arg(contents).arg(i), {320, 240}));
    slide->setStrThumbFileName(test::writePhoto(QString("%1/th%2.jpg").arg(contents).arg(i), {80, 60}));
    slide->setBackgroudImageFileName(test::writePhoto(QString("%1/bk%2.jpg").arg(contents).arg(i), {160, 120}));
    project->slideshowArray().append(slide);
  }
  const QList<SlideItemPtr> slides = project->slideshowArray();
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
  SlideshowMainObject* controller = shown.controller();
  controller->refreshUIForOpenProject();
  ASSERT_TRUE(test::waitUntil([&] { return controller->stillSlide() == slides[0] && controller->stillIsFinished(); },
                              60000));

  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 1;
  config.bounds.seconds = 3600;  // no watchdog ends the stalled decode
  config.executable = test::faultingDecodeHelper();
  config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=stall:slow";
  IsolatedDecoding isolated(config);
  test::makeGate(slow);
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 1);
  // Returns once the still's decode has opened the gate: it holds the helper.
  const int gate = ::open(QFile::encodeName(slow + ".gate").constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(gate, 0);
  // The first slide again, turned: its still and its turn wait for the helper.
  NotificationCenter::defaultCenter().post(views::kNotifyTimelineCellClicked, 0);
  ASSERT_EQ(controller->nCurrentSlideshowItemIndex(), 0);
  controller->rotateImageButtonClicked();
  EXPECT_FALSE(controller->pictureEditsEnded());

  // A hang guard only: a quit waiting for the decode would get its gate
  // opened after two minutes, and fail.
  std::mutex mutex;
  std::condition_variable quitEnded;
  bool quit = false, opened = false;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    if (quitEnded.wait_for(lock, test::hangGuard(std::chrono::minutes(2)), [&] { return quit; })) return;
    opened = true;
    ::close(gate);
  });
  shown.delegate.applicationWillTerminate();
  {
    std::lock_guard lock(mutex);
    quit = true;
  }
  quitEnded.notify_all();
  guard.join();
  if (!opened) ::close(gate);
  EXPECT_FALSE(opened) << "the quit waited for the stalled decode";
  EXPECT_EQ(QImageReader(slides[0]->fileName()).size(), QSize(240, 320)) << "the turn is written";
  EXPECT_EQ(test::helperWaitingOn(slow), 0);
}

}  // namespace
}  // namespace tessaly
