// render_show BUNDLE FIRST LAST OUTDIR [--size WxH]
//
// Opens a project bundle and writes frames FIRST to LAST of its show as
// OUTDIR/frame_00000.png and so on (numbered by show frame), drawn the way
// an export draws them: offscreen at the export size (default 1280x720),
// the slide loader waited for, clips following the frame clock. A developer
// tool, not part of the application; it needs a display (xvfb-run works).
// Stops early, and says so, when the show ends before LAST.

#include "model/SlideshowProject.h"
#include "platform/decode/InProcessDecoding.h"
#include "platform/gl/GLContext.h"
#include "render/FrameBufferObject.h"
#include "render/FrameConverterTarget.h"
#include "render/FrameReadback.h"
#include "render/GLHeaders.h"
#include "render/PBufferRenderer.h"
#include "render/RenderGlobals.h"
#include "render/RenderHooks.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>

#include <cstdio>

using namespace tessaly;

namespace {

class OffscreenTarget : public FrameConverterTarget {
 public:
  OffscreenTarget(GLContext& context, int w, int h) : context_(context), width_(w), height_(h) {}
  void switchOffScreenFBO() override {
    context_.makeCurrent();
    if (fbo_.texWidth() == 0) fbo_.initFBOWithWidth(width_, height_);
    fbo_.switchToFBO();
  }
  FrameBufferObject* fboOffScreen() const override {
    return fbo_.texWidth() ? const_cast<FrameBufferObject*>(&fbo_) : nullptr;
  }

 private:
  GLContext& context_;
  FrameBufferObject fbo_;
  int width_;
  int height_;
};

int usage(const char* message) {
  std::fprintf(stderr, "render_show: %s\nusage: render_show BUNDLE FIRST LAST OUTDIR [--size WxH]\n", message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  QStringList positional;
  QSize size(1280, 720);
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--size") {
      const auto match = QRegularExpression("^(\\d{2,4})x(\\d{2,4})$").match(i + 1 < args.size() ? args[i + 1] : "");
      if (!match.hasMatch()) return usage("--size takes WxH, for example 1920x1080");
      size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
      if (size.width() < 16 || size.height() < 16 || size.width() > 4096 || size.height() > 4096)
        return usage("the size must lie between 16x16 and 4096x4096");
      ++i;
    } else {
      positional << args[i];
    }
  }
  if (positional.size() != 4) return usage("four arguments are needed");
  bool okFirst = false, okLast = false;
  const qulonglong first = positional[1].toULongLong(&okFirst);
  const qulonglong last = positional[2].toULongLong(&okLast);
  if (!okFirst || !okLast || last < first) return usage("FIRST and LAST are frame numbers, FIRST <= LAST");
  const QString outDir = positional[3];
  if (!QDir().mkpath(outDir)) return usage("OUTDIR cannot be made");

  QString error;
  auto project = SlideshowProject::loadBundleProject(positional[0], &error);
  if (!project) {
    std::fprintf(stderr, "render_show: %s\n", qPrintable(error.isEmpty() ? "not a project bundle" : error));
    return 1;
  }
  SlideshowProject::retainProject(project);

  auto context = GLContext::create();
  if (!context || !context->makeCurrent()) {
    std::fprintf(stderr, "render_show: no OpenGL context (is there a display?)\n");
    return 1;
  }
  if (!loadSharedShaderPrograms()) {
    std::fprintf(stderr, "render_show: the shader programs do not build\n");
    return 1;
  }
  installSlidePictureHooks();
  installSlidePictureSources();

  // As an export: 30 frames a second, no loop, the project encoding.
  SlideshowProject::setULFrameRate(30);
  SlideshowProject::setSizeVideoOutput(QSizeF(size));
  project->setBPlayLoop(false);
  project->setEncodingSlideshow(true);

  int written = 0;
  {
    auto director = SlideshowDirector::create(context.get());
    if (project->themeManger()) director->SlideshowThemeChanged(project->themeManger()->currentThemeDict());
    director->setSlideshowArrayFromFrame(project->slideshowArray(), first);
    auto target = std::make_shared<OffscreenTarget>(*context, size.width(), size.height());
    target->switchOffScreenFBO();
    director->setRgbConverterObject(target);

    QImage frame(size, QImage::Format_RGBA8888);
    for (qulonglong n = first; n <= last; ++n) {
      target->switchOffScreenFBO();
      g_screenRatio.store(16.0f / 9.0f);
      if (!director->playOneFrame()) {
        std::fprintf(stderr, "render_show: the show ends at frame %llu\n", n);
        break;
      }
      readTargetRGBA(size.width(), size.height(), frame.bits());
      const QString path = QString("%1/frame_%2.png").arg(outDir).arg(n, 5, 10, QChar('0'));
      if (!frame.mirrored(false, true).save(path)) {
        std::fprintf(stderr, "render_show: cannot write %s\n", qPrintable(path));
        return 1;
      }
      ++written;
    }
    director->setRgbConverterObject(nullptr);
    director->stop();
  }
  project->setEncodingSlideshow(false);
  SlideshowProject::retainProject(nullptr);
  project.reset();
  releaseSharedShaderPrograms();
  context->doneCurrent();
  std::printf("%d frames written to %s\n", written, qPrintable(outDir));
  return 0;
}
