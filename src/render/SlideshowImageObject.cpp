#include "render/SlideshowImageObject.h"

#include "model/SlideshowProject.h"
#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/ShaderPrograms.h"
#include "render/SlideFrameProvider.h"
#include "render/StageBackground.h"
#include "render/TextureObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaly {

namespace {

// The caption quad along the bottom edge, fan order.
constexpr float kCaptionQuad[12] = {-1.0f, -0.8f, 0.0f, -1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, -0.8f, 0.0f};

}  // namespace

SlideshowImageObject::SlideshowImageObject() { initSlideshowParam(); }

void SlideshowImageObject::initSlideshowParam() {
  if (show_) {
    takeDrawing(*show_);
    return;
  }
  auto project = SlideshowProject::currentProject();
  if (!project) {
    drawing_ = slideItemData_ ? SlideDrawing::of(*slideItemData_) : SlideDrawing{};
    return;
  }
  takeDrawing(ShowSnapshot::of(project.get(), slideItemData_ ? QList<SlideItemPtr>{slideItemData_} : QList<SlideItemPtr>{}));
}

void SlideshowImageObject::takeDrawing(const ShowSnapshot& show) {
  nTotalFrames_ = static_cast<quint64>(show.transitionFrames / 2 + show.photoFrames);
  if (backgrondRender_) backgrondRender_->initParam();
  const SlideDrawing* drawing = show.drawingOf(slideItemData_);
  drawing_ = drawing ? *drawing : slideItemData_ ? SlideDrawing::of(*slideItemData_) : SlideDrawing{};
  // A slide not of the show (the DVD menu's) keeps the default span.
  if (drawing_.span >= 0) nTotalFrames_ = static_cast<quint64>(drawing_.span);
}

SlideshowImageObject::Motion SlideshowImageObject::motionAt(quint64 frame) const {
  Motion motion;
  if (!slideItemData_) return motion;
  const SlideDrawing& slide = drawing_;
  const float n = static_cast<float>(nTotalFrames_ > 0 ? nTotalFrames_ : 1);
  const float f = static_cast<float>(frame);
  motion.zoom = static_cast<float>(slide.zoomStart) + static_cast<float>(slide.zoomEnd - slide.zoomStart) / n * f;
  const QPointF start = slide.panStart, end = slide.panEnd;
  const float stepX = static_cast<float>(end.x() - start.x()) / n;
  const float stepY = static_cast<float>(end.y() - start.y()) / n;
  motion.x = static_cast<float>(start.x() + static_cast<double>(stepX * f));
  motion.y = static_cast<float>(start.y() + static_cast<double>(stepY * f));
  motion.angle = slide.turnStart +
                 (slide.turnEnd - slide.turnStart) / static_cast<double>(n) * static_cast<double>(frame);
  return motion;
}

SlideshowImageObject::Picture SlideshowImageObject::choosePicture(quint64 frame) const {
  Picture picture;
  picture.program = onetextureShader();
  if (!slideItemData_) return picture;
  SlideItem& slide = *slideItemData_;
  const qint32 type = drawing_.itemType;
  if (type == SlideItem::kItemTypeVideo || type == SlideItem::kItemTypeQuartzComposer) {
    SlideFrameProvider* provider = slideFrameProvider();
    const SlideFrame got = provider ? provider->frameForSlide(slide, frame,
                                                              static_cast<double>(frame) /
                                                                  static_cast<double>(SlideshowProject::ulFrameRate()))
                                    : SlideFrame{};
    if (got.texture != 0) {
      picture.texture = got.texture;
      picture.width = static_cast<float>(got.width);
      picture.height = static_cast<float>(got.height);
      picture.clip = got.clipFrame;
      picture.orientation = got.clipFrame ? got.orientation : 3;
      if (got.clipFrame) picture.program = onetextureShader_video();
      return picture;
    }
    // No picture of its own yet (the preview's decoder has not delivered the
    // clip's first): the slide's still picture stands in, when it has one.
  }
  if (const auto texture = slide.textureObj()) {
    picture.texture = texture->textureID();
    picture.width = texture->textWidth();
    picture.height = texture->textHeight();
    picture.opaque = texture->opaque();
  }
  return picture;
}

void SlideshowImageObject::rotateOperation(int frame, bool flip) {
  if (!slideItemData_) return;
  if (drawing_.turnStart == 0.0 && drawing_.turnEnd == 0.0) return;
  const double angle = motionAt(static_cast<quint64>(std::max(frame, 0))).angle;
  const float degrees = static_cast<float>(angle) * 180.0f / std::numbers::pi_v<float> * (flip ? 1.0f : -1.0f);
  esRotate(&modelView_, degrees, 0.0f, 0.0f, 1.0f);
}

