#include "render/NSGLView.h"

#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/gl/DisplayLink.h"
#include "platform/gl/GLContext.h"
#include "render/OpenGLRenderObject.h"
#include "render/PreviewMainObject.h"
#include "render/RenderConstants.h"
#include "render/RenderGlobals.h"
#include "render/SlideshowDirector.h"
#include "render/TextureObject.h"

#include <QMouseEvent>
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

NSGLView::NSGLView(QWidget* parent) : QOpenGLWidget(parent) {
  QSurfaceFormat format = GLContext::defaultFormat();
  format.setSwapInterval(1);
  setFormat(format);
  // Frames are drawn on display ticks, outside paintGL: the framebuffer must
  // keep them between paints.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  displayLink_ = new DisplayLink([this] { getFrameForTime(); }, this);
  connect(this, &QOpenGLWidget::frameSwapped, this, [this] { frameTurn_ = {}; });
}

NSGLView::~NSGLView() {
  displayLink_->stop();
  frameTurn_ = {};  // the loaders joined below may be waiting for it
  // GL objects go with the view's context current.
  makeCurrent();
  if (renderer_) {
    if (auto director = renderer_->director()) director->stop();
    renderer_.reset();
  }
  stillTexture_.reset();
  doneCurrent();
  mainContext_.reset();
}

std::shared_ptr<SlideshowDirector> NSGLView::director() const {
  return renderer_ ? renderer_->director() : nullptr;
}

void NSGLView::initializeGL() { prepareOpenGL(); }

void NSGLView::prepareOpenGL() {
  initGL();
  displayLink_->start();
  if (slideshowMainObj_) {
    slideshowMainObj_->setDisplayLink(displayLink_);
    slideshowMainObj_->clearOpenGLWindow();
  }
}

void NSGLView::initGL() {
  mainContext_ = GLContext::createSharingWith(context());
  // Creating the main context may have touched the current context.
  makeCurrent();
  renderer_ = std::make_unique<OpenGLRenderObject>(defaultFramebufferObject());
  renderer_->setMainContext(mainContext_.get());
  renderer_->setMainObj(slideshowMainObj_);
  reshapeCurrent();
  renderer_->createTestProject();
  if (slideshowMainObj_) {
    slideshowMainObj_->setDirector(renderer_->director());
    slideshowMainObj_->setOpengGLView(this);
  }
  gRetinaScaleFactor.store(static_cast<float>(devicePixelRatioF()));
}

void NSGLView::reshape() {
  if (!renderer_) return;
  makeCurrent();
  reshapeCurrent();
  doneCurrent();
}

void NSGLView::reshapeCurrent() {
  if (!renderer_) return;
  const qreal scale = devicePixelRatioF();
  renderer_->setDefaultFBOName(defaultFramebufferObject());
  renderer_->resizeWithWidth(static_cast<quint32>(width() * scale), static_cast<quint32>(height() * scale));
}

void NSGLView::resizeGL(int, int) {
  reshapeCurrent();
  playingFrames_ = false;  // the framebuffer was made anew
}

void NSGLView::paintGL() {
  // A played frame stays until the next tick replaces it.
  if (playingFrames_) return;
  drawStill();
}

void NSGLView::showStillImage(const QImage& picture) {
  still_ = picture;
  stillChanged_ = true;
  playingFrames_ = false;
  update();
}

void NSGLView::drawStill() {
  if (!renderer_) return;
  if (stillChanged_) {
    stillTexture_.reset();
    if (!still_.isNull()) {
      stillTexture_ = std::make_unique<TextureObject>();
      stillTexture_->LoadCIImage(still_);
    }
    stillChanged_ = false;
  }
  renderer_->setDefaultFBOName(defaultFramebufferObject());
  renderer_->drawStill(stillTexture_.get());
}

void NSGLView::getFrameForTime() {
  // A frame the window never composed (a hidden view) gives its turn back
  // by the next tick.
  frameTurn_ = {};
  if (slideshowMainObj_ && slideshowMainObj_->m_bPlaying()) drawView();
}

void NSGLView::drawView() {
  if (!renderer_) return;
  std::shared_ptr<SlideshowDirector> director = renderer_->director();
  if (director && director->directorStatus() == 1 && director->DropOrPaddingFrame()) return;
  // While a loader makes a texture the frame waits for the next tick (the
  // pacing catches up) rather than for the driver's lock.
  TextureUploadGate::Hold turn = TextureUploadGate::forFrame();
  if (!turn.owns_lock()) return;
  makeCurrent();
  renderer_->setDefaultFBOName(defaultFramebufferObject());
  const bool drew = renderer_->render();
  doneCurrent();
  if (drew) {
    playingFrames_ = true;
    frameTurn_ = std::move(turn);
    update();
  }
}

void NSGLView::mousePressEvent(QMouseEvent* event) {
  lastDragPosition_ = event->position();
  QOpenGLWidget::mousePressEvent(event);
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
  text->show();
}

}  // namespace tessaly
