// Frames per second of the director alone drawing a looping photo show
// (pan and zoom, blurred per-slide backgrounds, random transitions) into an
// offscreen target at each export size, against a baseline measured in the
// same run at the same size: clearing the target and drawing one
// full-target picture. The slide loader runs as in an export; read-back and
// encoding are not included.
//
// Usage: director_bench [frames]   (default 300 per size; needs a display,
// e.g. under xvfb-run).

#include "model/SlideshowProject.h"
#include "platform/decode/InProcessDecoding.h"
#include "platform/gl/GLContext.h"
#include "render/DrawHelpers.h"
#include "render/FrameBufferObject.h"
#include "render/FrameConverterTarget.h"
#include "render/GLHeaders.h"
#include "render/PBufferRenderer.h"
#include "render/RenderGlobals.h"
#include "render/RenderHooks.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"
#include "render/TextureObject.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace tessaly;

namespace {

class BenchTarget : public FrameConverterTarget {
 public:
  BenchTarget(int w, int h) { fbo_.initFBOWithWidth(w, h); }
  void switchOffScreenFBO() override { fbo_.switchToFBO(); }
  FrameBufferObject* fboOffScreen() const override { return const_cast<FrameBufferObject*>(&fbo_); }

 private:
  FrameBufferObject fbo_;
};

QImage gradient(const QColor& from, const QColor& to, int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, from);
  g.setColorAt(1, to);
  painter.fillRect(picture.rect(), g);
  return picture;
}

// Frames a second of `drawFrame` over `frames` frames (after one warm-up).
double framesPerSecond(int frames, const std::function<void()>& drawFrame) {
  drawFrame();
  glFinish();
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < frames; ++i) drawFrame();
  glFinish();
  return frames / (static_cast<double>(timer.nsecsElapsed()) / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  qputenv("TESSALY_TMPDIR", home.path().toLocal8Bit());
  QGuiApplication app(argc, argv);
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 300;

  auto context = GLContext::create();
  if (!context || !context->makeCurrent() || !loadSharedShaderPrograms()) {
    std::fprintf(stderr, "no OpenGL context or programs\n");
    return 1;
  }
  installSlidePictureHooks();
  installSlidePictureSources();
  auto project = SlideshowProject::mainProject();
  project->themeManger()->setCurrentThemeID(0);  // blurred backgrounds, zoom in and out
  project->setBPlayLoop(true);
  const QColor colours[][2] = {{Qt::darkRed, Qt::yellow}, {Qt::darkBlue, Qt::cyan}, {Qt::darkGreen, Qt::white},
                               {Qt::black, Qt::magenta}};
  int n = 0;
  for (const auto& pair : colours) {
    auto slide = std::make_shared<SlideItem>();
    const QString name = QString("qmr_bench_%1.jpg").arg(n);
    const QString background = QString("qmr_bk_bench_%1.jpg").arg(n++);
    const QString contents = project->strMacProjectBundleContentsPath();
    gradient(pair[0], pair[1], 1280, 853).save(contents + "/" + name, nullptr, 98);
    gradient(pair[1], pair[0], 640, 427).save(contents + "/" + background, nullptr, 90);
    slide->setFileName(name);
    slide->setBackgroudImageFileName(background);
    slide->setFSecPhotoDuration(2.0f);
    slide->setFSecTransitionDuration(1.0f);
    project->themeManger()->setSlideItemFromCurrentTheme(*slide);
    project->slideshowArray().push_back(slide);
  }

  auto director = SlideshowDirector::create(context.get());
  director->SlideshowThemeChanged(project->themeManger()->currentThemeDict());
  TextureObject plain;
  plain.LoadCIImage(gradient(Qt::gray, Qt::white, 1280, 720));

  std::printf("%-10s %14s %14s %8s\n", "size", "director fps", "baseline fps", "ratio");
  const QSize sizes[] = {{640, 360}, {960, 540}, {1280, 720}, {1920, 1080}};
  for (const QSize& size : sizes) {
    auto target = std::make_shared<BenchTarget>(size.width(), size.height());
    const double baseline = framesPerSecond(frames, [&] {
      target->switchOffScreenFBO();
      ShaderProgramObject& program = *onetextureShader();
      program.useMe();
      draw::setMatrix(program, "mvp", draw::standardMvp(0, 0, -1));
      draw::bindTexture(program, "texture", 0, plain.textureID());
      draw::drawArrays(program, draw::kFullQuad, draw::kUprightTexCoords);
    });
    director->setSlideshowArray(project->slideshowArray());
    director->setRgbConverterObject(target);
    const double fps = framesPerSecond(frames, [&] {
      target->switchOffScreenFBO();
      g_screenRatio.store(16.0f / 9.0f);
      director->playOneFrame();
    });
    director->setRgbConverterObject(nullptr);
    director->stop();
    std::printf("%4dx%-5d %14.1f %14.1f %8.3f\n", size.width(), size.height(), fps, baseline, fps / baseline);
  }
  director.reset();
  project->slideshowArray().clear();
  SlideshowProject::retainProject(nullptr);
  project.reset();
  releaseSharedShaderPrograms();
  context->doneCurrent();
  return 0;
}
