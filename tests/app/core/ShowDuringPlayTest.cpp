// The show that plays belongs to its drawing: what a person does in the
// shown window while it plays reaches the project, and the commands that
// show a picture of their own stop it first. A show that does not repeat
// stops by itself on its last slide; a resize shows the show; the
// pan-and-zoom panel's picture lasts as long as the panel.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/SlideshowMainObject.h"
#include "model/SlideshowThemeManager.h"
#include "platform/NotificationCenter.h"
#include "render/RenderConstants.h"
#include "render/NSGLView.h"
#include "render/SlideshowDirector.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/blankImageWndController.h"
#include "views/panels/PanZoomObject.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessaly {
namespace {

using test::PromptRecorder;
using test::ShownWindow;

// The shown window with `count` photos, slide 0 selected and its still shown.
struct ShowFixture {
  PromptRecorder prompts;
  std::shared_ptr<SlideshowProject> project;
  QString folder;
  std::unique_ptr<ShownWindow> shown;
  SlideshowMainObject* controller = nullptr;
  std::shared_ptr<SlideshowDirector> director;

  explicit ShowFixture(const QString& name, int count = 4) {
    project = test::openFreshProject(name);
    folder = test::freshDir(name);
    shown = std::make_unique<ShownWindow>();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->delegate.window(), tessaly::test::hangGuardMs()));
    shown->delegate.applicationDidFinishLaunching();
    controller = shown->controller();
    EXPECT_TRUE(test::waitUntil([&] { return controller->directorObject() != nullptr; }, test::kHangGuardMs));
    director = controller->directorObject();
    // Every frame drawn comes exactly on time: the preview never skips
    // frames to catch up with the wall clock, so the show moves one frame
    // per display tick (which the window's thread runs) and a crowded
    // machine cannot carry it past a slide between a test's look and its
    // click.
    director->setClock([ticks = std::make_shared<std::atomic<quint64>>(0)] {
      const quint64 rate = SlideshowProject::ulFrameRate();
      return static_cast<double>(++*ticks) / static_cast<double>(rate > 0 ? rate : 30);
    });
    importPhotos(count, "photo");
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isImporting(); }, 30000));
    EXPECT_TRUE(test::drainMainQueue());
    select(0);
  }
  ~ShowFixture() {
    director.reset();
    shown.reset();
  }
  const SlideshowMainObject::Outlets& o() const { return controller->outlets(); }
  SlideItemPtr slide(int i) const { return project->slideshowArray().at(i); }
  // Appended, or inserted from slide `at` on.
  void importPhotos(int count, const QString& stem, std::optional<quint64> at = {}) {
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
      urls << QUrl::fromLocalFile(test::writePhoto(QString("%1/%2-%3.jpg").arg(folder, stem).arg(i), {320, 180},
                                                   QColor::fromHsv(i * 40 % 360, 200, 200)));
    if (at)
      controller->importPhotos(urls, false, *at);
    else
      controller->importPhotos(urls, true);
  }
  void select(int i) {
    auto* timeline = dynamic_cast<TimelineScrollView*>(o().scrollView1);
    ASSERT_TRUE(timeline);
    QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, test::slideCellCentre(timeline, i).toPoint());
    ASSERT_EQ(controller->nCurrentSlideshowItemIndex(), i);
  }
  // Play with the toolbar's button, until frames are drawn.
  void play() {
    ASSERT_FALSE(controller->m_bPlaying());
    QTest::mouseClick(o().m_btnPlayStop, Qt::LeftButton);
    ASSERT_TRUE(controller->m_bPlaying());
    const quint64 started = director->nCurrentFrame();
    ASSERT_TRUE(test::waitUntil([&] { return director->nCurrentFrame() >= started + 3; }, 30000));
  }
  // The first frame of slide `i` of the show (default durations).
  quint64 frameOfSlide(int i) const {
    return project->nFrameSlideshowFadeIn() +
           static_cast<quint64>(i) * static_cast<quint64>(project->nPhotoDurationFrameCount() +
                                                          project->nTransitionDurationFrameCount());
  }
  bool showsFinishedStill(int i) const { return controller->stillSlide() == slide(i) && controller->stillIsFinished(); }
};

