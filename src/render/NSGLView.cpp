#include "render/NSGLView.h"

#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/gl/DisplayLink.h"
#include "platform/gl/GLContext.h"
#include "render/OpenGLRenderObject.h"
#include "render/PreviewDrawThread.h"
#include "render/PreviewMainObject.h"
#include "render/PreviewWindow.h"
#include "render/RenderConstants.h"
#include "render/RenderGlobals.h"
#include "render/SlideshowDirector.h"
#include "render/TextureObject.h"
#include "render/TextureUploadGate.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTextEdit>
#include <QThread>

#include <chrono>
#include <utility>

namespace tessaly {

namespace {

constexpr int kEditingCaption = 2;
constexpr int kEditingPanZoom = 3;
// Pictures of a still animation a second.
constexpr double kAnimationRate = 60.0;

}  // namespace

QPointF scaledDragDelta(QPointF delta, QSizeF viewSize) {
  const double w = viewSize.width() > 0 ? viewSize.width() : 1.0;
  const double h = viewSize.height() > 0 ? viewSize.height() : 1.0;
  return {static_cast<float>(delta.x() * 1920.0 / w), static_cast<float>(delta.y() * 1080.0 / h)};
}

NSGLView::NSGLView(QWidget* parent) : QWidget(parent) {
  PreviewWindow::Handlers handlers;
  handlers.exposed = [this](bool shown) { windowExposed(shown); };
  handlers.updateRequested = [this] { requestStill(); };
  handlers.resized = [this] { windowResized(); };
  handlers.mouse = [this](QMouseEvent* event) { forwardMouse(event); };
  window_ = new PreviewWindow(std::move(handlers));
  container_ = QWidget::createWindowContainer(window_, this);
  container_->setFocusPolicy(Qt::NoFocus);
  container_->setGeometry(rect());
  displayLink_ = new DisplayLink([this] { getFrameForTime(); }, this);
}

NSGLView::~NSGLView() {
  stopDrawing();
  // GL objects go with the view's context current.
  if (makeCurrent()) {
    if (renderer_) {
      if (auto director = renderer_->director()) director->stop();
      renderer_.reset();
    }
    stillTexture_.reset();
    animationTexture_.reset();
    doneCurrent();
  }
  mainContext_.reset();
  context_.reset();
}

void NSGLView::stopDrawing() {
  displayLink_->stop();
  if (drawer_) drawer_->stop();
}

std::shared_ptr<SlideshowDirector> NSGLView::director() const {
  return renderer_ ? renderer_->director() : nullptr;
}

QWindow* NSGLView::previewWindow() const { return window_; }

bool NSGLView::makeCurrent() {
  if (!context_) return false;
  contextMutex_.lock();
  if (contextDepth_++ > 0) return true;
  // The context floats between the GUI thread and the drawing thread: the
  // holder of the lock adopts it.
  QThread* here = QThread::currentThread();
  if (context_->thread() != here) context_->moveToThread(here);
  if (context_->makeCurrent(window_)) return true;
  --contextDepth_;
  context_->moveToThread(nullptr);
  contextMutex_.unlock();
  return false;
}

void NSGLView::doneCurrent() {
  // Only the thread that made the context current calls this.
  if (!context_) return;
  if (--contextDepth_ == 0) {
    context_->doneCurrent();
    context_->moveToThread(nullptr);
  }
  contextMutex_.unlock();
}

void NSGLView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  container_->setGeometry(rect());
}

void NSGLView::windowExposed(bool shown) {
  exposed_.store(shown);
  if (!shown) return;
  if (!context_) {
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(window_->requestedFormat());
    if (QOpenGLContext* shared = QOpenGLContext::globalShareContext()) context->setShareContext(shared);
    if (!context->create()) {
      qWarning("The preview could not make an OpenGL context.");
      return;
    }
    context_ = std::move(context);
    prepareOpenGL();
    drawer_ = std::make_unique<PreviewDrawThread>(PreviewDrawThread::Jobs{
        [this] { drawFrame(); },
        [this] { paintStill(); },
    });
  }
  // A played frame is replaced by the next tick; otherwise the still.
  requestStill();
}

void NSGLView::windowResized() {
  if (!makeCurrent()) return;
  reshapeCurrent();
  doneCurrent();
  // The buffers were made anew: a played frame is gone. While the show
  // plays its next frame is drawn at the new size (the still chosen before
  // the play must not come back); otherwise the still is drawn again.
  if (drawer_ && slideshowMainObj_ && slideshowMainObj_->m_bPlaying()) {
    drawer_->requestFrame();
    return;
  }
  stillSerial_.fetch_add(1);
  requestStill();
}

