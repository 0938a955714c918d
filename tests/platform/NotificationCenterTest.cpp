/*
 * Checks a notification center whose observers are added for a name, or for an empty name to take
 * every name, and optionally for one sender. A post runs the matching observers at once on the
 * posting thread, in the order they were added, and hands each the name, object and user info. A
 * token returned by addObserver removes its observer, even from inside another observer during a
 * post. ObserverGuard removes its token when it ends, and postOnMainThread leaves delivery to the
 * main thread.
 */
#include "platform/NotificationCenter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

using namespace tessaly;

TEST(NotificationCenter, RunsObserversInOrderOnThePostingThreadWithPayload) {
  NotificationCenter center;
  QStringList calls;
  auto a = center.addObserver("NOTE", [&](const Notification& n) {
    calls << "a:" + n.object.toString() + ":" + n.userInfo.value("k").toString();
  });
  auto b = center.addObserver("NOTE", [&](const Notification&) { calls << "b"; });
  auto other = center.addObserver("OTHER", [&](const Notification&) { calls << "other"; });
  // The empty name takes NOTE too; it was added last, so it runs after a and b.
  auto all = center.addObserver("", [&](const Notification& n) { calls << "all:" + n.name; });

  center.post("NOTE", QString("obj"), QVariantMap{{"k", 7}});
  EXPECT_EQ(calls, (QStringList{"a:obj:7", "b", "all:NOTE"}));

  center.removeObserver(a);
  calls.clear();
  center.post("NOTE");
  EXPECT_EQ(calls, (QStringList{"b", "all:NOTE"}));
}

TEST(NotificationCenter, SenderFilterAndRemovalDuringPost) {
  NotificationCenter center;
  int me = 0, other = 0;
  int filtered = 0, second = 0;
  // Only posts from &me reach f: of the two posts below, the one from &other passes it by, so
  // filtered ends at 1.
  auto f = center.addObserver("N", [&](const Notification&) { ++filtered; }, &me);
  // Declared before first, so first's lambda captures it by reference and sees the token once the
  // second observer is added.
  NotificationCenter::Token secondToken;
  // The first observer removes the second before it is reached: it must not run.
  auto first = center.addObserver("N", [&](const Notification&) { center.removeObserver(secondToken); });
  secondToken = center.addObserver("N", [&](const Notification&) { ++second; });

  center.post("N", {}, {}, &other);
  center.post("N", {}, {}, &me);
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(second, 0);
  // Two are left, f and first: second was removed during the post.
  EXPECT_EQ(center.observerCount(), 2u);
}

TEST(NotificationCenter, GuardRemovesOnDestruction) {
  NotificationCenter center;
  int count = 0;
  {
    ObserverGuard guard(center, center.addObserver("N", [&](const Notification&) { ++count; }));
    center.post("N");
  }
  center.post("N");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, PostOnMainThreadDeliversOnMain) {
  NotificationCenter center;
  std::atomic<bool> onMain{false};
  std::atomic<int> count{0};
  auto t = center.addObserver("N", [&](const Notification&) {
    onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    ++count;
  });
  std::thread worker([&] { center.postOnMainThread("N"); });
  worker.join();
  ASSERT_TRUE(tessaly::test::waitUntil([&] { return count == 1; }));
  EXPECT_TRUE(onMain);
}
