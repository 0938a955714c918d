// The main window's layout object: placing the views, the side bar's tabs,
// the clip player swap, full screen and closing the window.

#include "app/AppConstants.h"
#include "app/SlideshowWindowControllerObj.h"
#include "controls/SDSideBar.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace tessaly {
namespace {

// Builds the main window's layout object on plain widgets and checks how it places them. Window
// makes a 1000x700 window with panel widgets and parentless timeline, preview and browser views.
// It hands all of them, plus a side bar, to SlideshowWindowControllerObj as outlets. Six media
// browser operations count calls into switched, the terminate handler counts quits, and an
// observer counts window-size notifications. awakeFromNib runs last, after outlets, operations and
// handler are set, so every test starts with the views placed and the side bar built. The tests
// then check tab dispatch, full screen enter and exit, resize announcements, quitting on close,
// and the static pictures.
struct Window {
  QWidget main;
  QWidget* content = new QWidget(&main);
  QWidget* left = new QWidget(content);
  QWidget* right = new QWidget(content);
  QWidget* splitRight = new QWidget(content);
  // These three have no parent, so any parent they have later was set by the layout.
  QWidget* timeline = new QWidget;
  QWidget* preview = new QWidget;
  QWidget* browser = new QWidget;
  SDSideBar* bar = new SDSideBar(content);
  SlideshowWindowControllerObj layout;
  // switched[i] counts how often side bar row i ran its operation.
  std::array<int, 6> switched{};
  int quits = 0;
  int sizeChanges = 0;
  ObserverGuard sizeObserver;