QPushButton* toolboxButton(const QString& text) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() != QLatin1String(views::kNibToolboxWindow)) continue;
    for (QPushButton* button : top->findChildren<QPushButton*>())
      if (button->text() == text) return button;
  }
  return nullptr;
}

// Play, then a command that shows a picture of its own: the show stops
// first, on the slide it was playing, which the command then works on; the
// preview's owner and the buttons say stopped, and Stop changes nothing.
TEST(ShowDuringPlay, EveryCommandWithAPictureOfItsOwnStopsTheShowFirst) {
  ShowFixture f("Commands");
  NotificationCenter::defaultCenter().post(views::kNotifyShowToolbarIconClick);
  PanZoomObject* panel = f.o().panZoomObj;
  ASSERT_TRUE(panel);
  const struct {
    const char* name;
    std::function<void()> command;
    PreviewState::Shows shows;
  } commands[] = {
      {"Edit > Pan and Zoom", [&] { test::menuAction(f.shown->delegate.window(), "Pan and Zoom")->trigger(); },
       PreviewState::Shows::Panel},
      {"Edit > Add Text", [&] { test::menuAction(f.shown->delegate.window(), "Add Text")->trigger(); },
       PreviewState::Shows::Slide},
      {"toolbox Pan and Zoom", [&] { QTest::mouseClick(toolboxButton("Pan and Zoom"), Qt::LeftButton); },
       PreviewState::Shows::Panel},
      {"toolbox Text", [&] { QTest::mouseClick(toolboxButton("Text"), Qt::LeftButton); }, PreviewState::Shows::Slide},
  };
  ASSERT_TRUE(toolboxButton("Pan and Zoom") && toolboxButton("Text"));
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    panel->panzoomPanel()->close();
    f.select(0);
    f.play();
    f.director->setNCurrentFrame(f.frameOfSlide(2) + 10);
    c.command();
    EXPECT_FALSE(f.controller->m_bPlaying());
    EXPECT_EQ(f.director->directorStatus(), 0);
    EXPECT_EQ(f.o().m_btnPlayStop->text(), "Play");
    EXPECT_EQ(f.controller->nCurrentSlideshowItemIndex(), 2) << "the slide the show stopped on";
    EXPECT_EQ(f.controller->previewState().shows(), c.shows);
    ASSERT_TRUE(f.controller->panZoomTempItem());
    EXPECT_EQ(f.controller->panZoomTempItem()->fileName(), f.slide(2)->fileName()) << "the panels edit slide 2";
    QTest::mouseClick(f.o().stopButton, Qt::LeftButton);
    EXPECT_EQ(f.controller->nCurrentSlideshowItemIndex(), 2);
    EXPECT_EQ(f.controller->previewState().shows(), c.shows);
  }
  panel->panzoomPanel()->close();
  EXPECT_TRUE(test::waitUntil([&] { return f.showsFinishedStill(2); }));
  EXPECT_TRUE(f.prompts.alerts.isEmpty()) << f.prompts.alerts.join("\n").toStdString();
}