void SlideshowImageObject::placePicture(const Picture& picture, const Motion& motion, float x, float y, float z,
                                        int frame, bool mirror) {
  esMatrixLoadIdentity(&modelView_);
  esTranslate(&modelView_, x, y, z);

  // A quad of unit half-diagonal with the picture's aspect, scaled so that
  // the picture's width (wider than the target) or height fills `zoom` times
  // the target's.
  const float w = picture.width > 0 ? picture.width : 1.0f;
  const float h = picture.height > 0 ? picture.height : 1.0f;
  const float theta = std::atan(h / w);
  const float c = std::cos(theta), s = std::sin(theta);
  const float quad[12] = {-c, s, 0.0f, -c, -s, 0.0f, c, -s, 0.0f, c, s, 0.0f};
  std::copy(quad, quad + 12, quad_);
  const float ratio = g_screenRatio.load();
  float zoom = motion.zoom;
  // A clip recorded a quarter turn away is turned back, so its other side
  // must fit.
  if (picture.clip && (picture.orientation == 0 || picture.orientation == 1)) zoom /= ratio;
  const float thetaScreen = std::atan(1.0f / ratio);
  if (thetaScreen > theta)
    esScale(&modelView_, zoom / c, ratio * zoom / c, 1.0f);
  else
    esScale(&modelView_, zoom / (s * ratio), zoom / s, 1.0f);

  rotateOperation(frame, mirror);
  if (picture.clip) {
    switch (picture.orientation) {
      case 0:
        esRotate(&modelView_, 90.0f, 0, 0, 1);
        if (mirror) esRotate(&modelView_, 180.0f, 0, 0, 1);
        break;
      case 1:
        esRotate(&modelView_, -90.0f, 0, 0, 1);
        if (mirror) esRotate(&modelView_, 180.0f, 0, 0, 1);
        break;
      case 2:
        esRotate(&modelView_, 180.0f, 0, 0, 1);
        break;
      default:
        break;
    }
  }
  projection_ = draw::standardProjection();
  mvp_ = draw::multiply(modelView_, projection_);
}

void SlideshowImageObject::clearWithBackground(bool flip, bool pictureCoversTarget) {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // The background's bottom layer clears the target itself: cleared once.
  const bool drawBackground = backgrondRender_ && !pictureCoversTarget;
  if (!drawBackground) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  // The layers of a slide (background, picture, caption) lie back to front
  // in drawing order, each nearer than the last: depth testing would pass
  // every fragment, so it is left off (and the depth stays cleared).
  glDisable(GL_DEPTH_TEST);
  if (drawBackground) backgrondRender_->DrawFlatLayer(flip);
}

bool SlideshowImageObject::coversTarget(const Picture& picture) const {
  if (!picture.opaque || picture.texture == 0 || !slideItemData_) return false;
  if (drawing_.turnStart != 0.0 || drawing_.turnEnd != 0.0) return false;
  // The quad's corners in normalised device coordinates (row vector times
  // the model-view-projection); without rotation it stays a rectangle. A
  // margin keeps pixels at the very edge from being left to the background.
  constexpr float kMargin = 1e-3f;
  float minX = 2.0f, maxX = -2.0f, minY = 2.0f, maxY = -2.0f;
  for (int corner = 0; corner < 4; ++corner) {
    const float* v = quad_ + corner * 3;
    float clip[4];
    for (int j = 0; j < 4; ++j) clip[j] = v[0] * mvp_.m[0][j] + v[1] * mvp_.m[1][j] + v[2] * mvp_.m[2][j] + mvp_.m[3][j];
    if (clip[3] <= 0.0f) return false;
    minX = std::min(minX, clip[0] / clip[3]);
    maxX = std::max(maxX, clip[0] / clip[3]);
    minY = std::min(minY, clip[1] / clip[3]);
    maxY = std::max(maxY, clip[1] / clip[3]);
  }
  return minX <= -1.0f - kMargin && maxX >= 1.0f + kMargin && minY <= -1.0f - kMargin && maxY >= 1.0f + kMargin;
}

void SlideshowImageObject::playSlideshow(quint64 frame, int textureUnit, bool flip, bool depth) {
  const Picture picture = choosePicture(frame);
  // Clip frames arrive the other way up from pictures.
  const bool mirror = picture.clip ? !flip : flip;
  const Motion motion = motionAt(frame);

  const float z = depth ? (bTextLayer_ ? -0.99999005f : -1.0f) : -1.00002f;
  placePicture(picture, motion, motion.x, mirror ? motion.y : -motion.y, z, static_cast<int>(frame), mirror);
  // An opaque picture over the whole target hides the background: it is not
  // drawn (the picture's pixels are the same either way).
  if (!bTextLayer_) clearWithBackground(flip, coversTarget(picture));
  // Over the cleared target and background an opaque picture blended with
  // (source alpha, one minus source alpha) is its own colour: drawn
  // without blending, the software renderer skips the background under it.
  if (picture.opaque && !bTextLayer_)
    glDisable(GL_BLEND);
  else
    glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ShaderProgramObject& program = *picture.program;
  program.useMe();
  draw::setMatrix(program, "mvp", mvp_);
  draw::bindTexture(program, "texture", textureUnit, picture.texture);
  draw::drawArrays(program, quad_, mirror ? draw::kUprightTexCoords : draw::kMirroredTexCoords);

  const quint64 quarter = nTotalFrames_ / 4;
  if (quarter <= frame && frame <= 3 * quarter) drawText(flip, static_cast<int>(frame));
}

