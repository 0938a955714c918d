#pragma once
// The small editing panels the main window controller shows as pop-overs
// (AWAttachedWindow) pointing at places of the main window: the share
// choices, the theme list, the music options, the photo/music
// synchronisation, a slide's duration and a slide's transition. At most one
// of each kind exists. A pop-over closes as soon as it stops being the
// active window (the user clicked elsewhere, the main window included), and
// in the same way when Escape closes it.
//
// Each pop-over owns its view (and so a view controller that is the view);
// a forgotten pop-over is deleted one event-loop turn later, so a handler
// running inside it can finish first.
//
// Main thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <array>
#include <functional>

class QWidget;

namespace tessaly {

class AWAttachedWindow;

class MainWindowPopovers : public QObject {
  Q_OBJECT
 public:
  enum Kind {
    Share,           // attachedWindow
    Theme,           // attachedWindowTheme
    MusicOptions,    // attachedWindowMusicOptions (+ musicOptionsVC)
    PhotoMusicSync,  // attachedWindowPhotoMusicSync (+ photoMusicSyncVC)
    SetDuration,     // attachedWindowSetDuration
    SetTransition,   // attachedWindowSetTransition
  };
  static constexpr int kKindCount = 6;

  // `mainWindow` is the window the pop-overs are attached to (not owned).
  explicit MainWindowPopovers(QWidget* mainWindow, QObject* parent = nullptr);
  ~MainWindowPopovers() override;

  // Opens `view` in a pop-over of `kind` pointing at `point` (in the main
  // window's coordinates, y downwards) on `side` at distance 0, above the
  // main window, active and in front. Where the bubble on `side` would reach
  // past the main window (or, failing room there, the screen) another
  // placement beside the same point is taken. A pop-over of that kind still
  // held is closed and forgotten first. Answers the new pop-over.
  AWAttachedWindow* open(Kind kind, QWidget* view, QPoint point, int side);

  // The pop-over of that kind, or nullptr when none is held. A held pop-over
  // may be closed (the theme pop-over is kept after it closes).
  AWAttachedWindow* window(Kind kind) const;
  // Held and on screen.
  bool isOpen(Kind kind) const;
  // The view the pop-over shows (its view controller), nullptr when none.
  QWidget* viewController(Kind kind) const;

  // Closes one pop-over: takes it off the screen and away from the main
  // window, which becomes active and comes to the front. Does not forget it.
  void cloaseAttachedWindow(AWAttachedWindow* window);
  // Closes the pop-over of that kind (when open) and forgets it.
  void closeAndForget(Kind kind);

  // The pop-over `window` stopped being the active window:
  // - share, duration and transition: closed and forgotten (duration and
  //   transition then run the timeline-refresh handler);
  // - theme: closed;
  // - music options, synchronisation: closed, then forgotten with their view
  //   controller one event-loop turn later.
  void windowDidResignKey(AWAttachedWindow* window);

  // Run when the duration or transition pop-over closed by losing focus
  // (the controller redraws the timeline).
  void setTimelineRefreshHandler(std::function<void()> handler) { refreshTimeline_ = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int kindOf(const AWAttachedWindow* window) const;
  void forget(Kind kind);
  void raiseMainWindow();
  void keepOnScreen(AWAttachedWindow* window);

  QPointer<QWidget> mainWindow_;
  std::array<QPointer<AWAttachedWindow>, kKindCount> windows_;
  std::function<void()> refreshTimeline_;
};

}  // namespace tessaly
