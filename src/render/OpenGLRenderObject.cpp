/*
 * Drives the preview's drawing. fitPreviewViewport computes a centred 16:9 rectangle inside the
 * view, and resizeWithWidth, render and drawStill each apply it as the GL viewport, so the rest of
 * the view stays black. The constructor sets the frame rate, the shared programs, the picture
 * hooks and the GL state. createTestProject makes the director, sized from the last stored view
 * size. render lets that director draw one frame into defaultFBOName_ while playing and not
 * exporting. Every call assumes the preview's context is current.
 */
#include "render/OpenGLRenderObject.h"

#include "model/SlideshowProject.h"
#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/PBufferRenderer.h"
#include "render/PreviewMainObject.h"
#include "render/RenderGlobals.h"
#include "render/RenderHooks.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"
#include "render/TextureObject.h"

namespace tessaly {

PreviewViewport fitPreviewViewport(quint32 w, quint32 h) {
  PreviewViewport v;
  // A zero side returns the all-zero viewport, and the height > 0 guards below then skip storing a
  // ratio.
  if (w == 0 || h == 0) return v;
  // The ratio is rounded to float on purpose: an exact 16:9 view then takes
  // the first branch, with the same result either way.
  const float r = static_cast<float>(static_cast<double>(w) / static_cast<double>(h));
  // Wider than 16:9: full height, narrower width. For example, 1920x800 gives r = 2.4, width =
  // 1280*800/720 = 1422, and x = (1920-1422)/2 = 249.
  if (r > 1.7777777777777777) {
    v.width = static_cast<int>(1280.0 * h / 720.0);
    v.height = static_cast<int>(h);
    v.x = (static_cast<int>(w) - v.width) / 2;
  } else {
    // Otherwise full width. For example, 800x600 gives width 800, height = 800*720/1280 = 450, and
    // y = (600-450)/2 = 75.
    v.width = static_cast<int>(w);
    v.height = static_cast<int>(w * 720.0 / 1280.0);
    v.y = (static_cast<int>(h) - v.height) / 2;
  }
  return v;
}

OpenGLRenderObject::OpenGLRenderObject(std::uint32_t defaultFBOName) : defaultFBOName_(defaultFBOName) {
  SlideshowProject::setULFrameRate(30);
  loadShaders();
  installSlidePictureHooks();
  installSlidePictureSources();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFBOName_);
  // Drains every pending GL error, so later glGetError checks see only their own errors.
  while (glGetError() != GL_NO_ERROR) {
  }
}

OpenGLRenderObject::~OpenGLRenderObject() = default;

bool OpenGLRenderObject::loadShaders() { return loadSharedShaderPrograms(); }

void OpenGLRenderObject::createTestProject() {
  if (mainObj_) mainObj_->refreshUIForOpenProject();
  // Uses whatever mainContext_ holds, so setMainContext must come before this call.
  director_ = SlideshowDirector::create(mainContext_);
  // Status 0 makes render return false, so the new director draws nothing until its status
  // changes.
  director_->setDirectorStatus(0);
  // Uses the stored view size, which is 100x100 until resizeWithWidth first runs.
  const PreviewViewport v = fitPreviewViewport(viewWidth_, viewHeight_);
  director_->setPreviewSize(v.width, v.height);
}

void OpenGLRenderObject::resizeWithWidth(quint32 w, quint32 h) {
  const PreviewViewport v = fitPreviewViewport(w, h);
  glViewport(v.x, v.y, v.width, v.height);
  viewWidth_ = w;
  // Stored so that render, drawStill and createTestProject fit the same viewport later.
  viewHeight_ = h;
  if (v.height > 0) g_screenRatio.store(static_cast<float>(v.width) / static_cast<float>(v.height));
  if (director_) director_->setPreviewSize(v.width, v.height);
  if (auto project = SlideshowProject::currentProject()) {
    project->setNScreenWidth(static_cast<int>(w));
    project->setNScreenHeight(static_cast<int>(h));
    project->setNWidthOpenGLView(v.width);
    project->setNHeightOpenGLView(v.height);
    project->setNXOpenGLView(v.x);
    project->setNYOpenGLView(v.y);
  }
}

bool OpenGLRenderObject::render(bool playing) {
  // An installed converter means an export owns the director; nothing is drawn.
  if (!director_ || director_->hasRgbConverterObject()) return false;
  if (!playing || director_->directorStatus() == 0) return false;
  auto project = SlideshowProject::currentProject();
  if (project && project->EncodingSlideshow()) return false;

  // The letterboxed viewport inside the view's framebuffer, bars black.
  const PreviewViewport v = fitPreviewViewport(viewWidth_, viewHeight_);
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFBOName_);
  glViewport(v.x, v.y, v.width, v.height);
  if (v.height > 0) g_screenRatio.store(static_cast<float>(v.width) / static_cast<float>(v.height));
  // Passed on every frame because setDefaultFBOName may change the target between frames.
  director_->setPreviewFramebuffer(defaultFBOName_);
  const quint64 before = director_->nCurrentFrame();
  director_->playOneFrame();
  glFlush();
  // A playOneFrame call that leaves the frame counter unchanged counts as not drawn.
  return director_->nCurrentFrame() != before;
}

}  // namespace tessaly

namespace tessaly {

void OpenGLRenderObject::drawStill(const TextureObject* picture) {
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFBOName_);
  // The whole view, bars included, is cleared before the viewport is narrowed to the picture.
  glViewport(0, 0, static_cast<GLsizei>(viewWidth_), static_cast<GLsizei>(viewHeight_));
  glEnable(GL_DEPTH_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // A null picture or texture 0 leaves the view plain black.
  if (!picture || picture->textureID() == 0) return;
  const PreviewViewport v = fitPreviewViewport(viewWidth_, viewHeight_);
  glViewport(v.x, v.y, v.width, v.height);
  ShaderProgramObject& program = *onetextureShader();
  program.useMe();
  draw::setMatrix(program, "mvp", draw::standardMvp(0.0f, 0.0f, -1.0f));
  // The picture's texture is bound to unit 0 for the one-texture program.
  draw::bindTexture(program, "texture", 0, picture->textureID());
  draw::drawArrays(program, draw::kFullQuad, draw::kUprightTexCoords);
  glFlush();
}

}  // namespace tessaly
