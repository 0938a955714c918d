#pragma once
// The native child window the preview draws into. The preview's frames go
// straight to this window's own buffers and it swaps them itself: the rest
// of the main window stays a plain raster window, so a played frame costs
// its drawing and one swap of the preview's area, not a composition and
// swap of the whole main window.
//
// The window takes no keyboard focus (the main window's keys keep working
// after a click on the preview); its mouse events go to the handler it is
// given, in the window's own coordinates; a second press soon after the
// first, near it, also gives a double click.
//
// Threads: the GUI thread only.

#include <QElapsedTimer>
#include <QPointF>
#include <QWindow>

#include <functional>

class QMouseEvent;

namespace tessaly {

class PreviewWindow : public QWindow {
 public:
  struct Handlers {
    // The window became visible on screen (or was uncovered) and needs a
    // picture.
    std::function<void()> exposed;
    // An update the owner asked for with requestUpdate() is due.
    std::function<void()> updateRequested;
    // The window's size changed (device-independent pixels).
    std::function<void()> resized;
    std::function<void(QMouseEvent*)> mouse;
  };

  explicit PreviewWindow(Handlers handlers);

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  Handlers handlers_;
  // The last press, to tell a double click.
  QElapsedTimer lastPress_;
  Qt::MouseButton lastButton_ = Qt::NoButton;
  QPointF lastPosition_;
};

}  // namespace tessaly
