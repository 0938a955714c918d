#pragma once
// OpenGL contexts for the renderer, its loaders and the export thread.
//
// Every context is OpenGL 2.1 in the compatibility profile (GLSL 1.20), with
// an offscreen surface of its own, and may share its objects (textures,
// programs, frame buffers, render buffers) with other contexts. Drawing goes
// into frame buffers, so the surface only serves to make the context current.
//
// Threads: a context floats between threads. makeCurrent() adopts it on the
// calling thread; doneCurrent() releases it so another thread may adopt it.
// It is current on at most one thread at a time (makeCurrent() on a second
// thread answers false while the first holds it).

#include <QSurfaceFormat>

#include <memory>

class QOpenGLContext;
class QOffscreenSurface;

namespace tessaly {

class GLContext {
 public:
  // OpenGL 2.1 compatibility profile, RGBA 8 bits each, 24-bit depth,
  // double buffered.
  static QSurfaceFormat defaultFormat();

  // A new context, sharing objects with `shareWith` when given. Callable from
  // any thread; the offscreen surface is made on the GUI thread (the call
  // waits for it there, so the caller must not hold anything the GUI thread
  // waits for). Answers nullptr when no context can be made. Needs a
  // QGuiApplication.
  static std::unique_ptr<GLContext> create(const GLContext* shareWith = nullptr);
  // The same, sharing objects with a context Qt made (a preview widget's).
  static std::unique_ptr<GLContext> createSharingWith(QOpenGLContext* shareWith);

  // Releases the context (doneCurrent first when it is current on this
  // thread). GL objects live on while another context of the share group
  // does. The surface is handed back to the GUI thread to be deleted there
  // (see deleteRetiredSurfaces()).
  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Makes the context current on the calling thread, adopting it when it is
  // free. False when another thread holds it or the surface is gone.
  bool makeCurrent();
  // Clears the current context of the calling thread and frees the context
  // for other threads.
  void doneCurrent();

  // True when the calling thread has some OpenGL context current (GL calls
  // would reach a context). False without an application object.
  static bool isAnyCurrent();

  // Deletes the surfaces of contexts released on other threads that the GUI
  // thread has not deleted yet. GUI thread. Their deletion is queued to the
  // GUI thread's event loop; a program whose loop has ended (the quit) calls
  // this once its threads are joined, and it runs again as the application
  // object goes (a post routine), so the surfaces of contexts released last
  // are deleted too.
  static void deleteRetiredSurfaces();

  QOpenGLContext* context() const { return context_.get(); }
  // The context's actual format (version, profile, depth size).
  QSurfaceFormat format() const;

 private:
  GLContext() = default;
  std::unique_ptr<QOpenGLContext> context_;
  QOffscreenSurface* surface_ = nullptr;  // lives on, and is deleted by, the GUI thread
};

// Makes `context` current for the lifetime of the guard, and done afterwards.
class GLContextScope {
 public:
  explicit GLContextScope(GLContext& context) : context_(context), ok_(context.makeCurrent()) {}
  ~GLContextScope() {
    if (ok_) context_.doneCurrent();
  }
  bool ok() const { return ok_; }

 private:
  GLContext& context_;
  bool ok_;
};

}  // namespace tessaly