void SlideshowImageObject::playSlideshowWithAlpha(quint64 frame, int textureUnit, float alpha) {
  const Picture picture = choosePicture(frame);
  const Motion motion = motionAt(frame);
  clearWithBackground(true);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The fade-in draws pictures the ordinary way; a clip's frame keeps its
  // own program and orientation.
  ShaderProgramObject& program = picture.clip ? *picture.program : *alphaTextureShader();
  program.useMe();
  const bool mirror = !picture.clip;
  placePicture(picture, motion, motion.x, mirror ? motion.y : -motion.y, -1.0f, static_cast<int>(frame), mirror);
  draw::setMatrix(program, "mvp", mvp_);
  draw::setFloat(program, "alpha", alpha);
  draw::bindTexture(program, "texture", textureUnit, picture.texture);
  draw::drawArrays(program, quad_, mirror ? draw::kUprightTexCoords : draw::kMirroredTexCoords);
}

void SlideshowImageObject::playSlideshowWithData(int frame, const MyMovement& movement, int textureUnit) {
  const quint64 f = static_cast<quint64>(std::max(frame, 0));
  const Picture picture = choosePicture(f);
  const Motion motion = motionAt(f);
  // Drawn over what lies behind it: an opaque picture needs no blending.
  if (picture.opaque)
    glDisable(GL_BLEND);
  else
    glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ShaderProgramObject& program = *picture.program;
  program.useMe();
  // Moved slides are drawn upright (these transitions draw straight into the
  // output), placed as the full draw places them; clip frames come the other
  // way up. The movement's second value moves the picture down.
  const bool mirror = !picture.clip;
  const float y = (mirror ? motion.y : -motion.y) - movement[1];
  placePicture(picture, motion, movement[0] + motion.x, y, movement[2] - static_cast<float>(1.00000002), frame,
               mirror);
  draw::setMatrix(program, "mvp", mvp_);
  draw::bindTexture(program, "texture", textureUnit, picture.texture);
  draw::drawArrays(program, quad_, mirror ? draw::kUprightTexCoords : draw::kMirroredTexCoords);
}

void SlideshowImageObject::drawText(bool flip, int frame) {
  if (!slideItemData_ || !drawing_.hasCaption) return;
  const auto caption = slideItemData_->textTextureObj();
  if (!caption || caption->textureID() == 0) return;

  const int quarter = static_cast<int>(nTotalFrames_ / 4);
  const int half = static_cast<int>(nTotalFrames_ / 2);
  const int r = frame - quarter;
  float y = 0.0f;
  if (half > 0) {
    if (r < half / 6)
      y = static_cast<float>(r) * 0.2f / static_cast<float>(half) * 6.0f - 0.2f;
    else if (static_cast<double>(r) > half / 6.0 * 5.0)
      y = static_cast<float>((r - half / 6.0 * 5.0) * -0.2 / half * 6.0);
  }
  // Drawn into a frame buffer (flip NO) the caption is mirrored vertically
  // like the picture, so it reads upright when the texture is sampled.
  float quad[12];
  std::copy(kCaptionQuad, kCaptionQuad + 12, quad);
  if (!flip) {
    for (int i = 1; i < 12; i += 3) quad[i] = -quad[i];
    y = -y;
  }
  esMatrixLoadIdentity(&modelView_);
  esTranslate(&modelView_, 0.0f, y, -1.0f);
  projection_ = draw::standardProjection();
  mvp_ = draw::multiply(modelView_, projection_);
  // Captions are ordinary pictures, whatever program drew the slide, and
  // blended over it (an opaque slide picture was drawn without blending).
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ShaderProgramObject& program = *onetextureShader();
  program.useMe();
  draw::setMatrix(program, "mvp", mvp_);
  draw::bindTexture(program, "texture", 6, caption->textureID());
  // The caption lies at the picture's depth: let it pass the depth test.
  glDepthFunc(GL_LEQUAL);
  draw::drawArrays(program, quad, flip ? draw::kUprightTexCoords : draw::kMirroredTexCoords);
  glDepthFunc(GL_LESS);
}

}  // namespace tessaly
