/*
 * Helpers for placing top-level windows by their frames: they estimate a frame before the window
 * manager has decorated the window, clamp a position so a frame fits an area, and check a frame
 * against the screens' available areas, which tests may replace.
 */
#include "platform/desktop/WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tessaly {

namespace {

// An undecorated window's frame geometry is just its own size.
bool hasFrame(const QWidget* window) { return window->frameGeometry().size() != window->size(); }

QList<QRect>& screenAreasForTesting() {
  static QList<QRect> areas;
  return areas;
}

}  // namespace

QSize expectedFrameSize(const QWidget* window, const QWidget* like) {
  if (hasFrame(window)) return window->frameGeometry().size();
  // Window 400x300, `like` frame 810x630 with geometry 800x600: adds 10x30 of decorations, giving
  // 410x330.
  return window->size() + like->frameGeometry().size() - like->geometry().size();
}

QPoint wholeInside(QPoint at, const QSize& frame, const QRect& available) {
  // QRect's right() is inclusive, hence the +1. With a width of 1920 at left 0 and a frame 2000
  // wide, max(0, -80) keeps x at 0.
  at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
  at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
  return at;
}

bool wholeOnAScreen(const QRect& frame) {
  // A copy, so the test list itself is never extended with real screens.
  QList<QRect> areas = screenAreasForTesting();
  if (areas.isEmpty()) {
    for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  }
  return std::any_of(areas.cbegin(), areas.cend(), [&frame](const QRect& area) { return area.contains(frame); });
}

void setScreenAreasForTesting(const QList<QRect>& available) { screenAreasForTesting() = available; }

}  // namespace tessaly
