#include "render/NSGLView.h"

#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/gl/DisplayLink.h"
#include "platform/gl/GLContext.h"
#include "render/OpenGLRenderObject.h"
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
  handlers.exposed = [this] { windowExposed(); };
  handlers.updateRequested = [this] { paintStill(); };
  handlers.resized = [this] { windowResized(); };
  handlers.mouse = [this](QMouseEvent* event) { forwardMouse(event); };
  window_ = new PreviewWindow(std::move(handlers));
  container_ = QWidget::createWindowContainer(window_, this);
  container_->setFocusPolicy(Qt::NoFocus);
  container_->setGeometry(rect());
  displayLink_ = new DisplayLink([this] { getFrameForTime(); }, this);
}

NSGLView::~NSGLView() {
  displayLink_->stop();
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

std::shared_ptr<SlideshowDirector> NSGLView::director() const {
  return renderer_ ? renderer_->director() : nullptr;
}

QWindow* NSGLView::previewWindow() const { return window_; }

bool NSGLView::makeCurrent() { return context_ && context_->makeCurrent(window_); }

void NSGLView::doneCurrent() {
  if (context_) context_->doneCurrent();
}

void NSGLView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  container_->setGeometry(rect());
}

void NSGLView::windowExposed() {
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
  }
  // A played frame is replaced by the next tick; otherwise the still.
  if (!playingFrames_) paintStill();
}

void NSGLView::windowResized() {
  if (!makeCurrent()) return;
  reshapeCurrent();
  doneCurrent();
  playingFrames_ = false;  // the buffers were made anew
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
  // Creating the main context may have touched the current context.
  makeCurrent();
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
  still_ = picture;
  stillChanged_ = true;
  playingFrames_ = false;
  window_->requestUpdate();
}

void NSGLView::presentNow() {
  if (!playingFrames_) paintStill();
}

void NSGLView::paintStill() {
  // A played frame stays until the next tick replaces it.
  if (playingFrames_ || !renderer_ || !window_->isExposed()) return;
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
  if (stillChanged_) {
    stillTexture_.reset();
    if (!still_.isNull()) {
      stillTexture_ = std::make_unique<TextureObject>();
      stillTexture_->LoadCIImage(still_);
    }
    stillChanged_ = false;
  }
  renderer_->setDefaultFBOName(context_->defaultFramebufferObject());
  renderer_->drawStill(stillTexture_.get());
}

void NSGLView::getFrameForTime() {
  if (slideshowMainObj_ && slideshowMainObj_->m_bPlaying()) drawView();
}

void NSGLView::drawView() {
  if (!renderer_ || !window_->isExposed()) return;
  std::shared_ptr<SlideshowDirector> director = renderer_->director();
  if (director && director->directorStatus() == 1 && director->DropOrPaddingFrame()) return;
  // While a loader makes a texture the frame waits for the next tick (the
  // pacing catches up) rather than for the driver's lock; the turn is kept
  // through the swap.
  TextureUploadGate::Hold turn = TextureUploadGate::forFrame();
  if (!turn.owns_lock()) return;
  if (!makeCurrent()) return;
  renderer_->setDefaultFBOName(context_->defaultFramebufferObject());
  const bool drew = renderer_->render();
  if (drew) {
    playingFrames_ = true;
    swap();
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
