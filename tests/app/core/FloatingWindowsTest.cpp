// Where the floating windows (the toolbox and the colour, caption and
// pan-and-zoom panels it opens) appear on the screen.

#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/MainWindow.h"
#include "views/panels/ColorAdjustObject.h"
#include "views/panels/PanZoomObject.h"
#include "views/panels/SlideFontEditorObject.h"
#include "views/panels/SlideFontWndController.h"
#include "views/panels/ToolboxObject.h"

#include <QAction>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace tessaly {
namespace {

// The floating windows open beside the main window's upper part, or over it
// where the screen has no room beside it, whole on the screen: with the main window at
// a size of its own and filling the screen. (No window manager runs here:
// a window's frame is the window, and it stands where it is put.)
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
    const QRect beside = window->frameGeometry().adjusted(-24, -24, 24, 24);
    for (const auto& [name, w] : floating) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(w && w->isVisible());
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
      const QRect at = w->frameGeometry();
      EXPECT_TRUE(available.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
      EXPECT_TRUE(beside.intersects(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
      // By the window's upper part, not wherever the screen has room.
      EXPECT_LT(at.top() - frame.top(), frame.height() / 3) << at.y();
      w->close();
    }
  }
}

}  // namespace
}  // namespace tessaly
