#include "app/MainWindowPopovers.h"

#include "controls/AWAttachedWindow.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace tessaly {

MainWindowPopovers::MainWindowPopovers(QWidget* mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {}

MainWindowPopovers::~MainWindowPopovers() {
  for (auto& w : windows_) {
    if (w) {
      w->removeEventFilter(this);
      w->hide();
      w->deleteLater();
    }
  }
}

AWAttachedWindow* MainWindowPopovers::open(Kind kind, QWidget* view, QPoint point, int side) {
  if (!view) return nullptr;
  closeAndForget(kind);
  AWAttachedWindow* window = AWAttachedWindow::create(view, point, mainWindow_, side, 0.0f);
  if (!window) return nullptr;
  windows_[kind] = window;
  keepOnScreen(window);
  window->installEventFilter(this);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

AWAttachedWindow* MainWindowPopovers::window(Kind kind) const { return windows_[kind]; }

bool MainWindowPopovers::isOpen(Kind kind) const { return windows_[kind] && windows_[kind]->isVisible(); }

QWidget* MainWindowPopovers::viewController(Kind kind) const {
  return windows_[kind] ? windows_[kind]->view() : nullptr;
}

void MainWindowPopovers::cloaseAttachedWindow(AWAttachedWindow* window) {
  if (!window) return;
  window->hide();
  raiseMainWindow();
}

void MainWindowPopovers::closeAndForget(Kind kind) {
  AWAttachedWindow* window = windows_[kind];
  if (!window) return;
  if (window->isVisible()) cloaseAttachedWindow(window);
  forget(kind);
}

void MainWindowPopovers::windowDidResignKey(AWAttachedWindow* window) {
  const int kind = kindOf(window);
  if (kind < 0 || !window->isVisible()) return;
  switch (kind) {
    case Share:
      closeAndForget(Share);
      break;
    case Theme:
      // Kept, closed: the theme button opens a fresh one (see open()).
      cloaseAttachedWindow(window);
      break;
    case MusicOptions:
    case PhotoMusicSync: {
      cloaseAttachedWindow(window);
      // One turn later, so the panel's own handler that moved the focus has
      // returned before its view controller goes.
      QPointer<AWAttachedWindow> closed(window);
      QPointer<MainWindowPopovers> self(this);
      QMetaObject::invokeMethod(
          this,
          [self, closed, kind] {
            if (self && closed && self->windows_[kind] == closed) self->forget(static_cast<Kind>(kind));
          },
          Qt::QueuedConnection);
      break;
    }
    case SetDuration:
    case SetTransition:
      closeAndForget(static_cast<Kind>(kind));
      if (refreshTimeline_) refreshTimeline_();
      break;
    default:
      break;
  }
}

bool MainWindowPopovers::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    // Escape, the window manager or the application's quit asks a pop-over
    // to close: its kind's clean-up runs now, as when it loses the focus,
    // and the close goes through. A refused close would cancel the quit
    // (it asks every window first). The window is only deleted later.
    auto* window = qobject_cast<AWAttachedWindow*>(watched);
    if (window && kindOf(window) >= 0) windowDidResignKey(window);
    return false;
  }
  if (event->type() == QEvent::WindowDeactivate) {
    auto* window = qobject_cast<AWAttachedWindow*>(watched);
    if (window && kindOf(window) >= 0) {
      // Not from inside the event delivery: closing hides and may delete the
      // window that is being told.
      QPointer<AWAttachedWindow> target(window);
      QMetaObject::invokeMethod(
          this, [this, target] { if (target && !target->isActiveWindow()) windowDidResignKey(target); },
          Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}

int MainWindowPopovers::kindOf(const AWAttachedWindow* window) const {
  if (!window) return -1;
  for (int k = 0; k < kKindCount; ++k) {
    if (windows_[k] == window) return k;
  }
  return -1;
}

void MainWindowPopovers::forget(Kind kind) {
  AWAttachedWindow* window = windows_[kind];
  windows_[kind] = nullptr;
  if (!window) return;
  window->removeEventFilter(this);
  window->hide();
  window->deleteLater();
}

void MainWindowPopovers::keepOnScreen(AWAttachedWindow* window) {
  if (!mainWindow_) return;
  const QScreen* screen = mainWindow_->screen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  const QRect frame = mainWindow_->window()->frameGeometry();
  // Inside the main window when there is room, else on the screen.
  const QRect inside = available.isEmpty() ? frame : frame & available;
  if (!window->placeInside(inside)) window->placeInside(available);
}

void MainWindowPopovers::raiseMainWindow() {
  if (!mainWindow_) return;
  mainWindow_->raise();
  mainWindow_->activateWindow();
}

}  // namespace tessaly