// Repeat off: the show plays to its end and stops by itself: the button
// offers Play again, the owner says stopped, and its last slide is selected
// and shown.
TEST(ShowDuringPlay, AShowThatDoesNotRepeatEndsOnItsLastSlide) {
  ShowFixture f("Ends");
  f.project->setBPlayLoop(false);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    f.select(round);
    f.play();
    f.director->setNCurrentFrame(f.director->nTotalFrames() - 5);
    ASSERT_TRUE(test::waitUntil([&] { return !f.controller->m_bPlaying(); }, 30000)) << "the show stopped by itself";
    EXPECT_EQ(f.o().m_btnPlayStop->text(), "Play");
    EXPECT_TRUE(f.o().playButton->isEnabled());
    EXPECT_FALSE(f.o().stopButton->isEnabled());
    EXPECT_EQ(f.controller->previewState().shows(), PreviewState::Shows::Slide);
    EXPECT_EQ(f.controller->nCurrentSlideshowItemIndex(), 3);
    EXPECT_TRUE(test::waitUntil([&] { return f.showsFinishedStill(3); }));
  }
  // One press plays again.
  f.select(0);
  f.play();
  QTest::mouseClick(f.o().m_btnPlayStop, Qt::LeftButton);
  EXPECT_FALSE(f.controller->m_bPlaying());
  f.project->setBPlayLoop(true);
}

// The end of a show that does not repeat is posted from the drawing thread
// and may reach the GUI thread after a Stop and another Play: it names its
// play, and the show that plays then goes on.
TEST(ShowDuringPlay, AnEarlierPlaysEndDoesNotStopTheShowThatPlays) {
  ShowFixture f("StaleEnd");
  f.project->setBPlayLoop(false);
  NotificationCenter& center = NotificationCenter::defaultCenter();
  QVariantMap ended;
  ObserverGuard guard(center, center.addObserver(render::kNotifyShowEnded,
                                                 [&](const Notification& note) { ended = note.userInfo; }));
  f.play();
  f.director->setNCurrentFrame(f.director->nTotalFrames() - 5);
  ASSERT_TRUE(test::waitUntil([&] { return !f.controller->m_bPlaying(); }, 30000));
  ASSERT_FALSE(ended.isEmpty());

  f.select(1);
  f.play();
  center.post(render::kNotifyShowEnded, {}, ended);  // the earlier play's, late
  EXPECT_TRUE(f.controller->m_bPlaying());
  EXPECT_EQ(f.o().m_btnPlayStop->text(), "Stop");
  const quint64 now = f.director->nCurrentFrame();
  ASSERT_TRUE(test::waitUntil([&] { return f.director->nCurrentFrame() > now + 2; }, 30000)) << "the show goes on";
  f.director->setNCurrentFrame(f.frameOfSlide(2) + 10);
  ASSERT_TRUE(test::waitUntil([&] { return f.director->nCurrentFrame() > f.frameOfSlide(2) + 11; }, 30000));
  QTest::mouseClick(f.o().m_btnPlayStop, Qt::LeftButton);
  EXPECT_EQ(f.controller->nCurrentSlideshowItemIndex(), 2) << "the slide this play stopped on";
  f.project->setBPlayLoop(true);
}

// Photos imported before the slide on screen while the show plays move it
// along the project's list, not the show's: Stop selects and shows the
// slide that was on screen, at its new place.
TEST(ShowDuringPlay, StopAfterAnImportBeforeThePlayingSlideSelectsTheSlideOnScreen) {
  ShowFixture f("ImportBefore");
  f.play();
  const SlideItemPtr onScreen = f.slide(2);
  f.importPhotos(3, "front", 0);
  ASSERT_TRUE(test::waitUntil([&] { return !f.controller->isImporting(); }, 60000));
  ASSERT_TRUE(test::drainMainQueue());
  ASSERT_EQ(f.project->slideshowArray().size(), 7);
  ASSERT_EQ(f.slide(5), onScreen);
  ASSERT_TRUE(f.controller->m_bPlaying());

  const quint64 frame = f.frameOfSlide(2) + 10;  // of the show that plays
  f.director->setNCurrentFrame(frame);
  ASSERT_TRUE(test::waitUntil([&] { return f.director->nCurrentFrame() > frame + 1; }, 30000));
  QTest::mouseClick(f.o().m_btnPlayStop, Qt::LeftButton);
  EXPECT_FALSE(f.controller->m_bPlaying());
  EXPECT_EQ(f.controller->nCurrentSlideshowItemIndex(), 5);
  EXPECT_TRUE(test::waitUntil([&] { return f.showsFinishedStill(5); }));
  EXPECT_TRUE(f.prompts.alerts.isEmpty()) << f.prompts.alerts.join("\n").toStdString();
}

