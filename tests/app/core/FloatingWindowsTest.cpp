// Where the floating windows (the toolbox and the colour, caption and
// pan-and-zoom panels it opens) appear on the screen.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/MainWindow.h"
#include "platform/desktop/WindowFrame.h"
#include "views/panels/ColorAdjustObject.h"
#include "views/panels/PanZoomObject.h"
#include "views/panels/SlideFontEditorObject.h"
#include "views/panels/SlideFontWndController.h"
#include "views/panels/ToolboxObject.h"

#include <QAction>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <string>

namespace tessaly {
namespace {

QRect onScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The floating windows open beside the main window's upper part, or over it
// where the screen has no room beside it, whole on the screen, each clear of
// the others open and, over the main window, clear of the side bar's tabs,
// the toolbars and the timeline: with the main window at a size of its own
// and filling the screen. (No window manager runs here: a window's frame is
// the window, and it stands where it is put.)
TEST(FloatingWindows, OpenBesideTheMainWindowWholeOnTheScreen) {
  test::PromptRecorder prompts;
  test::openFreshProject("Floating");
  test::ShownWindow shown;
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  const QRect available = window->screen()->availableGeometry();
  // As small as it goes in the screen's top left corner, away from the
  // screen's middle, then as large as the screen.
  const QSize smallest = window->minimumSize().expandedTo(window->minimumSizeHint());
  const QRect frames[] = {QRect(available.topLeft(), smallest), available};
  for (const QRect& frame : frames) {
    SCOPED_TRACE(frame.width());
    window->setGeometry(frame);
    ASSERT_TRUE(test::waitUntil([&] { return window->frameGeometry() == frame; }))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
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
    QList<QRect> keepClear;
    for (const char* name : {"sideBarDefault", "toolbarView", "timelineToolbar", "scrollView1"}) {
      const auto* part = window->findChild<QWidget*>(name);
      ASSERT_TRUE(part) << name;
      keepClear << onScreen(part);
    }
    const QRect beside = window->frameGeometry().adjusted(-24, -24, 24, 24);
    QList<QRect> opened;
    for (const auto& [name, w] : floating) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(w && w->isVisible());
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w, tessaly::test::hangGuardMs()));
      const QRect at = w->frameGeometry();
      const auto where = [&at] {
        return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" +
               std::to_string(at.height());
      };
      EXPECT_TRUE(available.contains(at)) << where();
      EXPECT_TRUE(beside.intersects(at)) << where();
      // Above the main window, so a click there does not hide it.
      EXPECT_EQ(w->windowHandle()->transientParent(), window->windowHandle());
      for (const QRect& other : opened) EXPECT_FALSE(other.intersects(at)) << where();
      if (window->frameGeometry().contains(at)) {
        for (const QRect& part : keepClear) EXPECT_FALSE(part.intersects(at)) << where();
      }
      opened << at;
    }
    // The first by the window's upper part, not wherever the screen has room.
    EXPECT_LT(opened.front().top() - frame.top(), frame.height() / 3) << opened.front().y();
    for (const auto& [name, w] : floating) w->close();
  }
}

