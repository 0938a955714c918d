// Times one output frame of a photo slide and of each of the nine
// transitions at 1280x720 and 1920x1080, against a baseline measured in the
// same run: clearing the target and drawing one full-target picture.
//
// Usage: render_frame_bench [frames]   (default 60 per measurement; needs a
// display, e.g. under xvfb-run). Prints milliseconds per frame and the ratio
// to the baseline (the slide's background is the theme's cloud picture).

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/decode/InProcessDecoding.h"
#include "platform/gl/GLContext.h"
#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/RenderGlobals.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowImageObject.h"
#include "render/StageBackground.h"
#include "render/TextureObject.h"
#include "render/TransitionFrameBuffers.h"
#include "render/transitions/TransitionManager.h"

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

// One label per transition slot, printed as the slot's row name; the loop near the end indexes it
// by slot number.
const char* const kSlotNames[TransitionManager::kSlotCount] = {
    "move in/out", "door", "flip over", "exchange", "slices", "colour blend", "boxes", "mask", "cross-fade"};

// Builds a slide whose texture is a 1280x853 diagonal gradient from `from` to `to`. It pans from
// (0.1, 0) to the origin and zooms from 1.2 to 1.0, so every timed frame moves and scales the
// picture rather than drawing it still.
SlideItemPtr photoSlide(const QColor& from, const QColor& to) {
  QImage picture(1280, 853, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 1280, 853);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  painter.fillRect(picture.rect(), gradient);
  painter.end();
  auto slide = std::make_shared<SlideItem>();
  slide->setPanStartPoint({0.1, 0.0});
  slide->setPanEndPoint({0.0, 0.0});
  slide->setZoomStart(1.2);
  slide->setZoomEnd(1.0);
  auto texture = std::make_shared<TextureObject>();
  texture->LoadCIImage(picture);
  slide->setTextureObj(texture);
  return slide;
}

// Milliseconds per frame of `drawFrame(i)` over `frames` frames.
double timeFrames(int frames, const std::function<void(int)>& drawFrame) {
  drawFrame(0);  // warm-up: programs, textures, frame buffers
  // Waits for the warm-up's GPU work to finish before the timer starts, so that work is not
  // charged to the timed frames.
  glFinish();
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < frames; ++i) drawFrame(i);
  // Drawing is queued, so without this wait only command submission would be timed, not the
  // drawing itself.
  glFinish();
  // For example, 60 frames taking 90 ms in all give 1.5 ms per frame.
  return static_cast<double>(timer.nsecsElapsed()) / 1e6 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures and clips decode in this process (the application decodes them
  // in helper processes only).
  tessaly::installInProcessDecoding();
  // Keep the project the renderer reads out of the user's own folders.
  QTemporaryDir home;
  // Each variable points into the temporary directory, which is removed when `home` goes out of
  // scope at the end of main.
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  qputenv("TESSALY_TMPDIR", home.path().toLocal8Bit());
  QGuiApplication app(argc, argv);
  // A non-numeric argument makes atoi return 0, which is raised to 1.
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 60;

  auto context = GLContext::create();
  // The context must be current before the shader programs load; the short-circuit order
  // guarantees that, and any failure stops the run.
  if (!context || !context->makeCurrent() || !loadSharedShaderPrograms()) {
    std::fprintf(stderr, "no OpenGL context or programs\n");
    return 1;
  }
  SlideshowProject::mainProject();

  StageBackground background;
  background.setTheme({{model::kThemeBackgroundID, StageBackground::kClouds}});
  SlideshowImageObject current, next;
  for (SlideshowImageObject* object : {&current, &next}) {
    object->setBackgrondRender(&background);
    // The photo row plays frames 0 to 179 of the slide. The transition rows use the current
    // slide's frames 120 to 179, the last 60, against the next slide's first 60.
    object->setNTotalFrames(180);
  }
  current.setSlideItemData(photoSlide(Qt::darkRed, Qt::yellow));
  next.setSlideItemData(photoSlide(Qt::darkBlue, Qt::cyan));
  TextureObject plain;
  plain.LoadCIImage(QImage(1280, 720, QImage::Format_RGB32));
  TransitionManager manager;
  TransitionFrameBuffers targets;

  std::printf("%-14s %12s %8s %12s %8s\n", "frame", "1280x720 ms", "ratio", "1920x1080 ms", "ratio");
  struct Row {
    const char* name;
    double ms[2];
  };
  std::vector<Row> rows;
  const QSize sizes[2] = {{1280, 720}, {1920, 1080}};
  double baseline[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    const int w = sizes[s].width(), h = sizes[s].height();
    FrameBufferObject output;
    output.initFBOWithWidth(w, h);
    const auto bind = [&] { output.switchToFBO(); };
    const auto bindFlat = [&] { output.switchToFBO(FrameBufferObject::Depth::Without); };
    // This is the aspect ratio of the current target, set before any frame at this size is drawn;
    // both sizes give 16/9 ≈ 1.78.
    g_screenRatio.store(static_cast<float>(w) / static_cast<float>(h));

    // The first size pass appends rows in index order 0, 1, 2 and so on. The second pass only
    // fills each row's second time, so both passes must produce the same row order.
    const auto setRow = [&](size_t index, const char* name, double ms) {
      if (rows.size() <= index) rows.push_back({name, {0, 0}});
      rows[index].ms[s] = ms;
    };
    baseline[s] = timeFrames(frames, [&](int) {
      bind();
      ShaderProgramObject& program = *onetextureShader();
      program.useMe();
      draw::setMatrix(program, "mvp", draw::standardMvp(0, 0, -1));
      draw::bindTexture(program, "texture", 0, plain.textureID());
      draw::drawArrays(program, draw::kFullQuad, draw::kUprightTexCoords);
    });
    setRow(0, "baseline", baseline[s]);
    setRow(1, "photo", timeFrames(frames, [&](int i) {
             bind();
             current.playSlideshow(static_cast<quint64>(i % 180), 0, true, true);
           }));
    for (int slot = 0; slot < TransitionManager::kSlotCount; ++slot) {
      SlideshowTransition& transition = *manager.transitionAt(slot);
      // Each transition is reinitialised for every size and given 60 frames, matching the `i % 60`
      // frame numbers below.
      transition.initTransition();
      transition.setNTotalTransitionFrame(60);
      const TransitionFrameBuffers::Output out{w, h, bind, bindFlat};
      setRow(static_cast<size_t>(2 + slot), kSlotNames[slot], timeFrames(frames, [&](int i) {
               // With i = 61, the current slide is drawn at frame 121 and the next slide at frame
               // 1.
               targets.drawTransitionFrame(transition, current, static_cast<quint64>(120 + i % 60), next,
                                           static_cast<quint64>(i % 60), &background, out);
             }));
    }
  }
  // Each size's ratio is taken against that size's own baseline.
  for (const Row& row : rows)
    std::printf("%-14s %12.2f %8.2f %12.2f %8.2f\n", row.name, row.ms[0], row.ms[0] / baseline[0], row.ms[1],
                row.ms[1] / baseline[1]);

  // The programs are released while the context is still current, because GL objects can only be
  // deleted in a current context.
  releaseSharedShaderPrograms();
  context->doneCurrent();
  return 0;
}