  Window() {
    main.resize(1000, 700);
    content->setGeometry(0, 0, 1000, 700);
    left->setGeometry(0, 0, 600, 400);
    right->setGeometry(600, 0, 400, 400);
    splitRight->setGeometry(0, 0, 640, 360);
    timeline->setGeometry(0, 450, 1000, 250);
    SlideshowWindowControllerObj::Outlets o;
    o.mainWindow = &main;
    o.contentView = content;
    o.timelineView = timeline;
    o.openGLView = preview;
    o.leftPanelView = left;
    o.rightPanelView = right;
    o.splitRightView = splitRight;
    o.mediaBrowserView = browser;
    o.sideBarDefault = bar;
    layout.setOutlets(o);
    SlideshowWindowControllerObj::MediaBrowserOperations ops;
    // Each lambda captures its own index, so row i can only raise switched[i].
    for (int i = 0; i < 6; ++i) ops[i] = [this, i] { ++switched[i]; };
    layout.setMediaBrowserOperations(ops);
    layout.setTerminateHandler([this] {
      ++quits;
      return true;
    });
    auto& center = NotificationCenter::defaultCenter();
    sizeObserver = ObserverGuard(center, center.addObserver(app::kNotifyWindowSizeChanged,
                                                            [this](const Notification&) { ++sizeChanges; }));
    layout.awakeFromNib();
  }
};

TEST(WindowLayoutTest, PlacesTheViewsAndBuildsTheSideBar) {
  Window w;
  EXPECT_EQ(w.timeline->parentWidget(), w.content);
  // The timeline keeps its own frame, while the preview and browser are sized to fill their
  // panels.
  EXPECT_EQ(w.timeline->geometry(), QRect(0, 450, 1000, 250));  // its frame is kept
  EXPECT_EQ(w.preview->parentWidget(), w.left);
  EXPECT_EQ(w.preview->geometry(), QRect(0, 0, 600, 400));
  EXPECT_EQ(w.browser->parentWidget(), w.right);
  EXPECT_EQ(w.browser->geometry(), QRect(0, 0, 400, 400));
  EXPECT_EQ(w.layout.nMediaBrowserContainerWidth(), 350);
  EXPECT_FALSE(w.layout.bFullScreen());

  // Row 4's title is checked to confirm the rows follow the tab order.
  ASSERT_EQ(w.bar->numberOfRows(), 6);
  EXPECT_EQ(w.bar->selectedIndex(), 0);
  EXPECT_EQ(w.bar->cellForItem(4)->text(), "DVD Menu");
  EXPECT_EQ(w.bar->sidebarDelegate(), &w.layout);
  EXPECT_DOUBLE_EQ(w.bar->noiseAlpha(), 0.01);

  // A split panel that grows keeps its view filling it.
  w.main.show();
  w.left->resize(700, 420);
  EXPECT_EQ(w.preview->geometry(), QRect(0, 0, 700, 420));
}

TEST(WindowLayoutTest, EachTabSwitchesItsMediaBrowserView) {
  Window w;
  // Rows 0 to 5 run once each, and rows 6 and -1 fall outside the six operations, so every count
  // ends at exactly 1.
  for (int row = 0; row < 6; ++row) w.layout.sideBar(w.bar, row);
  w.layout.sideBar(w.bar, 6);
  w.layout.sideBar(w.bar, -1);
  EXPECT_EQ(w.switched, (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
  // A click on a button reaches the same operation through the delegate.
  w.bar->cellForItem(2)->click();
  EXPECT_EQ(w.switched[2], 2);
}

TEST(WindowLayoutTest, ResizingInFullScreenOnlyAnnounces) {
  Window w;
  // The count is reset because building the window may already have announced a size.
  w.sizeChanges = 0;
  w.layout.windowWillEnterFullScreen();
  w.layout.windowDidEnterFullScreen();
  EXPECT_TRUE(w.layout.bFullScreen());
  EXPECT_EQ(w.sizeChanges, 1);

  // In full screen the preview may live elsewhere; a resize leaves it there.
  QWidget elsewhere;
  w.preview->setParent(&elsewhere);
  // In full screen a resize still posts the size notification, but it leaves the preview's parent
  // alone.
  w.layout.windowDidResize();
  EXPECT_EQ(w.sizeChanges, 2);
  EXPECT_EQ(w.preview->parentWidget(), &elsewhere);

  // The window deletes itself on close, so the QPointer may become null; the check accepts either
  // deleted or hidden.
  QWidget* timelineWindow = new QWidget;
  timelineWindow->setAttribute(Qt::WA_DeleteOnClose);
  timelineWindow->show();
  QPointer<QWidget> watch(timelineWindow);
  w.layout.setTimelineWindowController(timelineWindow);
  w.layout.windowWillExitFullScreen();
  w.layout.windowDidExitFullScreen();
  EXPECT_EQ(w.layout.timelineWindowController(), nullptr);
  EXPECT_TRUE(!watch || !watch->isVisible());
  EXPECT_FALSE(w.layout.bFullScreen());
  EXPECT_EQ(w.sizeChanges, 3);

  // Out of full screen a resize puts the views back.
  w.layout.windowDidResize();
  EXPECT_EQ(w.preview->parentWidget(), w.left);
  EXPECT_EQ(w.sizeChanges, 4);
}

TEST(WindowLayoutTest, SplitterMovesAnnounceTheNewSize) {
  Window w;
  w.sizeChanges = 0;
  w.layout.splitViewDidResizeSubviews();
  EXPECT_EQ(w.sizeChanges, 1);
}

TEST(WindowLayoutTest, ClosingTheMainWindowQuits) {
  Window w;
  w.main.show();
  // close() returns true, and the terminate handler has run exactly once.
  EXPECT_TRUE(w.main.close());
  EXPECT_EQ(w.quits, 1);
}

TEST(WindowLayoutTest, AHiddenPreviewShowsAgainInTheLeftPanel) {
  Window w;
  w.main.show();
  w.preview->hide();
  w.layout.showOpenGLView();
  EXPECT_FALSE(w.preview->isHidden());
  // The shown preview fills the left panel's rect, (0, 0, 600, 400).
  EXPECT_EQ(w.preview->geometry(), w.left->rect());

  // Shown already: nothing changes.
  w.preview->setGeometry(5, 5, 10, 10);
  w.layout.showOpenGLView();
  EXPECT_EQ(w.preview->geometry(), QRect(5, 5, 10, 10));
}

TEST(WindowLayoutTest, SelectionImageIsTwelveByTwentyTwo) {
  const QPixmap picture = SlideshowWindowControllerObj::buildSelectionImage();
  EXPECT_EQ(picture.size(), QSize(12, 22));
  const QImage image = picture.toImage();
  // At (8, 11) the pixel has some opacity; at (1, 1) it is fully transparent.
  EXPECT_GT(qAlpha(image.pixel(8, 11)), 0);  // inside the arrow
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);   // outside it
}

TEST(WindowLayoutTest, TabsShowTheirIconsBlueWhenOnWhiteWhenOff) {
  // Every tab is checked in both the selected and unselected state.
  for (const app::SideBarTab& tab : app::kSideBarTabs) {
    for (bool on : {true, false}) {
      const QImage image = SlideshowWindowControllerObj::sideBarPicture(tab, on).toImage();
      // The theme's icon at its size, not the drawn stand-in.
      ASSERT_EQ(image.size(), QSize(app::kSideBarIconSize, app::kSideBarIconSize)) << tab.title;
      int drawn = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          // Pixels under alpha 200, such as anti-aliased edges, are left out of the colour checks.
          if (c.alpha() < 200) continue;
          ++drawn;
          if (on) {
            // When selected, blue must exceed red by more than 60; when not selected, every
            // channel must be above 200, close to white.
            EXPECT_GT(c.blue(), c.red() + 60) << tab.title;
          } else {
            EXPECT_GT(std::min({c.red(), c.green(), c.blue()}), 200) << tab.title;
          }
        }
      }
      // More than 40 opaque pixels shows the icon is not blank.
      EXPECT_GT(drawn, 40) << tab.title;
    }
  }
}

}  // namespace
}  // namespace tessaly
