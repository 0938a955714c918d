#include "render/PreviewWindow.h"

#include "platform/gl/GLContext.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace tessaly {

PreviewWindow::PreviewWindow(Handlers handlers) : handlers_(std::move(handlers)) {
  setSurfaceType(QSurface::OpenGLSurface);
  QSurfaceFormat format = GLContext::defaultFormat();
  // The display tick paces the frames; a swap never waits for the screen's
  // refresh on the GUI thread.
  format.setSwapInterval(0);
  setFormat(format);
  setFlag(Qt::WindowDoesNotAcceptFocus);
}

void PreviewWindow::exposeEvent(QExposeEvent*) {
  if (isExposed() && handlers_.exposed) handlers_.exposed();
}

void PreviewWindow::resizeEvent(QResizeEvent*) {
  if (handlers_.resized) handlers_.resized();
}

bool PreviewWindow::event(QEvent* event) {
  if (event->type() == QEvent::UpdateRequest) {
    if (handlers_.updateRequested) handlers_.updateRequested();
    return true;
  }
  return QWindow::event(event);
}

void PreviewWindow::mousePressEvent(QMouseEvent* event) {
  if (!handlers_.mouse) return;
  handlers_.mouse(event);
  // Double clicks are told from the presses here: a plain window is not
  // sent one reliably on every platform.
  const QStyleHints* hints = QGuiApplication::styleHints();
  const bool second = lastPress_.isValid() && event->button() == lastButton_ &&
                      lastPress_.elapsed() <= hints->mouseDoubleClickInterval() &&
                      (event->position() - lastPosition_).manhattanLength() <= hints->mouseDoubleClickDistance();
  if (second) {
    lastPress_.invalidate();
    QMouseEvent twice(QEvent::MouseButtonDblClick, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    handlers_.mouse(&twice);
    return;
  }
  lastPress_.start();
  lastButton_ = event->button();
  lastPosition_ = event->position();
}

void PreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (handlers_.mouse) handlers_.mouse(event);
}

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
  if (handlers_.mouse) handlers_.mouse(event);
}

void PreviewWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // Made from the presses (mousePressEvent).
  event->accept();
}

}  // namespace tessaly