// A resize while the show plays draws the show at the new size: no still
// is swapped in between (before, the still chosen before Play came back).
TEST(ShowDuringPlay, AResizeDuringAShowShowsTheShow) {
  ShowFixture f("Resize");
  NSGLView* view = f.o().opengGLView;
  ASSERT_TRUE(view);
  // Recorded on the drawing thread, which may swap until the window goes.
  struct Swaps {
    std::mutex mutex;
    std::vector<NSGLView::Shows> shows;
  };
  auto swaps = std::make_shared<Swaps>();
  QObject::connect(
      view, &NSGLView::frameSwapped, view,
      [swaps, view] {
        std::lock_guard lock(swaps->mutex);
        swaps->shows.push_back(view->shows());
      },
      Qt::DirectConnection);
  auto swapped = [swaps] {
    std::lock_guard lock(swaps->mutex);
    return swaps->shows;
  };
  f.play();
  QMainWindow* window = f.shown->delegate.window();
  const QSize normal = window->size();
  const QSize sizes[] = {normal + QSize(300, 200), normal};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(size.width());
    const QSize viewBefore = view->size();
    const size_t mark = swapped().size();
    window->resize(size);
    ASSERT_TRUE(test::waitUntil([&] { return view->size() != viewBefore; }, test::kHangGuardMs));
    // Frames go on at the new size.
    ASSERT_TRUE(test::waitUntil(
        [&] {
          const auto all = swapped();
          return std::count(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end(), NSGLView::Shows::PlayedFrame) >= 5;
        },
        30000));
    const auto all = swapped();
    EXPECT_EQ(std::count(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end(), NSGLView::Shows::Still), 0)
        << "a still was swapped while the show played";
    EXPECT_TRUE(f.controller->m_bPlaying());
  }
  QTest::mouseClick(f.o().m_btnPlayStop, Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return f.showsFinishedStill(f.controller->nCurrentSlideshowItemIndex()); }));
}

// While the pan-and-zoom panel is open the preview shows what it edits,
// for every slide chosen; its close box brings back the selected slide's
// finished still (caption included).
TEST(PanZoomPanelPreview, ThePanelsPictureWhileOpenTheStillWithCaptionOnceClosed) {
  ShowFixture f("PanelPreview");
  f.slide(2)->setStrPhotoDescription("A caption");
  PanZoomObject* panel = f.o().panZoomObj;
  ASSERT_TRUE(panel);
  f.select(1);
  test::menuAction(f.shown->delegate.window(), "Pan and Zoom")->trigger();
  ASSERT_TRUE(panel->panzoomPanel()->isVisible());
  EXPECT_EQ(f.controller->previewState().shows(), PreviewState::Shows::Panel);
  panel->scaleSlider()->setValue(80);
  EXPECT_EQ(f.controller->previewState().shows(), PreviewState::Shows::Panel);

  // Another slide chosen with the panel open: the panel's picture of it.
  f.select(2);
  EXPECT_EQ(f.controller->previewState().shows(), PreviewState::Shows::Panel);
  EXPECT_EQ(f.controller->stillSlide(), nullptr) << "no plain still while the panel is open";
  ASSERT_TRUE(f.controller->panZoomTempItem());
  EXPECT_EQ(f.controller->panZoomTempItem()->fileName(), f.slide(2)->fileName());

  // Its close box: the selected slide's still with its caption.
  panel->panzoomPanel()->close();
  EXPECT_EQ(f.controller->previewState().shows(), PreviewState::Shows::Slide);
  EXPECT_TRUE(test::waitUntil([&] { return f.showsFinishedStill(2); }));
  // Choosing a slide now shows its still.
  f.select(0);
  EXPECT_TRUE(test::waitUntil([&] { return f.showsFinishedStill(0); }));
  EXPECT_TRUE(f.prompts.alerts.isEmpty()) << f.prompts.alerts.join("\n").toStdString();
}

