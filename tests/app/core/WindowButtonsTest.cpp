// The main window's buttons reach the controller's commands: the separate
// play and stop buttons take turns, and the toolbar buttons open their
// pop-overs pointing at themselves; the song strip's play button on the
// timeline takes the click the window hands on; its close box and the quit
// key close it even under a modal window. The window is shown, so the
// preview makes its GL context.

#include "ColourContrast.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppConstants.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowPopovers.h"
#include "app/SlideshowMainObject.h"
#include "controls/AWAttachedWindow.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/media/AudioOutput.h"
#include "render/SlideshowDirector.h"
#include "views/dialogs/DialogPrompts.h"
#include "views/timeline/MusicTimelineView.h"
#include "views/timeline/MusicTimelineViewController.h"
#include "views/timeline/TimelineScrollView.h"
#include "views/timeline/WaveFormViewOSX.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

TEST(WindowButtons, PlayAndStopTakeTurns) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Buttons");
  const QString folder = test::freshDir("buttons");
  ShownWindow shown;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.delegate.window(), tessaly::test::hangGuardMs()));
  shown.delegate.applicationDidFinishLaunching();
  SlideshowMainObject* controller = shown.controller();
  ASSERT_TRUE(test::waitUntil([&] { return controller->directorObject() != nullptr; }, test::kHangGuardMs));
  std::shared_ptr<SlideshowDirector> director = controller->directorObject();
  QList<QUrl> urls;
  for (int i = 0; i < 3; ++i)
    urls << QUrl::fromLocalFile(test::writePhoto(QString("%1/%2.jpg").arg(folder).arg(i), {320, 180}));
  controller->importPhotos(urls, true);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 30000));

  const SlideshowMainObject::Outlets& o = controller->outlets();
  ASSERT_TRUE(o.playButton && o.stopButton && o.m_btnPlayStop);
  // Still: only Play applies.
  EXPECT_TRUE(o.playButton->isEnabled());
  EXPECT_FALSE(o.stopButton->isEnabled());

  QTest::mouseClick(o.playButton, Qt::LeftButton);
  EXPECT_TRUE(controller->m_bPlaying());
  EXPECT_EQ(director->directorStatus(), 1);
  EXPECT_FALSE(o.playButton->isEnabled());
  EXPECT_TRUE(o.stopButton->isEnabled());
  EXPECT_EQ(o.m_btnPlayStop->text(), "Stop");

  // The show ends by itself; Stop still gives Play back, and the music
  // strip drops its played fraction.
  director->setDirectorStatus(0);
  MusicTimelineView* strip = controller->musicTimelineViewController()->view();
  strip->setNumberAlphaFactor(0.5);
  QTest::mouseClick(o.stopButton, Qt::LeftButton);
  EXPECT_FALSE(controller->m_bPlaying());
  EXPECT_TRUE(o.playButton->isEnabled());
  EXPECT_FALSE(o.stopButton->isEnabled());
  EXPECT_EQ(o.m_btnPlayStop->text(), "Play");
  EXPECT_FALSE(strip->numberAlphaFactor().has_value());

  QTest::mouseClick(o.playButton, Qt::LeftButton);
  ASSERT_TRUE(controller->m_bPlaying());
  QTest::mouseClick(o.stopButton, Qt::LeftButton);
  EXPECT_FALSE(controller->m_bPlaying());
  EXPECT_EQ(director->directorStatus(), 0);
}

