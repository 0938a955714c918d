// Clip and composition pictures for slide drawing: a clip's picture lands in
// its texture byte for byte and is uploaded again only when it changes; the
// composition renderer refuses what it cannot make, drives "percentDone",
// stops for good, and leaves the caller's context, frame buffer and viewport
// as they were.

#include "RenderTestSupport.h"

#include "model/QuartzSlideItem.h"
#include "model/SlideshowProject.h"
#include "model/VideoSlideItem.h"
#include "platform/Task.h"
#include "platform/gl/GLContext.h"
#include "platform/media/ClipReader.h"
#include "render/ClipFrameProvider.h"
#include "render/FrameBufferObject.h"
#include "render/GLHeaders.h"
#include "render/PBufferRenderer.h"
#include "TestSupport.h"

#include <QFile>
#include <QOpenGLContext>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

class ClipPictureTest : public test::RenderTest {};

QString makeClip() {
  const QString path = test::scratchDir() + "/clip.mp4";
  if (QFile::exists(path)) return path;
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=1",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path},
                           600000);
  EXPECT_TRUE(r.ok()) << r.standardError.toStdString();
  return path;
}

QString makeComposition() {
  const QString path = test::scratchDir() + "/show.qtz";
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("composition");
  return path;
}

// The preview never waits for the decoder: the clip's first frame has a
// texture once the worker has decoded its first picture (no texture when
// that never happens).
SlideFrame firstPicture(ClipFrameProvider& provider, VideoSlideItem& slide) {
  SlideFrame first;
  EXPECT_TRUE(test::waitUntil(
      [&] {
        first = provider.frameForSlide(slide, 0, 0.0);
        return first.texture != 0u;
      },
      30000));
  return first;
}

TEST_F(ClipPictureTest, ClipPictureIsUploadedWhenItChanges) {
  auto slide = VideoSlideItem::makeWithClip(makeClip());
  ASSERT_TRUE(slide);
  ClipFrameProvider provider;
  const SlideFrame first = firstPicture(provider, *slide);
  ASSERT_NE(first.texture, 0u);
  EXPECT_EQ(first.width, 64);
  EXPECT_EQ(first.height, 48);
  EXPECT_TRUE(first.clipFrame);
  EXPECT_EQ(first.orientation, 3);

  auto checkTexture = [&](const SlideFrame& frame) {
    QByteArray got(64 * 48 * 4, '\0');
    glBindTexture(GL_TEXTURE_2D, frame.texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(got, slide->currentPicture().frame->argb().toByteArray());
  };
  checkTexture(first);
  // Preview frames come faster than the wall clock moves: the picture
  // changes only once the clock has, and the texture follows it.
  for (quint64 f = 1; f < 5; ++f) {
    const SlideFrame next = provider.frameForSlide(*slide, f, f / 30.0);
    EXPECT_EQ(next.texture, first.texture) << "one texture per slide";
    checkTexture(next);
  }
}

// The preview's pictures are scaled on the decoding worker to fit the
// preview's picture rectangle (the aspect kept), so the GL thread uploads no
// more than it shows.
TEST_F(ClipPictureTest, PreviewPicturesComeAtThePreviewsSize) {
  auto project = SlideshowProject::mainProject();
  const QSize before(project->nWidthOpenGLView(), project->nHeightOpenGLView());
  project->setNWidthOpenGLView(32);
  project->setNHeightOpenGLView(18);
  auto slide = VideoSlideItem::makeWithClip(makeClip());
  ASSERT_TRUE(slide);
  ClipFrameProvider provider;
  const SlideFrame first = firstPicture(provider, *slide);
  project->setNWidthOpenGLView(before.width());
  project->setNHeightOpenGLView(before.height());
  EXPECT_EQ(first.width, 24);
  EXPECT_EQ(first.height, 18);
}

TEST_F(ClipPictureTest, RendererRefusesWhatItCannotMake) {
  GLContext& context = test::renderContext();
  const QString composition = makeComposition();
  struct Row {
    const char* name;
    QString path;
    std::uint32_t target, width, height;
    GLContext* context;
  };
  const Row rows[] = {
      {"empty path", "", GL_TEXTURE_2D, 1280, 720, &context},
      {"narrow", composition, GL_TEXTURE_2D, 15, 720, &context},
      {"low", composition, GL_TEXTURE_2D, 1280, 15, &context},
      {"3D target", composition, 0x806F, 1280, 720, &context},
      {"no context", composition, GL_TEXTURE_2D, 1280, 720, nullptr},
      {"missing file", test::scratchDir() + "/none.qtz", GL_TEXTURE_2D, 1280, 720, &context},
  };
  for (const Row& row : rows)
    EXPECT_FALSE(PBufferRenderer::create(row.path, row.target, row.width, row.height, row.context, ""))
        << row.name;
  EXPECT_TRUE(PBufferRenderer::create(composition, PBufferRenderer::kTextureRectangle, 16, 16, &context, ""));
}

TEST_F(ClipPictureTest, RenderingDrivesProgressAndLeavesTheCallersTargetBound) {
  auto renderer = PBufferRenderer::create(makeComposition(), GL_TEXTURE_2D, 320, 180, &test::renderContext(),
                                          "/movies/trip.mov");
  ASSERT_TRUE(renderer);
  EXPECT_EQ(renderer->compositionInput("MoviePath").toString(), "/movies/trip.mov");
  EXPECT_EQ(renderer->compositionInput("Looping").toBool(), false);
  renderer->setDuration(4.0f);

  auto target = test::makeTarget(64, 32);
  target->switchToFBO();
  glViewport(3, 4, 50, 20);
  QOpenGLContext* before = QOpenGLContext::currentContext();
  EXPECT_TRUE(renderer->updateTextureForTime(2.0));
  EXPECT_FLOAT_EQ(renderer->compositionInput("percentDone").toFloat(), 0.5f);
  EXPECT_EQ(QOpenGLContext::currentContext(), before);
  GLint bound = 0, viewport[4] = {};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(static_cast<std::uint32_t>(bound), target->framebuffer());
  EXPECT_EQ(viewport[0], 3);
  EXPECT_EQ(viewport[2], 50);
  FrameBufferObject::switchbackToSystemFBO();

  renderer->stop();
  EXPECT_TRUE(renderer->updateTextureForTime(3.0));
  EXPECT_FALSE(renderer->compositionInput("percentDone").isValid());
}

TEST_F(ClipPictureTest, CompositionSlideRendersAt720p) {
  installSlidePictureSources();
  QuartzSlideItem slide;
  EXPECT_EQ(slide.itemType(), SlideItem::kItemTypeQuartzComposer);
  slide.setStrQuartzFilePath(makeComposition());
  EXPECT_TRUE(slide.openComposition(&test::renderContext()));
  EXPECT_EQ(slide.width(), 1280);
  EXPECT_EQ(slide.height(), 720);
  auto renderer = slide.myQuartzBufferRender();
  ASSERT_TRUE(renderer);
  EXPECT_FLOAT_EQ(renderer->duration(), slide.fSecPhotoDuration());
  const SlideFrame frame = slideFrameProvider()->frameForSlide(slide, 0, 0.0);
  EXPECT_NE(frame.texture, 0u);
  EXPECT_FALSE(frame.clipFrame);

  QuartzSlideItem empty;
  EXPECT_TRUE(empty.openComposition(&test::renderContext()));
  EXPECT_FALSE(empty.myQuartzBufferRender()) << "no composition path, no renderer";
  setSlideFrameProvider(nullptr);
}

}  // namespace
}  // namespace tessaly