// A window the person moved opens where they left it, unless that spot is
// off the screen or covers a part of the main window kept clear (the main
// window was maximised since, say): then it is placed again.
TEST(FloatingWindows, KeepThePersonsPlaceWhileItCoversNothingKeptClear) {
  test::PromptRecorder prompts;
  test::openFreshProject("Floating moved");
  test::ShownWindow shown;
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  window->setGeometry(window->screen()->availableGeometry());
  ASSERT_TRUE(test::waitUntil([&] { return window->frameGeometry() == window->screen()->availableGeometry(); }));
  QAction* toolboxItem = test::menuAction(window, "Toolbox");
  ASSERT_TRUE(toolboxItem);
  toolboxItem->trigger();
  ToolboxWindowController* toolbox = window->toolboxObj()->toolboxController();
  ASSERT_TRUE(toolbox);
  QWidget* panel = window->colorAdjustObj()->colorWndController();
  const auto* sideBar = window->findChild<QWidget*>("sideBarDefault");
  ASSERT_TRUE(sideBar);
  const QRect tabs = onScreen(sideBar);
  const auto reopen = [&] {
    panel->close();
    toolbox->colorAdjustButton()->click();
    return panel->isVisible() && QTest::qWaitForWindowExposed(panel, tessaly::test::hangGuardMs());
  };
  toolbox->colorAdjustButton()->click();
  ASSERT_TRUE(panel && panel->isVisible());

  // Moved to the preview's middle: kept there.
  const QPoint middle = window->frameGeometry().center() - QPoint(panel->width() / 2, panel->height() / 2);
  panel->move(middle);
  ASSERT_TRUE(test::waitUntil([&] { return panel->pos() == middle; }));
  ASSERT_TRUE(reopen());
  EXPECT_EQ(panel->pos(), middle);

  // Moved partly over the side bar's tabs, whole on the screen: placed clear
  // of them.
  const QPoint overTabs(tabs.left() - panel->frameGeometry().width() + 20, tabs.top());
  ASSERT_TRUE(window->screen()->availableGeometry().contains(QRect(overTabs, panel->frameGeometry().size())));
  panel->move(overTabs);
  ASSERT_TRUE(test::waitUntil([&] { return panel->pos() == overTabs; }));
  ASSERT_TRUE(reopen());
  EXPECT_FALSE(panel->frameGeometry().intersects(tabs))
      << panel->frameGeometry().x() << "," << panel->frameGeometry().y();
  panel->close();
  toolbox->close();
}

// A place the person chose on another screen than the main window's is
// kept at every opening while the window is whole on that screen; one
// across two screens or partly off the desktop is placed again, beside
// the main window. (The virtual display has one screen: a second one is
// stood in, right of it.)
TEST(FloatingWindows, KeepThePersonsPlaceOnASecondScreen) {
  test::PromptRecorder prompts;
  test::openFreshProject("Floating second screen");
  test::ShownWindow shown;
  auto* window = qobject_cast<MainWindow*>(shown.delegate.window());
  ASSERT_TRUE(window);
  const QRect first = window->screen()->availableGeometry();
  const QRect second = first.translated(first.width(), 0);
  setScreenAreasForTesting({first, second});
  struct Screens {
    ~Screens() { setScreenAreasForTesting({}); }
  } screens;
  const QRect frame(first.topLeft(), window->minimumSize().expandedTo(window->minimumSizeHint()));
  window->setGeometry(frame);
  ASSERT_TRUE(test::waitUntil([&] { return window->frameGeometry() == frame; }));
  QAction* toolboxItem = test::menuAction(window, "Toolbox");
  ASSERT_TRUE(toolboxItem);
  toolboxItem->trigger();
  ToolboxWindowController* toolbox = window->toolboxObj()->toolboxController();
  ASSERT_TRUE(toolbox);
  QWidget* panel = window->colorAdjustObj()->colorWndController();
  const auto reopen = [&] {
    panel->close();
    toolbox->colorAdjustButton()->click();
    return panel->isVisible() && QTest::qWaitForWindowExposed(panel, tessaly::test::hangGuardMs());
  };
  toolbox->colorAdjustButton()->click();
  ASSERT_TRUE(panel && panel->isVisible());
  const QSize size = panel->frameGeometry().size();

  const struct {
    const char* where;
    QPoint at;
    bool kept;
  } places[] = {
      {"the second screen's middle", second.center() - QPoint(size.width() / 2, size.height() / 2), true},
      {"the second screen's top left corner", second.topLeft(), true},
      {"across the two screens", QPoint(first.right() - size.width() / 2, first.top() + 100), false},
      {"partly past the second screen's far edge", QPoint(second.right() - size.width() / 2, second.top() + 100),
       false},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    panel->move(place.at);
    ASSERT_TRUE(test::waitUntil([&] { return panel->pos() == place.at; }));
    // Every opening, not only the first after the move.
    for (int opening = 0; opening < 2; ++opening) {
      ASSERT_TRUE(reopen());
      if (place.kept) {
        EXPECT_EQ(panel->pos(), place.at);
      } else {
        EXPECT_TRUE(first.contains(panel->frameGeometry()))
            << panel->frameGeometry().x() << "," << panel->frameGeometry().y();
        EXPECT_TRUE(window->frameGeometry().adjusted(-24, -24, 24, 24).intersects(panel->frameGeometry()));
      }
    }
  }
  panel->close();
  toolbox->close();
}

}  // namespace
}  // namespace tessaly