// The show's own Play with nowhere for its sound to go: a line beside the
// transport says why, in the window's text colour, with no alert over the
// preview, and the pictures go on. Each Play tries the sound again: the
// line goes as Play is pressed and comes back for that Play. It speaks of
// the Play under way only: whatever ends the Play (Stop, the show's end,
// another project opened, New) hides it, and a report still on its way
// then does not bring it back.
TEST(WindowButtons, TheShowsPlayWithoutASoundDeviceSaysSoBesideTheTransportAndPlaysOn) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Silent");
  const QString folder = test::freshDir("silent");
  // The songs go to the sound device (the tests' shows otherwise use the
  // null output, which never reports), of which there is none.
  SlideshowMainObject::setAudioDevice(AudioOutput::Device::Automatic);
  AudioOutput::setNoDeviceForTesting(true);
  QStringList alerts;
  DialogPrompts::setAlertHandler([&](const QString& title, const QString& text, const QStringList&) {
    alerts << title + "|" + text;
    return 0;
  });
  struct Restore {
    ~Restore() {
      DialogPrompts::setAlertHandler({});
      AudioOutput::setNoDeviceForTesting(false);
      SlideshowMainObject::setAudioDevice(AudioOutput::Device::Null);
    }
  } restore;
  ShownWindow shown;
  QMainWindow* window = shown.delegate.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tessaly::test::hangGuardMs()));
  shown.delegate.applicationDidFinishLaunching();
  SlideshowMainObject* controller = shown.controller();
  ASSERT_TRUE(test::waitUntil([&] { return controller->directorObject() != nullptr; }, test::kHangGuardMs));
  std::shared_ptr<SlideshowDirector> director = controller->directorObject();
  QList<QUrl> urls;
  for (int i = 0; i < 3; ++i)
    urls << QUrl::fromLocalFile(test::writePhoto(QString("%1/%2.jpg").arg(folder).arg(i), {320, 180}));
  controller->importPhotos(urls, true);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, test::kHangGuardMs));

  const SlideshowMainObject::Outlets& o = controller->outlets();
  QLabel* line = o.soundNotice;
  ASSERT_TRUE(line && o.m_btnPlayStop);
  EXPECT_TRUE(o.timelineToolbar->isAncestorOf(line));
  EXPECT_TRUE(line->isHidden());
  const QPalette colours = line->palette();
  QSignalSpy opened(&shown.delegate, &AppDelegate::projectOpened);
  const QString bundle = SlideshowProject::currentProject()->strMacProjectBundleFullPath();
  const auto savedNewPrompt = AppDelegate::projectPropertiesPrompt();
  struct Road {
    const char* name;
    std::function<void()> endPlay;
  } const roads[] = {
      {"the Play button again", [&] { QTest::mouseClick(o.m_btnPlayStop, Qt::LeftButton); }},
      {"the Stop menu item", [&] { test::menuAction(window, "Stop")->trigger(); }},
      {"the show's end",
       [&] {
         SlideshowProject::currentProject()->setBPlayLoop(false);
         director->setNCurrentFrame(director->nTotalFrames() - 5);
         ASSERT_TRUE(test::waitUntil([&] { return !controller->m_bPlaying(); }, test::kHangGuardMs));
         SlideshowProject::currentProject()->setBPlayLoop(true);
       }},
      {"the project opened again",
       [&] {
         const qsizetype before = opened.count();
         shown.delegate.openProject(bundle);
         ASSERT_TRUE(test::waitUntil([&] { return opened.count() > before; }, test::kHangGuardMs));
       }},
      // Last: the new project has no slides to play.
      {"a new project",
       [&] {
         const qsizetype before = opened.count();
         AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
           return std::optional<AppDelegate::NewProjectChoice>({"Made", false});
         };
         shown.delegate.newProjectFile();
         AppDelegate::projectPropertiesPrompt() = savedNewPrompt;
         ASSERT_TRUE(test::waitUntil([&] { return opened.count() > before; }, test::kHangGuardMs));
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    QTest::mouseClick(o.m_btnPlayStop, Qt::LeftButton);
    ASSERT_TRUE(controller->m_bPlaying());
    EXPECT_TRUE(line->isHidden());
    ASSERT_TRUE(test::waitUntil([&] { return !line->isHidden(); }, test::kHangGuardMs));
    EXPECT_TRUE(line->text().startsWith("No sound output could be opened: No sound output device"))
        << line->text().toStdString();
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
    EXPECT_TRUE(prompts.alerts.isEmpty());
    const quint64 told = director->nCurrentFrame();
    ASSERT_TRUE(test::waitUntil([&] { return director->nCurrentFrame() >= told + 3; }, test::kHangGuardMs))
        << "the pictures go on";
    EXPECT_TRUE(controller->m_bPlaying());

    ASSERT_NO_FATAL_FAILURE(road.endPlay());
    ASSERT_FALSE(controller->m_bPlaying());
    EXPECT_TRUE(line->isHidden());
    // A clip's reading that stopped during the ended Play, told late.
    NotificationCenter::defaultCenter().post(model::kNotifyClipPreviewStopped,
                                             QStringLiteral("The clip \"late.mp4\" could not be read."));
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(line->isHidden()) << line->text().toStdString();
  }
  EXPECT_GE(test::contrast(colours.color(line->foregroundRole()), window->palette().color(QPalette::Window)), 4.5);
}