// What a person does while a show plays: an import adds to the project, not
// to the show that plays; a theme, a theme background picture and a
// pan-and-zoom edit stop the show first and reach the next one. The
// ThreadSanitizer build runs this to show the drawing shares nothing
// unguarded with these roads.
TEST(ShowDuringPlay, EditsDuringAShowReachTheProjectNotTheShowThatPlays) {
  ShowFixture f("Edits", 3);
  f.play();
  const quint64 showFrames = f.director->nTotalFrames();
  f.importPhotos(6, "more");
  ASSERT_TRUE(test::waitUntil([&] { return !f.controller->isImporting(); }, 60000));
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_EQ(f.project->slideshowArray().size(), 9);
  EXPECT_TRUE(f.controller->m_bPlaying()) << "an import does not stop the show";
  EXPECT_EQ(f.director->nTotalFrames(), showFrames) << "the show plays the slides it was given";
  const quint64 now = f.director->nCurrentFrame();
  ASSERT_TRUE(test::waitUntil([&] { return f.director->nCurrentFrame() != now; }, 30000));
  QTest::mouseClick(f.o().m_btnPlayStop, Qt::LeftButton);
  ASSERT_FALSE(f.controller->m_bPlaying());

  // A theme chosen during the next show (the theme list's choice).
  f.select(0);
  f.play();
  EXPECT_GT(f.director->nTotalFrames(), showFrames) << "the next show plays the imported slides";
  const QList<QVariantMap>& themes = f.project->themeManger()->themeArray();
  ASSERT_GE(themes.size(), 2);
  NotificationCenter::defaultCenter().post(views::kNotifyThemeItemSelected, themes.at(1));
  EXPECT_FALSE(f.controller->m_bPlaying());

  // A theme background picture chosen during a show.
  f.play();
  blankImageWndController chooser;
  chooser.setM_bThemeBackground(true);
  chooser.show();
  chooser.imageBrowser()->setCurrentRow(1);
  QTest::mouseClick(chooser.m_buttonOK(), Qt::LeftButton);
  EXPECT_FALSE(f.controller->m_bPlaying());
  ASSERT_FALSE(f.project->strThemeBackground().isEmpty());
  f.play();  // over the new picture
  const quint64 drawn = f.director->nCurrentFrame();
  ASSERT_TRUE(test::waitUntil([&] { return f.director->nCurrentFrame() >= drawn + 3; }, 30000));

  // A pan-and-zoom edit during a show: the panel stays open while Play is
  // pressed again, then its slider moves and Set Start Frame stores.
  QTest::mouseClick(f.o().m_btnPlayStop, Qt::LeftButton);
  f.select(1);
  test::menuAction(f.shown->delegate.window(), "Pan and Zoom")->trigger();
  PanZoomObject* panel = f.o().panZoomObj;
  f.play();
  f.director->setNCurrentFrame(f.frameOfSlide(2) + 10);
  panel->scaleSlider()->setValue(90);
  EXPECT_FALSE(f.controller->m_bPlaying());
  EXPECT_EQ(f.controller->nCurrentSlideshowItemIndex(), 2);
  QTest::mouseClick(panel->setStartFrameButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(f.slide(2)->zoomStart(), 90 / 50.0);
  panel->panzoomPanel()->close();
  f.project->setStrThemeBackground({});
  EXPECT_TRUE(f.prompts.alerts.isEmpty()) << f.prompts.alerts.join("\n").toStdString();
}

}  // namespace
}  // namespace tessaly
