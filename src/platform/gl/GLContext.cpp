#include "platform/gl/GLContext.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <mutex>
#include <vector>

namespace tessaly {

namespace {

// Surfaces of contexts released off the GUI thread, waiting for it.
std::mutex g_retiredMutex;
std::vector<QOffscreenSurface*> g_retired;

}  // namespace

QSurfaceFormat GLContext::defaultFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(2, 1);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(24);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return format;
}

std::unique_ptr<GLContext> GLContext::create(const GLContext* shareWith) {
  return createSharingWith(shareWith ? shareWith->context_.get() : nullptr);
}

std::unique_ptr<GLContext> GLContext::createSharingWith(QOpenGLContext* shareWith) {
  if (!QGuiApplication::instance()) return nullptr;
  std::unique_ptr<GLContext> result(new GLContext);
  const QSurfaceFormat format = defaultFormat();

  // Offscreen surfaces may be backed by a hidden window: they must be made
  // (and deleted) on the GUI thread, and may then be used from any thread.
  QOffscreenSurface* surface = nullptr;
  Dispatch::syncMain([&] {
    // Surfaces retired after the GUI thread's loop last ran are deleted as
    // the application object goes, while its platform is still there.
    static QCoreApplication* cleanupFor = nullptr;
    if (cleanupFor != QCoreApplication::instance()) {
      cleanupFor = QCoreApplication::instance();
      qAddPostRoutine(&GLContext::deleteRetiredSurfaces);
    }
    surface = new QOffscreenSurface;
    surface->setFormat(format);
    surface->create();
  });
  result->surface_ = surface;
  if (!surface->isValid()) return nullptr;

  result->context_ = std::make_unique<QOpenGLContext>();
  result->context_->setFormat(format);
  if (shareWith) result->context_->setShareContext(shareWith);
  if (!result->context_->create()) return nullptr;
  // Qt answers no share context when the platform could not share.
  if (shareWith && !result->context_->shareContext()) return nullptr;
  // Qt refuses to make a context current on a thread other than the one it
  // belongs to. Leaving it without a thread lets whichever thread uses it
  // first adopt it.
  result->context_->moveToThread(nullptr);
  return result;
}

GLContext::~GLContext() {
  if (context_) {
    if (QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
    context_.reset();
  }
  if (surface_) {
    QOffscreenSurface* surface = surface_;
    if (Dispatch::isMainThread()) {
      delete surface;
    } else {
      // Never wait for the GUI thread here: a loader ends while the GUI
      // thread may be waiting for it to end. The surface is kept in the
      // retired list, not only in the queued call, so that it is still
      // deleted when the GUI thread's loop has already ended.
      {
        std::lock_guard lock(g_retiredMutex);
        g_retired.push_back(surface);
      }
      Dispatch::asyncMain([] { deleteRetiredSurfaces(); });
    }
  }
}

void GLContext::deleteRetiredSurfaces() {
  std::vector<QOffscreenSurface*> retired;
  {
    std::lock_guard lock(g_retiredMutex);
    retired.swap(g_retired);
  }
  for (QOffscreenSurface* surface : retired) delete surface;
}

bool GLContext::makeCurrent() {
  if (!context_ || !surface_) return false;
  QThread* here = QThread::currentThread();
  if (context_->thread() != here) {
    if (context_->thread() != nullptr) return false;  // another thread holds it
    context_->moveToThread(here);
  }
  return context_->makeCurrent(surface_);
}

void GLContext::doneCurrent() {
  if (!context_ || context_->thread() != QThread::currentThread()) return;
  if (QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
  context_->moveToThread(nullptr);
}

bool GLContext::isAnyCurrent() {
  // No context can be current without the application object; and once it
  // has gone (an object destroyed at program exit), Qt's record of current
  // contexts may have gone with it.
  if (!QCoreApplication::instance()) return false;
  return QOpenGLContext::currentContext() != nullptr;
}

QSurfaceFormat GLContext::format() const { return context_ ? context_->format() : QSurfaceFormat(); }

}  // namespace tessaly