TEST(WindowButtons, ToolbarButtonsOpenTheirPopoversAndTheStripStaysOutOfTheWindow) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Popovers");
  ShownWindow shown;
  QMainWindow* window = shown.delegate.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tessaly::test::hangGuardMs()));
  SlideshowMainObject* controller = shown.controller();
  const SlideshowMainObject::Outlets& o = controller->outlets();
  ASSERT_TRUE(o.themeButton && o.syncButton && o.timelineToolbar);
  EXPECT_TRUE(o.timelineToolbar->isAncestorOf(o.syncButton));

  // The music strip is kept by the controller from set-up on, in no window.
  MusicTimelineViewController* strip = controller->musicTimelineViewController();
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->timelineContentView(), nullptr);
  EXPECT_FALSE(window->isAncestorOf(strip->view()));
  EXPECT_FALSE(strip->view()->isVisible());

  // Each button opens its pop-over pointing at the button itself, inside the
  // window: the theme list extends rightwards from its button, or leftwards
  // where the window's edge is too near.
  const struct {
    const char* name;
    QPushButton* button;
    MainWindowPopovers::Kind kind;
    std::vector<int> sides;
  } rows[] = {
      {"sync", o.syncButton, MainWindowPopovers::PhotoMusicSync, {0}},
      {"theme", o.themeButton, MainWindowPopovers::Theme, {9, 8}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QTest::mouseClick(row.button, Qt::LeftButton);
    AWAttachedWindow* popover = controller->popovers().window(row.kind);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_NE(std::find(row.sides.begin(), row.sides.end(), popover->side()), row.sides.end()) << popover->side();
    EXPECT_TRUE(window->frameGeometry().contains(popover->geometry()));
    const QRect onWindow(row.button->mapTo(window, QPoint(0, 0)), row.button->size());
    EXPECT_TRUE(onWindow.contains(popover->point())) << popover->point().x() << "," << popover->point().y();
    controller->popovers().closeAndForget(row.kind);
  }

  // The synchronisation button opens, and a second click closes.
  QTest::mouseClick(o.syncButton, Qt::LeftButton);
  ASSERT_TRUE(controller->popovers().isOpen(MainWindowPopovers::PhotoMusicSync));
  QTest::mouseClick(o.syncButton, Qt::LeftButton);
  EXPECT_FALSE(controller->popovers().isOpen(MainWindowPopovers::PhotoMusicSync));
}

