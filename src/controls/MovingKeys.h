#pragma once
// The keys a control moves within itself with: the arrows, Home, End and
// the page keys. A window's shortcut on one of them gives way to a focused
// control that uses it (the main window, the pop-over bubble).

#include <Qt>

namespace tessaly {

inline bool isMovingKey(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace tessaly