void NSGLView::prepareOpenGL() {
  initGL();
  displayLink_->start();
  if (slideshowMainObj_) {
    slideshowMainObj_->setDisplayLink(displayLink_);
    slideshowMainObj_->clearOpenGLWindow();
  }
}

void NSGLView::initGL() {
  mainContext_ = GLContext::createSharingWith(context_.get());
  if (!makeCurrent()) return;
  renderer_ = std::make_unique<OpenGLRenderObject>(context_->defaultFramebufferObject());
  renderer_->setMainContext(mainContext_.get());
  renderer_->setMainObj(slideshowMainObj_);
  reshapeCurrent();
  renderer_->createTestProject();
  if (slideshowMainObj_) {
    slideshowMainObj_->setDirector(renderer_->director());
    slideshowMainObj_->setOpengGLView(this);
  }
  gRetinaScaleFactor.store(static_cast<float>(window_->devicePixelRatio()));
  doneCurrent();
}

void NSGLView::reshape() {
  if (!makeCurrent()) return;
  reshapeCurrent();
  doneCurrent();
}

void NSGLView::reshapeCurrent() {
  if (!renderer_) return;
  const qreal scale = window_->devicePixelRatio();
  renderer_->setDefaultFBOName(context_->defaultFramebufferObject());
  renderer_->resizeWithWidth(static_cast<quint32>(window_->width() * scale),
                             static_cast<quint32>(window_->height() * scale));
}

void NSGLView::showStillImage(const QImage& picture) {
  {
    std::lock_guard lock(stillMutex_);
    still_ = picture;
    stillMaker_ = nullptr;
    stillChanged_ = true;
  }
  stillSerial_.fetch_add(1);
  requestStill();
}

void NSGLView::showStillAnimation(StillAnimation animation) {
  if (animation.frames <= 0 || !animation.picture) return;
  {
    std::lock_guard lock(stillMutex_);
    if (animation.still) {
      still_ = QImage();
      stillMaker_ = std::move(animation.still);
      stillChanged_ = true;
    }
    animation_ = std::move(animation);
    ++animationId_;
    animating_.store(true);
  }
  stillSerial_.fetch_add(1);
  requestStill();
}

void NSGLView::setAnimationClock(std::function<double()> clock) {
  std::lock_guard lock(stillMutex_);
  animationClock_ = std::move(clock);
}

