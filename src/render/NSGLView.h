#pragma once
// The main window's live preview: plays the show at 30 frames a second,
// kept in step with the clock, and turns mouse drags into pan or caption
// moves for the editing panels.
//
// The view is a plain widget holding a native child window (PreviewWindow)
// with an OpenGL context of its own; frames are drawn into that window and
// swapped there, so Qt never composes the main window through OpenGL (that
// composition and the whole window's swap cost more than a frame's drawing
// under a software rasteriser). The drawing and the swap happen on a thread
// of the view's own (PreviewDrawThread), so the window stays free while a
// frame is made.
//
// A display link (a steady 60 Hz tick on the GUI thread) reads whether the
// main window controller says the preview plays and asks the drawing thread
// for a frame; there the director's pacing (DropOrPaddingFrame) decides
// whether the tick draws, and the renderer draws the frame, which is
// swapped at once. When not playing, the view shows a still picture (the
// welcome picture, a slide's still) or black, drawn on the same thread, and
// the navigation buttons' push and bounce (showStillAnimation): their
// pictures are made and drawn there, one per tick, paced by the clock.
//
// What the window shows is the drawing thread's: a still or animation
// handed over replaces a played frame, and a frame that was being drawn
// when a still was handed over (the play stopped) is dropped, not swapped
// over the still.
//
// When its window is first shown the view creates its context, the
// renderer and the director, and a main context sharing objects with its
// own, which the slide loaders and the exports share with. The context
// shares with Qt's global share context when the application set
// Qt::AA_ShareOpenGLContexts.
//
// Threads: the view's methods are called on the GUI thread. The view's
// context floats between that thread and the drawing thread: whoever holds
// makeCurrent()'s lock adopts it, so GUI work that needs it (a resize, the
// quit) waits for a frame being drawn, never the other way round.

#include <QImage>
#include <QWidget>
#include <QPointF>
#include <QSizeF>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QOpenGLContext;
class QTextEdit;
class QWindow;

namespace tessaly {

class DisplayLink;
class GLContext;
class OpenGLRenderObject;
class PreviewDrawThread;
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
  // black); a null picture shows black. Handed over while an animation runs,
  // it shows when the animation ends.
  void showStillImage(const QImage& picture);

  // The navigation buttons' push and bounce: `frames` pictures, each made
  // by picture(index) on the drawing thread (from what the function holds;
  // it must not touch state of other threads).
  // `still`, when given, makes the still the animation ends on (there too);
  // it is the still shown from now on, as a showStillImage() would be.
  struct StillAnimation {
    int frames = 0;
    std::function<QImage(int index)> picture;
    std::function<QImage()> still;
  };
  // Shows the animation's pictures one after the other on the drawing
  // thread, picture i at i / 60 s after the start (asked for at each display
  // tick; a picture whose time has passed is skipped, as late played frames
  // are), then the still. A new animation replaces one still running; a
  // played frame ends it.
  void showStillAnimation(StillAnimation animation);
  // True from showStillAnimation() until its last picture's time has passed
  // on the drawing thread (or a played frame ended it).
  bool isAnimating() const { return animating_.load(); }
  // The monotonic clock (seconds) the animations are paced by; tests swap
  // it. Null: the steady clock.
  void setAnimationClock(std::function<double()> clock);

  // What the window's last swap put on screen (set on the drawing thread).
  enum class Shows { Nothing, PlayedFrame, Still, AnimationPicture };
  Shows shows() const { return shows_.load(); }

  // Fits the 16:9 picture into the view again and stores the geometry on
  // the open project. The view does this itself when it is resized; a
  // project opened or made since has the default geometry until this runs.
  // Does nothing before the view has prepared its context.
  void reshape();

  // The native window the frames are drawn into; it receives the mouse.
  QWindow* previewWindow() const;

  // The view's own context: made when its window is first shown.
  bool isValid() const { return context_ != nullptr; }
  QOpenGLContext* context() const { return context_.get(); }
  // Makes the view's context current on its window, holding it from the
  // drawing thread until doneCurrent(); false before the context is made.
  bool makeCurrent();
  void doneCurrent();

  // Ends the display ticks and the drawing thread (waiting for a frame
  // being drawn); nothing is drawn afterwards. The quit calls it first.
  void stopDrawing();

  // One display tick: asks the drawing thread for a frame when the
  // controller says the preview plays.
  void getFrameForTime();
  // Lets the director's pacing skip the tick, or renders one frame, on the
  // calling thread (the drawing thread's job; benches call it directly).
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
  void windowExposed(bool shown);
  void windowResized();
  void requestStill();
  // Draws the animation picture due, or the still, into the window and
  // swaps it, when on screen (drawing thread).
  void paintStill();
  // drawView() with the playing state the last tick read.
  void drawFrame();
  void swap(Shows what);
  void forwardMouse(QMouseEvent* event);
  void prepareOpenGL();
  void initGL();
  // reshape() with the view's context already current.
  void reshapeCurrent();
  void drawStill();
  // Takes an animation handed over since the last job (drawing thread).
  void takeAnimation();
  // Draws the running animation's picture due now; false when nothing new
  // is due. Ends the animation once its last picture's time has passed.
  bool drawAnimationPicture();
  // The running animation ended (its time passed, or a played frame).
  void endAnimation();
  double animationNow();

  PreviewMainObject* slideshowMainObj_ = nullptr;
  std::unique_ptr<GLContext> mainContext_;
  std::unique_ptr<OpenGLRenderObject> renderer_;
  DisplayLink* displayLink_ = nullptr;  // child object
  std::mutex stillMutex_;  // guards still_, stillMaker_, stillChanged_, animation_, animationId_, animationClock_
  QImage still_;
  std::function<QImage()> stillMaker_;  // makes the still on the drawing thread, when set
  bool stillChanged_ = false;
  StillAnimation animation_;      // the last animation handed over
  quint64 animationId_ = 0;       // grows with each animation handed over
  std::function<double()> animationClock_;
  std::atomic<bool> animating_{false};
  // Grows with every still or animation handed over and every resize: each
  // replaces a played frame on screen.
  std::atomic<quint64> stillSerial_{0};
  QPointF lastDragPosition_;
  std::atomic<bool> playing_{false};  // what the last tick read
  std::atomic<Shows> shows_{Shows::Nothing};
  // Drawing thread only: what the window shows.
  std::unique_ptr<TextureObject> stillTexture_;
  std::unique_ptr<TextureObject> animationTexture_;
  bool playingFrames_ = false;  // a played frame
  quint64 paintedSerial_ = 0;   // the stillSerial_ the window's content follows
  struct RunningAnimation {
    quint64 id = 0;
    StillAnimation animation;
    double start = 0.0;
    int shown = -1;  // the picture on screen
  };
  std::unique_ptr<RunningAnimation> running_;
  std::atomic<bool> exposed_{false};
  PreviewWindow* window_ = nullptr;  // owned by its container
  QWidget* container_ = nullptr;     // child widget
  std::unique_ptr<QOpenGLContext> context_;
  std::recursive_mutex contextMutex_;  // held between makeCurrent() and doneCurrent()
  int contextDepth_ = 0;               // nested makeCurrent() calls of the holder
  std::unique_ptr<PreviewDrawThread> drawer_;
};

}  // namespace tessaly
