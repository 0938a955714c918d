#include "platform/desktop/WindowFrame.h"

#include <QWidget>

#include <algorithm>

namespace tessaly {

namespace {

bool hasFrame(const QWidget* window) { return window->frameGeometry().size() != window->size(); }

}  // namespace

QSize expectedFrameSize(const QWidget* window, const QWidget* like) {
  if (hasFrame(window)) return window->frameGeometry().size();
  return window->size() + like->frameGeometry().size() - like->geometry().size();
}

QPoint wholeInside(QPoint at, const QSize& frame, const QRect& available) {
  at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
  at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
  return at;
}

}  // namespace tessaly