double NSGLView::animationNow() {
  std::function<double()> clock;
  {
    std::lock_guard lock(stillMutex_);
    clock = animationClock_;
  }
  if (clock) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void NSGLView::requestStill() {
  if (drawer_) drawer_->requestStill();
}

void NSGLView::paintStill() {
  // A still or animation handed over since the last job replaces a played
  // frame; a plain repaint (the window exposed) leaves the played frame
  // until the next tick replaces it.
  const quint64 serial = stillSerial_.load();
  if (serial != paintedSerial_) {
    paintedSerial_ = serial;
    playingFrames_ = false;
  }
  takeAnimation();
  if (!renderer_ || !exposed_.load()) {
    endAnimation();  // nothing on screen to move
    return;
  }
  if (playingFrames_ || !makeCurrent()) return;
  if (running_ && drawAnimationPicture()) {
    swap(Shows::AnimationPicture);
  } else if (!running_) {
    animationTexture_.reset();
    drawStill();
    swap(Shows::Still);
  }
  doneCurrent();
}

void NSGLView::takeAnimation() {
  std::lock_guard lock(stillMutex_);
  if (!animating_.load() || (running_ && running_->id == animationId_)) return;
  auto running = std::make_unique<RunningAnimation>();
  running->id = animationId_;
  running->animation = animation_;
  running_ = std::move(running);
  // The clock is read outside the lock (a test's clock may take it).
  running_->start = -1.0;
}

bool NSGLView::drawAnimationPicture() {
  const double now = animationNow();
  if (running_->start < 0.0) running_->start = now;
  const double elapsed = std::max(0.0, now - running_->start);
  const int due = static_cast<int>(elapsed * kAnimationRate);
  if (due >= running_->animation.frames) {
    endAnimation();
    return false;
  }
  if (due == running_->shown) return false;  // the picture on screen is still due
  const QImage picture = running_->animation.picture(due);
  running_->shown = due;
  if (!animationTexture_) animationTexture_ = std::make_unique<TextureObject>();
  animationTexture_->LoadCIImage(picture);
  renderer_->setDefaultFBOName(context_->defaultFramebufferObject());
  renderer_->drawStill(animationTexture_.get());
  return true;
}

void NSGLView::endAnimation() {
  if (!running_) return;
  {
    std::lock_guard lock(stillMutex_);
    // An animation handed over meanwhile goes on.
    if (animationId_ == running_->id) {
      animating_.store(false);
      animation_ = {};
    }
  }
  // Its texture goes with the next still drawn (a context current).
  running_.reset();
}

void NSGLView::swap(Shows what) {
  context_->swapBuffers(window_);
  shows_.store(what);
  emit frameSwapped();
}

void NSGLView::drawStill() {
  QImage picture;
  std::function<QImage()> maker;
  bool changed = false;
  {
    std::lock_guard lock(stillMutex_);
    changed = std::exchange(stillChanged_, false);
    if (changed) {
      picture = still_;
      maker = stillMaker_;
    }
  }
  if (maker) picture = maker();
  if (changed) {
    stillTexture_.reset();
    if (!picture.isNull()) {
      stillTexture_ = std::make_unique<TextureObject>();
      stillTexture_->LoadCIImage(picture);
    }
  }
  renderer_->setDefaultFBOName(context_->defaultFramebufferObject());
  renderer_->drawStill(stillTexture_.get());
}

void NSGLView::getFrameForTime() {
  const bool playing = slideshowMainObj_ && slideshowMainObj_->m_bPlaying();
  playing_.store(playing);
  if (!drawer_) return;
  // An animation's next picture, until a played frame ends it.
  if (animating_.load()) drawer_->requestStill();
  if (playing) drawer_->requestFrame();
}

void NSGLView::drawView() {
  playing_.store(slideshowMainObj_ && slideshowMainObj_->m_bPlaying());
  drawFrame();
}

void NSGLView::drawFrame() {
  if (!renderer_ || !exposed_.load()) return;
  std::shared_ptr<SlideshowDirector> director = renderer_->director();
  if (director && director->directorStatus() == 1 && director->DropOrPaddingFrame()) return;
  // The context first, then the texture turn: the GUI thread's work with
  // the context (a still, a resize) may make textures, which waits for the
  // turn, so taking them the other way round could hold both threads.
  // A still handed over while this frame is drawn (the play stopped) takes
  // the window: the frame is then dropped, and the still's job follows.
  const quint64 serial = stillSerial_.load();
  if (!makeCurrent()) return;
  {
    // While a loader makes a texture the frame waits for the next tick (the
    // pacing catches up) rather than for the driver's lock; the turn is
    // kept through the swap.
    TextureUploadGate::Hold turn = TextureUploadGate::forFrame();
    if (turn.owns_lock()) {
      renderer_->setDefaultFBOName(context_->defaultFramebufferObject());
      if (renderer_->render(playing_.load()) && stillSerial_.load() == serial) {
        playingFrames_ = true;
        endAnimation();
        animationTexture_.reset();
        swap(Shows::PlayedFrame);
      }
    }
  }
  doneCurrent();
}

void NSGLView::forwardMouse(QMouseEvent* event) {
  // The window fills the view: its coordinates are the view's.
  QMouseEvent copy(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                   event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
  QCoreApplication::sendEvent(this, &copy);
}

void NSGLView::mousePressEvent(QMouseEvent* event) {
  lastDragPosition_ = event->position();
  QWidget::mousePressEvent(event);
}

void NSGLView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;  // plain moves do nothing
  const QPointF delta = event->position() - lastDragPosition_;
  lastDragPosition_ = event->position();
  const QPointF scaled = scaledDragDelta(delta, size());
  auto project = SlideshowProject::currentProject();
  const int mode = project ? project->nCurrentStatus() : 0;
  using namespace render;
  if (mode == kEditingPanZoom) {
    NotificationCenter::defaultCenter().post(
        kNotifyPanZoomChanged, QVariantMap{{kDragName, kDragPan},
                                           {kDragValue, 0.0},
                                           {kDragDeltaX, static_cast<double>(scaled.x())},
                                           {kDragDeltaY, static_cast<double>(scaled.y())}});
  } else if (mode == kEditingCaption) {
    NotificationCenter::defaultCenter().post(
        kNotifyTextPositionChanged,
        QVariantMap{{kDragName, kDragPan},
                    {kDragDeltaX, static_cast<double>(scaled.x())},
                    {kDragDeltaY, static_cast<double>(scaled.y())}});
  }
}

void NSGLView::mouseDoubleClickEvent(QMouseEvent* event) {
  auto* text = new QTextEdit(this);
  text->setPlainText(render::kDoubleClickText);
  text->setGeometry(QRect(event->position().toPoint(), QSize(200, 50)));
  // A window of its own, raised, or the preview's window would cover it
  // (the view and its ancestors stay plain widgets).
  text->setAttribute(Qt::WA_DontCreateNativeAncestors);
  text->setAttribute(Qt::WA_NativeWindow);
  text->show();
  text->raise();
}

}  // namespace tessaly
