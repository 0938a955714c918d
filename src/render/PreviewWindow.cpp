#include "render/PreviewWindow.h"

#include "platform/gl/GLContext.h"

#include <QEvent>
#include <QMouseEvent>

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
  if (handlers_.mouse) handlers_.mouse(event);
}

void PreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (handlers_.mouse) handlers_.mouse(event);
}

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
  if (handlers_.mouse) handlers_.mouse(event);
}

void PreviewWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (handlers_.mouse) handlers_.mouse(event);
}

}  // namespace tessaly
