#pragma once
// The main window's live preview: plays the show at 30 frames a second,
// kept in step with the clock, and turns mouse drags into pan or caption
// moves for the editing panels.
//
// The view is a plain widget holding a native child window (PreviewWindow)
// with an OpenGL context of its own; frames are drawn into that window and
// swapped there, so Qt never composes the main window through OpenGL (that
// composition and the whole window's swap cost more than a frame's drawing
// under a software rasteriser).
//
// A display link (a steady 60 Hz tick on the GUI thread) asks the view to
// draw while the main window controller says the preview plays; the
// director's pacing (DropOrPaddingFrame) decides whether a tick draws, and
// the renderer draws the frame, which is swapped at once. When not playing,
// the view shows a still picture (the welcome picture) or black.
//
// When its window is first shown the view creates its context, the
// renderer and the director, and a main context sharing objects with its
// own, which the slide loaders and the exports share with. The context
// shares with Qt's global share context when the application set
// Qt::AA_ShareOpenGLContexts.
//
// Threads: the GUI thread only.

#include <QImage>
#include <QWidget>
#include <QPointF>
#include <QSizeF>

#include <memory>

class QOpenGLContext;
class QTextEdit;
class QWindow;

namespace tessaly {

class DisplayLink;
class GLContext;
class OpenGLRenderObject;
class PreviewMainObject;
class PreviewWindow;
class SlideshowDirector;
class TextureObject;

// A drag of `delta` points in a view of `viewSize` points, in pixels of a
// 1920 x 1080 picture.
QPointF scaledDragDelta(QPointF delta, QSizeF viewSize);

class NSGLView : public QWidget {
  Q_OBJECT

 public:
  explicit NSGLView(QWidget* parent = nullptr);
  ~NSGLView() override;

  // The main window controller (not owned); set before the view is shown.
  void setSlideshowMainObj(PreviewMainObject* main) { slideshowMainObj_ = main; }
  PreviewMainObject* slideshowMainObj() const { return slideshowMainObj_; }

  OpenGLRenderObject* renderer() const { return renderer_.get(); }
  std::shared_ptr<SlideshowDirector> director() const;
  // The context the loaders and exports share objects with; null before the
  // view has prepared its context.
  GLContext* mainContext() const { return mainContext_.get(); }
  DisplayLink* displayLink() const { return displayLink_; }

  // The picture shown while the preview does not play (fitted 16:9, over
  // black); a null picture shows black.
  void showStillImage(const QImage& picture);

  // Fits the 16:9 picture into the view again and stores the geometry on
  // the open project. The view does this itself when it is resized; a
  // project opened or made since has the default geometry until this runs.
  // Does nothing before the view has prepared its context.
  void reshape();

  // Draws the still picture now (animation frames shown one after the
  // other); does nothing before the view's window is on screen.
  void presentNow();

  // The native window the frames are drawn into; it receives the mouse.
  QWindow* previewWindow() const;

  // The view's own context: made when its window is first shown.
  bool isValid() const { return context_ != nullptr; }
  QOpenGLContext* context() const { return context_.get(); }
  // Makes the view's context current on its window; false before the
  // context is made.
  bool makeCurrent();
  void doneCurrent();

  // One display tick: draws when the controller says the preview plays.
  void getFrameForTime();
  // Lets the director's pacing skip the tick, or renders one frame.
  void drawView();

 signals:
  // A frame or still was swapped to the screen.
  void frameSwapped();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void windowExposed();
  void windowResized();
  // Draws the still into the window and swaps it, when on screen.
  void paintStill();
  void swap();
  void forwardMouse(QMouseEvent* event);
  void prepareOpenGL();
  void initGL();
  // reshape() with the view's context already current.
  void reshapeCurrent();
  void drawStill();

  PreviewMainObject* slideshowMainObj_ = nullptr;
  std::unique_ptr<GLContext> mainContext_;
  std::unique_ptr<OpenGLRenderObject> renderer_;
  DisplayLink* displayLink_ = nullptr;  // child object
  QImage still_;
  bool stillChanged_ = false;
  std::unique_ptr<TextureObject> stillTexture_;
  QPointF lastDragPosition_;
  bool playingFrames_ = false;  // the window shows a played frame
  PreviewWindow* window_ = nullptr;  // owned by its container
  QWidget* container_ = nullptr;     // child widget
  std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace tessaly
