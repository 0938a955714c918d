/*
 * Builds the application delegate with its window shown, wakes it, and checks that the main
 * window's parts exist and are wired to the main controller. The first test walks the timeline,
 * the split view and its side bar rows, the tool panels and the uploaders. The second drives the
 * timeline toolbar's ruler button and scale slider against the main project's timeline style and
 * pixels per second. Both tests call awakeFromNib before reading the window or the controller's
 * outlets.
 */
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
#include <QSlider>
#include <QSplitter>

namespace tessaly {
namespace {

TEST(MainWindowAssembly, HoldsTheWiredTimelineTheSideBarAndTheUploaders) {
  AppDelegate delegate(AppDelegate::Window::Shown);
  delegate.awakeFromNib();
  // qobject_cast gives null if the delegate's window is not a MainWindow, so the assert below
  // stops the test before any dereference.
  auto* window = qobject_cast<MainWindow*>(delegate.window());
  ASSERT_TRUE(window);
  SlideshowMainObject* controller = delegate.mainObject();

  // The timeline is the drawn one, handed to the controller and wired by it.
  auto* timeline = window->findChild<TimelineScrollView*>();
  ASSERT_TRUE(timeline);
  EXPECT_EQ(controller->outlets().scrollView1, timeline);
  EXPECT_EQ(controller->outlets().scrollContentView, timeline->widget());
  // The timeline reports drops and other calls back to the same controller that holds it as an
  // outlet.
  EXPECT_EQ(timeline->dropDelegate(), controller);
  EXPECT_EQ(timeline->mainObject(), controller);
  ASSERT_TRUE(timeline->blankImageView());
  EXPECT_EQ(timeline->blankImageView()->size(), QSize(100, 100));
  EXPECT_EQ(timeline->nTimelineCellWidth(), 170);
  for (const char* type : {"text/uri-list", views::kTimelineCellDragType, views::kTimelineTextDragType,
                           views::kTimelineAudioDragType, views::kTimelineBkMusicDragType}) {
    // Streaming the type names the missing drag type when the check fails.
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
  // The row loop below switches to rows 0 through 5, so a side bar with fewer rows must stop the
  // test here.
  ASSERT_EQ(o.sideBarDefault->numberOfRows(), 6);

  ImageBrowserObject* browser = window->imageBrowser();
  ASSERT_TRUE(browser);
  // The browser starts on the photo view, so row 0 comes last in the table: checked first, it
  // would pass without any switch.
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
    // Calls the layout's side bar handler directly with the row instead of clicking a cell.
    layout->sideBar(o.sideBarDefault, row.row);
    EXPECT_EQ(browser->currentView(), row.view) << row.row;
  }

  // The toolbox and colour windows exist, hidden until asked for.
  ASSERT_TRUE(window->toolboxObj() && window->colorAdjustObj());
  ASSERT_TRUE(window->toolboxObj()->toolboxController() && window->colorAdjustObj()->colorWndController());
  // Only the toolbox's visibility is checked; the colour window is only required to exist.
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
    // isVisibleTo judges visibility relative to the shown window, so a control hidden by any
    // toolbar ancestor fails here.
    EXPECT_TRUE(control->isVisibleTo(delegate.window())) << name;
  }
  auto project = SlideshowProject::mainProject();
  // The main project is shared, so style 0 is set and the controls refreshed to start with the
  // ruler off and the slider disabled.
  project->setNTimelineStyle(0);
  controller->updateTimelineModeControls();
  EXPECT_FALSE(ruler->isChecked());
  EXPECT_FALSE(scale->isEnabled());

  // One click flips style 0 to 1, checks the ruler, enables the slider and seeds it from the
  // project's pixels per second.
  ruler->click();
  EXPECT_EQ(project->nTimelineStyle(), 1);
  EXPECT_TRUE(ruler->isChecked());
  ASSERT_TRUE(scale->isEnabled());
  EXPECT_EQ(scale->value(), project->nTimelinePixelPerSecond());
  // Moving the slider writes straight back to the project, so 100 is read back.
  scale->setValue(100);
  EXPECT_EQ(project->nTimelinePixelPerSecond(), 100);
  // A second click returns to style 0 and disables the slider again.
  ruler->click();
  EXPECT_EQ(project->nTimelineStyle(), 0);
  EXPECT_FALSE(scale->isEnabled());
}

}  // namespace
}  // namespace tessaly
