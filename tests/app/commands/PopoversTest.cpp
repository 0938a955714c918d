// The main window's pop-overs: one of each kind, and what losing the focus
// does to each kind.

#include "app/MainWindowPopovers.h"
#include "controls/AWAttachedWindow.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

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
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    Fixture f;
    AWAttachedWindow* window = f.open(row.kind);
    ASSERT_TRUE(window);
    f.popovers.windowDidResignKey(window);
    EXPECT_FALSE(f.popovers.isOpen(row.kind));
    test::waitUntil([] { return false; }, 20);  // the queued clearing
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
  test::waitUntil([&] { return controller.isNull(); }, 1000);
  EXPECT_TRUE(controller.isNull());
}

}  // namespace
}  // namespace tessaly
