// The main window's pop-overs: one of each kind, and what losing the focus
// does to each kind.

#include "app/MainWindowPopovers.h"
#include "controls/AWAttachedWindow.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTest>

namespace tessaly {
namespace {

using Kind = MainWindowPopovers::Kind;

struct Fixture {
  QWidget main;
  MainWindowPopovers popovers{&main};
  int refreshes = 0;
  Fixture() {
    main.resize(800, 600);
    main.show();
    popovers.setTimelineRefreshHandler([this] { ++refreshes; });
  }
  AWAttachedWindow* open(Kind kind) {
    auto* view = new QLabel("panel");
    view->resize(120, 60);
    return popovers.open(kind, view, QPoint(400, 300), 3);
  }
};

TEST(PopoversTest, OneOfEachKind) {
  Fixture f;
  QPointer<AWAttachedWindow> first = f.open(Kind::SetDuration);
  ASSERT_TRUE(first);
  EXPECT_TRUE(f.popovers.isOpen(Kind::SetDuration));
  EXPECT_EQ(first->side(), 3);
  EXPECT_EQ(first->attachedWindow(), &f.main);
  AWAttachedWindow* second = f.open(Kind::SetDuration);
  EXPECT_EQ(f.popovers.window(Kind::SetDuration), second);
  EXPECT_FALSE(first && first->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);  // the replaced one is gone

  f.popovers.closeAndForget(Kind::SetDuration);
  EXPECT_EQ(f.popovers.window(Kind::SetDuration), nullptr);
  f.popovers.closeAndForget(Kind::SetDuration);  // nothing held: nothing happens
}

TEST(PopoversTest, LosingTheFocusClosesByKind) {
  struct Row {
    Kind kind;
    bool heldAfterwards;      // the field still holds it once events ran
    bool refreshesTimeline;
  };
  const Row rows[] = {
      {Kind::Share, false, false},         {Kind::Theme, true, false},
      {Kind::MusicOptions, false, false},  {Kind::PhotoMusicSync, false, false},
      {Kind::SetDuration, false, true},    {Kind::SetTransition, false, true},
  };
  // Asked to close (Escape, the window manager, the application's quit) it
  // closes alike, and does close: a refused close would cancel the quit.
  for (const bool byClose : {false, true})
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    SCOPED_TRACE(byClose ? "closed" : "focus lost");
    Fixture f;
    AWAttachedWindow* window = f.open(row.kind);
    ASSERT_TRUE(window);
    if (byClose)
      EXPECT_TRUE(window->close());
    else
      f.popovers.windowDidResignKey(window);
    EXPECT_FALSE(f.popovers.isOpen(row.kind));
    ASSERT_TRUE(test::drainMainQueue());  // the queued clearing has run
    EXPECT_EQ(f.popovers.window(row.kind) != nullptr, row.heldAfterwards);
    EXPECT_EQ(f.refreshes, row.refreshesTimeline ? 1 : 0);
  }
}

TEST(PopoversTest, ThemeListOpensAgainAfterItClosedByItself) {
  Fixture f;
  AWAttachedWindow* first = f.open(Kind::Theme);
  f.popovers.windowDidResignKey(first);
  ASSERT_FALSE(f.popovers.isOpen(Kind::Theme));
  AWAttachedWindow* again = f.open(Kind::Theme);
  ASSERT_TRUE(again);
  EXPECT_TRUE(f.popovers.isOpen(Kind::Theme));
}

TEST(PopoversTest, ViewControllerLivesWithItsPopover) {
  Fixture f;
  f.open(Kind::MusicOptions);
  QPointer<QWidget> controller = f.popovers.viewController(Kind::MusicOptions);
  ASSERT_TRUE(controller);
  f.popovers.windowDidResignKey(f.popovers.window(Kind::MusicOptions));
  EXPECT_TRUE(controller);  // still there while its own handler may run
  EXPECT_TRUE(test::waitUntil([&] { return controller.isNull(); }, 30000));
}

// A pop-over keeps its keys: the main window's shortcuts (arrow keys, Delete)
// do not fire while it has the focus, command chords still do, and Escape
// closes it the way losing the focus does.
TEST(PopoversTest, KeysStayInTheFocusedPopoverAndEscapeClosesIt) {
  Fixture f;
  int next = 0, removed = 0, saved = 0;
  auto shortcut = [&f](QKeySequence keys, int* count) {
    auto* action = new QAction(&f.main);
    action->setShortcut(keys);
    QObject::connect(action, &QAction::triggered, [count] { ++*count; });
    f.main.addAction(action);
  };
  shortcut(QKeySequence(Qt::Key_Right), &next);
  shortcut(QKeySequence(Qt::Key_Delete), &removed);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &saved);
  f.main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.main, tessaly::test::hangGuardMs()));

  auto* slider = new QSlider(Qt::Horizontal);
  slider->setRange(0, 100);
  slider->resize(160, 30);
  AWAttachedWindow* window = f.popovers.open(Kind::SetDuration, slider, QPoint(400, 300), 3);
  ASSERT_TRUE(window);
  ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }, test::kHangGuardMs));
  slider->setFocus();
  ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == slider; }, test::kHangGuardMs));

  QTest::keyClick(slider, Qt::Key_Right);
  QTest::keyClick(slider, Qt::Key_Right);
  QTest::keyClick(slider, Qt::Key_Delete);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(slider->value(), 2);  // the keys reached the pop-over's own control
  QTest::keyClick(slider, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(saved, 1);

  QTest::keyClick(slider, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return f.popovers.window(Kind::SetDuration) == nullptr; }, test::kHangGuardMs));
  EXPECT_EQ(f.refreshes, 1);  // closed as a loss of focus closes it
}

// A pop-over that would reach past the main window is put on its other
// side of the point it shows (the theme list of a button near the right
// edge extends leftwards instead of rightwards).
TEST(PopoversTest, APopoverStaysInsideTheMainWindowBesideItsPoint) {
  Fixture f;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.main, tessaly::test::hangGuardMs()));
  auto* view = new QLabel("themes");
  view->resize(300, 200);
  const QPoint point(760, 520);
  AWAttachedWindow* window = f.popovers.open(Kind::Theme, view, point, AWPositionTopRight);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->side(), AWPositionTopLeft);
  EXPECT_TRUE(f.main.frameGeometry().contains(window->geometry())) << window->geometry().x();
  EXPECT_EQ(window->geometry().bottom() + 1, f.main.mapToGlobal(point).y());  // still on its point

  // Where it fits, the side asked for is kept.
  AWAttachedWindow* left = f.popovers.open(Kind::Theme, new QLabel("themes"), QPoint(100, 520), AWPositionTopRight);
  EXPECT_EQ(left->side(), AWPositionTopRight);
}

}  // namespace
}  // namespace tessaly
