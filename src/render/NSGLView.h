#pragma once
// The main window's live preview: an OpenGL widget that plays the show at
// 30 frames a second, kept in step with the clock, and turns mouse drags
// into pan or caption moves for the editing panels.
//
// A display link (a steady 60 Hz tick on the GUI thread) asks the view to
// draw while the main window controller says the preview plays; the
// director's pacing (DropOrPaddingFrame) decides whether a tick draws, and
// the renderer draws the frame into the widget's framebuffer, outside
// paintGL. When not playing, the view shows a still picture (the welcome
// picture) or black.
//
// On preparing its context the view creates the renderer and the director,
// and a main context sharing objects with its own, which the slide loaders
// and the exports share with. The application should set
// Qt::AA_ShareOpenGLContexts before it makes its QApplication, so moving
// the view to another window keeps its context's objects.
//
// Threads: the GUI thread only.

#include "render/TextureUploadGate.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QPointF>
#include <QSizeF>

#include <memory>

class QTextEdit;

namespace tessaly {

class DisplayLink;
class GLContext;
class OpenGLRenderObject;
class PreviewMainObject;
class SlideshowDirector;
class TextureObject;

// A drag of `delta` points in a view of `viewSize` points, in pixels of a
// 1920 x 1080 picture.
QPointF scaledDragDelta(QPointF delta, QSizeF viewSize);

class NSGLView : public QOpenGLWidget {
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

  // One display tick: draws when the controller says the preview plays.
  void getFrameForTime();
  // Lets the director's pacing skip the tick, or renders one frame.
  void drawView();

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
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
  bool playingFrames_ = false;  // the framebuffer holds a played frame
  // The played frame's turn at the texture gate, kept until the window has
  // composed it (the composition draws in the same share group).
  TextureUploadGate::Hold frameTurn_;
};

}  // namespace tessaly
