#include "controls/AWAttachedWindow.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QTest>

using namespace tessaly;

namespace {
struct Parent {
  QWidget window;
  Parent() {
    window.setGeometry(300, 300, 600, 400);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window, tessaly::test::hangGuardMs());
  }
};
}  // namespace

TEST(AttachedWindow, NoViewNoWindow) { EXPECT_EQ(AWAttachedWindow::create(nullptr, {10, 10}), nullptr); }

TEST(AttachedWindow, BubbleAbovePointHoldsTheViewOverTheArrow) {
  Parent parent;
  auto* view = new QWidget;
  view->resize(200, 100);
  const QPoint point(300, 200);
  AWAttachedWindow* bubble = AWAttachedWindow::create(view, point, &parent.window, AWPositionTop, 0);
  ASSERT_TRUE(bubble);
  const QPoint tip = parent.window.mapToGlobal(point);
  // Above the point: the window's bottom edge is on it, centred across it.
  EXPECT_EQ(bubble->geometry(), QRect(tip.x() - 102, tip.y() - 120, 204, 120));
  EXPECT_EQ(view->parentWidget(), bubble);
  EXPECT_EQ(view->geometry(), QRect(2, 2, 200, 100));

  // The arrow's room stays when the arrow goes; the outline loses its tip.
  const QRectF withArrow = bubble->backgroundPath().boundingRect();
  bubble->setHasArrow(0.5f);  // truncates to 0: off
  EXPECT_EQ(bubble->hasArrow(), 0.0f);
  EXPECT_EQ(bubble->geometry().size(), QSize(204, 120));
  EXPECT_LT(bubble->backgroundPath().boundingRect().height(), withArrow.height());

  bubble->setPoint(point, AWPositionBottom);
  EXPECT_EQ(bubble->geometry(), QRect(tip.x() - 102, tip.y(), 204, 120));
  EXPECT_EQ(view->geometry(), QRect(2, 18, 200, 100));
  delete bubble;
}

TEST(AttachedWindow, SettersClampAndIgnoreANullImage) {
  auto* view = new QWidget;
  view->resize(200, 100);
  std::unique_ptr<AWAttachedWindow> bubble(AWAttachedWindow::create(view, {500, 500}, nullptr, AWPositionLeft));
  bubble->setBorderWidth(5);
  EXPECT_EQ(bubble->borderWidth(), 2.0f);
  bubble->setCornerRadius(-3);
  EXPECT_EQ(bubble->cornerRadius(), 0.0f);
  bubble->setViewMargin(-1);
  EXPECT_EQ(bubble->viewMargin(), 0.0f);
  EXPECT_EQ(bubble->geometry().size(), QSize(216, 100));

  const QBrush before = bubble->windowBackgroundColor();
  bubble->setBackgroundImage(QImage());
  EXPECT_EQ(bubble->windowBackgroundColor(), before);
  QImage pattern(4, 4, QImage::Format_ARGB32);
  pattern.fill(Qt::red);
  bubble->setBackgroundImage(pattern);
  EXPECT_EQ(bubble->windowBackgroundColor().style(), Qt::TexturePattern);
}

TEST(AttachedWindow, AutomaticSideIsChosenOnceAtCreation) {
  auto* view = new QWidget;
  view->resize(100, 60);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Near the bottom of the screen there is no room below: it goes right,
  // with the arrow near its bottom so the bubble rises into the screen.
  std::unique_ptr<AWAttachedWindow> bubble(
      AWAttachedWindow::create(view, QPoint(screen.left() + 100, screen.bottom() - 5)));
  EXPECT_EQ(bubble->side(), AWPositionRightTop);
}

TEST(AttachedWindow, WithoutACompositorTheMaskCutsOutTheBubble) {
  auto* view = new QWidget;
  view->resize(200, 100);
  std::unique_ptr<AWAttachedWindow> bubble(AWAttachedWindow::create(view, {500, 500}, nullptr, AWPositionTop));
  if (!bubble->usesWindowMask()) GTEST_SKIP() << "a compositor draws transparency here";
  const QRegion mask = bubble->mask();
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));          // outside the rounded corner
  EXPECT_TRUE(mask.contains(QPoint(100, 50)));        // the body
  EXPECT_TRUE(mask.contains(QPoint(102, 112)));       // the arrow
  EXPECT_FALSE(mask.contains(QPoint(20, 112)));       // beside the arrow
}
