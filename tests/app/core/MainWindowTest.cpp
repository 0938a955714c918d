#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/SlideshowMainObject.h"
#include "app/SlideshowWindowControllerObj.h"
#include "controls/SDSideBar.h"
#include "model/SlideshowProject.h"
#include "sharing/FacebookUploaderObject.h"
#include "sharing/YouTubeUploaderObject.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/DVDMenuViewController.h"
#include "views/dialogs/ImageBrowserObject.h"
#include "views/dialogs/MediaBrowserView.h"
#include "views/dialogs/SlideshowOptionsViewController.h"
#include "views/panels/ColorAdjustObject.h"
#include "views/panels/PanZoomObject.h"
#include "views/panels/SlideFontEditorObject.h"
#include "views/panels/SlideFontWndController.h"
#include "views/panels/SlideThemeViewController.h"
#include "views/panels/ToolboxObject.h"
#include "views/timeline/TimelineScrollView.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTest>

namespace tessaly {
namespace {

TEST(MainWindowAssembly, HoldsTheWiredTimelineTheSideBarAndTheUploaders) {
  AppDelegate delegate(AppDelegate::Window::Shown);
  delegate.awakeFromNib();
  auto* window = qobject_cast<MainWindow*>(delegate.window());
  ASSERT_TRUE(window);
  SlideshowMainObject* controller = delegate.mainObject();

  // The timeline is the drawn one, handed to the controller and wired by it.
  auto* timeline = window->findChild<TimelineScrollView*>();
  ASSERT_TRUE(timeline);
  EXPECT_EQ(controller->outlets().scrollView1, timeline);
  EXPECT_EQ(controller->outlets().scrollContentView, timeline->widget());
  EXPECT_EQ(timeline->dropDelegate(), controller);
  EXPECT_EQ(timeline->mainObject(), controller);
  ASSERT_TRUE(timeline->blankImageView());
  EXPECT_EQ(timeline->blankImageView()->size(), QSize(100, 100));
  EXPECT_EQ(timeline->nTimelineCellWidth(), 170);
  for (const char* type : {"text/uri-list", views::kTimelineCellDragType, views::kTimelineTextDragType,
                           views::kTimelineAudioDragType, views::kTimelineBkMusicDragType}) {
    EXPECT_TRUE(timeline->registeredDraggedTypes().contains(QString::fromLatin1(type))) << type;
  }

  // The split view holds the preview on the left and the media browser on
  // the right; each side bar row switches the browser to its view.
  SlideshowWindowControllerObj* layout = window->windowController();
  ASSERT_TRUE(layout);
  EXPECT_EQ(controller->outlets().wndCtrlObj, layout);
  const auto& o = layout->outlets();
  ASSERT_TRUE(o.splitView && o.sideBarDefault && o.openGLView && o.mediaBrowserView);
  EXPECT_EQ(o.openGLView->parentWidget(), o.leftPanelView);
  EXPECT_EQ(o.mediaBrowserView->parentWidget(), o.rightPanelView);
  EXPECT_TRUE(layout->bSubViewAdded());
  ASSERT_EQ(o.sideBarDefault->numberOfRows(), 6);

  ImageBrowserObject* browser = window->imageBrowser();
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->currentView(), browser->photoNodeViewController());
  const struct {
    qint64 row;
    QWidget* view;
  } rows[] = {
      {1, browser->videoNodeViewController()}, {2, browser->musicNodeViewController()},
      {3, browser->themeViewController()},     {4, browser->dvdMenuViewController()},
      {5, browser->optionsViewController()},   {0, browser->photoNodeViewController()},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(row.view) << row.row;
    layout->sideBar(o.sideBarDefault, row.row);
    EXPECT_EQ(browser->currentView(), row.view) << row.row;
  }

  // The toolbox and colour windows exist, hidden until asked for.
  ASSERT_TRUE(window->toolboxObj() && window->colorAdjustObj());
  ASSERT_TRUE(window->toolboxObj()->toolboxController() && window->colorAdjustObj()->colorWndController());
  EXPECT_FALSE(window->toolboxObj()->toolboxController()->isVisible());
  // The caption and pan-and-zoom panels' owners are the controller's too.
  ASSERT_TRUE(window->fontEditorObj() && window->panZoomObj());
  EXPECT_EQ(controller->outlets().fontEditorObj, window->fontEditorObj());
  EXPECT_EQ(controller->outlets().panZoomObj, window->panZoomObj());
  EXPECT_TRUE(window->fontEditorObj()->panelWndController());