// Clicks on the timeline as the window hands them on (to the widget under
// the pointer, as a person's click goes): a new project's song strip takes
// the one on its play button, which here, with no sound device, says so; a
// click on a slide's cell beside it still reaches the timeline, which
// selects that slide; the strip laid out under the cells takes its clicks too.
TEST(WindowButtons, TheSongStripOnTheTimelineTakesItsClicksAndTheCellsTheirs) {
  PromptRecorder prompts;
  test::openFreshProject("Strip");
  const QString folder = test::freshDir("strip-click");
  AudioOutput::setNoDeviceForTesting(true);
  QStringList alerts;
  DialogPrompts::setAlertHandler([&](const QString& title, const QString& text, const QStringList&) {
    alerts << title + "|" + text;
    return 0;
  });
  const auto savedNewPrompt = AppDelegate::projectPropertiesPrompt();
  AppDelegate::projectPropertiesPrompt() = [](QWidget*) {
    return std::optional<AppDelegate::NewProjectChoice>({QStringLiteral("Strip New"), false});
  };
  struct Restore {
    std::function<std::optional<AppDelegate::NewProjectChoice>(QWidget*)> newPrompt;
    ~Restore() {
      AppDelegate::projectPropertiesPrompt() = newPrompt;
      DialogPrompts::setAlertHandler({});
      AudioOutput::setNoDeviceForTesting(false);
    }
  } restore{savedNewPrompt};
  ShownWindow shown;
  QMainWindow* window = shown.delegate.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tessaly::test::hangGuardMs()));
  shown.delegate.applicationDidFinishLaunching();
  SlideshowMainObject* controller = shown.controller();

  // File > New: the new project's default song gets its strip on the timeline.
  QAction* newProject = test::menuAction(window, "New Project");
  ASSERT_TRUE(newProject);
  newProject->trigger();
  ASSERT_EQ(controller->musicSubviewArray().size(), 1);
  auto* strip = qobject_cast<WaveFormViewOSX*>(controller->musicSubviewArray().first());
  ASSERT_TRUE(strip);
  ASSERT_TRUE(test::waitUntil([&] { return strip->hasPlayer(); }, test::kHangGuardMs));
  ASSERT_TRUE(strip->infoString().startsWith("Paused")) << strip->infoString().toStdString();
  const auto clickInWindow = [window](QWidget* widget, QPoint at) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
  };
  const auto pressPlay = [&](int alertsThen) {
    // The strip's play button is where the window finds it once the
    // timeline's layout after a change has settled.
    const QPoint play = strip->playRect().center().toPoint();
    ASSERT_TRUE(test::waitUntil([&] { return window->childAt(strip->mapTo(window, play)) == strip; },
                                test::kHangGuardMs));
    clickInWindow(strip, play);
    // Play is taken at once; the missing device is told from the output's
    // thread, and that report may already have run in the events the click
    // delivered: then the strip is paused again and the alert is there.
    ASSERT_TRUE(strip->infoString().startsWith("Playing") || alerts.size() == alertsThen)
        << strip->infoString().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return alerts.size() == alertsThen; }, test::kHangGuardMs));
    EXPECT_TRUE(alerts.last().startsWith("No sound output could be opened|")) << alerts.last().toStdString();
    EXPECT_TRUE(strip->infoString().startsWith("Paused")) << strip->infoString().toStdString();
  };
  ASSERT_NO_FATAL_FAILURE(pressPlay(1));

  QList<QUrl> urls;
  for (int i = 0; i < 2; ++i)
    urls << QUrl::fromLocalFile(test::writePhoto(QString("%1/%2.jpg").arg(folder).arg(i), {320, 180}));
  controller->importPhotos(urls, true);
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, test::kHangGuardMs));
  ASSERT_TRUE(test::drainMainQueue());
  ASSERT_EQ(controller->musicSubviewArray().first(), strip);
  controller->setNCurrentSlideshowItemIndex(0);
  auto* timeline = qobject_cast<TimelineScrollView*>(controller->outlets().scrollView1);
  ASSERT_TRUE(timeline);
  clickInWindow(timeline->viewport(), test::slideCellCentre(timeline, 1).toPoint());
  EXPECT_EQ(controller->nCurrentSlideshowItemIndex(), 1);
  ASSERT_EQ(strip->height(), app::kSongBarHeight);
  ASSERT_NO_FATAL_FAILURE(pressPlay(2));
}

// The window manager's close request for the main window, as its close box
// sends it (X11's WM_DELETE_WINDOW).
void sendCloseRequest(QWindow* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_TRUE(x11 && x11->connection());
  xcb_connection_t* connection = x11->connection();
  const auto atom = [connection](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window->winId());
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

// While a modal window is up (as a run's progress window is), the main
// window's close box and the quit key still close it, which ends the
// application.
TEST(WindowButtons, TheCloseBoxAndTheQuitKeyReachTheWindowUnderAModalOne) {
  PromptRecorder prompts;
  auto project = test::openFreshProject("Closing");
  for (const bool closeBox : {true, false}) {
    SCOPED_TRACE(closeBox ? "close box" : "quit key");
    ShownWindow shown;
    QMainWindow* window = shown.delegate.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tessaly::test::hangGuardMs()));
    QDialog modal(window);
    // The modal run ends once the main window has closed (or, should it not
    // close, after a bound that only guards against a hang).
    QObject::connect(window->windowHandle(), &QWindow::visibleChanged, &modal, [&modal](bool visible) {
      if (!visible) modal.done(0);
    });
    QTimer::singleShot(60000, &modal, [&modal] { modal.done(1); });
    QTimer::singleShot(0, &modal, [&, closeBox] {
      ASSERT_EQ(QGuiApplication::modalWindow(), modal.windowHandle());
      if (closeBox) sendCloseRequest(window->windowHandle());
      else QTest::keyClick(&modal, Qt::Key_Q, Qt::ControlModifier);
    });
    EXPECT_EQ(modal.exec(), 0);
    EXPECT_FALSE(window->isVisible());
  }
}

}  // namespace
}  // namespace tessaly
