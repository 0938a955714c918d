#pragma once
// The window manager's close request (the close box) for one top-level
// window, heard even while a modal window blocks that window. Qt drops a
// close request for a blocked window, so without this a person could not
// end the application from its main window while a run's progress window
// is up. On X11 the request is the WM_DELETE_WINDOW client message; on
// other platforms nothing is heard here (their requests reach the window as
// Qt delivers them).
//
// Main thread; needs a QGuiApplication, on which it installs itself for its
// life.

#include <QAbstractNativeEventFilter>

#include <functional>

class QWindow;

namespace tessaly {

class WindowCloseRequests : public QAbstractNativeEventFilter {
 public:
  // `window` answers the watched window (null before it exists);
  // `blockedClose` runs on the main thread, from the event loop, when the
  // window manager asks that window to close while a modal window blocks it.
  WindowCloseRequests(std::function<QWindow*()> window, std::function<void()> blockedClose);
  ~WindowCloseRequests() override;
  WindowCloseRequests(const WindowCloseRequests&) = delete;
  WindowCloseRequests& operator=(const WindowCloseRequests&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::function<QWindow*()> window_;
  std::function<void()> blockedClose_;
  unsigned int protocolsAtom_ = 0;  // WM_PROTOCOLS, and WM_DELETE_WINDOW in it
  unsigned int deleteAtom_ = 0;
};

}  // namespace tessaly