  // One uploader per service serves the window.
  EXPECT_TRUE(delegate.youTubeUploader());
  EXPECT_TRUE(delegate.facebookUploader());
}

TEST(MainWindowAssembly, TimelineToolbarReachesTheRulerAndItsScale) {
  AppDelegate delegate(AppDelegate::Window::Shown);
  delegate.awakeFromNib();
  SlideshowMainObject* controller = delegate.mainObject();
  auto* ruler = controller->outlets().timelineModeButton;
  QSlider* scale = controller->outlets().timelineScaleSlider;
  ASSERT_TRUE(ruler && scale);
  for (const char* name : {"firstSlideButton", "lastSlideButton", "timelineModeButton", "timelineScaleSlider"}) {
    QWidget* control = controller->outlets().timelineToolbar->findChild<QWidget*>(name);
    ASSERT_TRUE(control) << name;
    EXPECT_TRUE(control->isVisibleTo(delegate.window())) << name;
  }
  auto project = SlideshowProject::mainProject();
  project->setNTimelineStyle(0);
  controller->updateTimelineModeControls();
  EXPECT_FALSE(ruler->isChecked());
  EXPECT_FALSE(scale->isEnabled());

  ruler->click();
  EXPECT_EQ(project->nTimelineStyle(), 1);
  EXPECT_TRUE(ruler->isChecked());
  ASSERT_TRUE(scale->isEnabled());
  EXPECT_EQ(scale->value(), project->nTimelinePixelPerSecond());
  scale->setValue(100);
  EXPECT_EQ(project->nTimelinePixelPerSecond(), 100);
  ruler->click();
  EXPECT_EQ(project->nTimelineStyle(), 0);
  EXPECT_FALSE(scale->isEnabled());
}

// The floating windows open beside the main window, or over it where the
// screen has no room beside it, whole on the screen: with the main window at
// a size of its own and filling the screen. (No window manager runs here:
// a window's frame is the window, and it stands where it is put.)
TEST(MainWindowAssembly, FloatingWindowsOpenBesideTheMainWindowWholeOnTheScreen) {
  test::PromptRecorder prompts;
  test::openFreshProject("Floating");
  test::ShownWindow shown;
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  const QRect available = window->screen()->availableGeometry();
  // Left on the screen, far from its middle, then as large as the screen.
  const QRect frames[] = {QRect(available.topLeft() + QPoint(40, 60), QSize(640, 480)), available};
  for (const QRect& frame : frames) {
    SCOPED_TRACE(frame.width());
    window->setGeometry(frame);
    ASSERT_TRUE(test::waitUntil([&] { return window->frameGeometry() == frame; }));
    // The toolbox from the View menu, the panels from its buttons.
    QAction* toolboxItem = test::menuAction(window, "Toolbox");
    ASSERT_TRUE(toolboxItem);
    toolboxItem->trigger();
    ToolboxWindowController* toolbox = window->toolboxObj()->toolboxController();
    ASSERT_TRUE(toolbox && toolbox->isVisible());
    toolbox->colorAdjustButton()->click();
    toolbox->textButton()->click();
    toolbox->panZoomButton()->click();
    const std::pair<const char*, QWidget*> floating[] = {
        {"Toolbox", toolbox},
        {"Adjust Color", window->colorAdjustObj()->colorWndController()},
        {"Caption", window->fontEditorObj()->panelWndController()},
        {"Pan and Zoom", window->panZoomObj()->panzoomPanel()},
    };
    const QRect beside = window->frameGeometry().adjusted(-24, -24, 24, 24);
    for (const auto& [name, w] : floating) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(w && w->isVisible());
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      const QRect at = w->frameGeometry();
      EXPECT_TRUE(available.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
      EXPECT_TRUE(beside.intersects(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
      w->close();
    }
  }
}

}  // namespace
}  // namespace tessaly
