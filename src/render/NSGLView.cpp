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

#include <utility>

namespace tessaly {

namespace {

constexpr int kEditingCaption = 2;
constexpr int kEditingPanZoom = 3;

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
  playingFrames_.store(false);  // the buffers were made anew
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
    stillChanged_ = true;
  }
  playingFrames_.store(false);
  requestStill();
}

void NSGLView::requestStill() {
  if (drawer_) drawer_->requestStill();
}

void NSGLView::presentNow() { paintStill(); }

void NSGLView::paintStill() {
  // A played frame stays until the next tick replaces it.
  if (playingFrames_.load() || !renderer_ || !exposed_.load()) return;
  if (!makeCurrent()) return;
  drawStill();
  swap();
  doneCurrent();
}

void NSGLView::swap() {
  context_->swapBuffers(window_);
  emit frameSwapped();
}

void NSGLView::drawStill() {
  QImage picture;
  bool changed = false;
  {
    std::lock_guard lock(stillMutex_);
    changed = std::exchange(stillChanged_, false);
    if (changed) picture = still_;
  }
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
  if (playing && drawer_) drawer_->requestFrame();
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
  if (!makeCurrent()) return;
  {
    // While a loader makes a texture the frame waits for the next tick (the
    // pacing catches up) rather than for the driver's lock; the turn is
    // kept through the swap.
    TextureUploadGate::Hold turn = TextureUploadGate::forFrame();
    if (turn.owns_lock()) {
      renderer_->setDefaultFBOName(context_->defaultFramebufferObject());
      if (renderer_->render(playing_.load())) {
        playingFrames_.store(true);
        swap();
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
