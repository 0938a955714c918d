// The real director through the export road: a DVD-route render thread
// draws a two-slide photo show with the director (its slide loader, its
// transitions) into the frame pipe; the frames read back are the slides,
// and the export's context leaves nothing of its own in the share group.

#include "encode/DirectorFrameSource.h"
#include "model/SlideshowProject.h"
#include "platform/fifo/NamedPipe.h"
#include "platform/gl/GLContext.h"
#include "render/GLHeaders.h"
#include "render/ShaderPrograms.h"
#include "render/SlideshowDirector.h"

#include "../platform/gl/GLDriverPin.h"
#include "ExportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <thread>

namespace tessaly {
namespace {

class DirectorHost : public test::TestHost {
 public:
  GLContext* mainContext() override { return main; }
  GLContext* main = nullptr;
};

TEST(DirectorExportTest, RenderThreadDrawsTheShowWithTheDirector) {
  QString error;
  auto project = SlideshowProject::createNewBundleProject("Director export", &error);
  ASSERT_TRUE(project) << error.toStdString();
  SlideshowProject::retainProject(project);
  project->themeManger()->setCurrentThemeID(2);  // black background, no frame
  project->setBPlayLoop(false);
  const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 40)};
  for (const QColor& colour : colours) {
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(colour);
    const QString name = QString("qmr_%1.jpg").arg(colour.name().mid(1));
    picture.save(project->strMacProjectBundleContentsPath() + "/" + name);
    auto slide = std::make_shared<SlideItem>();
    slide->setFileName(name);
    slide->setPanStartPoint({0, 0});
    slide->setPanEndPoint({0, 0});
    slide->setZoomStart(1.0);
    slide->setZoomEnd(1.0);
    slide->setFSecPhotoDuration(0.5f);
    slide->setFSecTransitionDuration(0.5f);
    // A cross-fade, drawn through the director's two transition frame buffers.
    slide->setTransitionInfo({{"category", "Blend"}, {"index", 1}});
    project->slideshowArray().push_back(slide);
  }
  SlideshowProject::setSizeVideoOutput(QSizeF(320, 180));

  auto main = GLContext::create();
  ASSERT_TRUE(main && main->makeCurrent());
  ASSERT_TRUE(loadSharedShaderPrograms());
  auto director = SlideshowDirector::create(main.get());
  director->SlideshowThemeChanged(project->themeManger()->currentThemeDict());
  main->doneCurrent();

  auto host = std::make_shared<DirectorHost>();
  host->main = main.get();
  host->director_ = std::make_shared<DirectorFrameSource>(director);

  const QString fifo = test::freshDir("director-pipe") + "/fifo";
  ASSERT_TRUE(createNamedPipe(fifo));
  PipeReader reader;
  ASSERT_EQ(reader.open(fifo), PipeResult::Ok);
  std::atomic<bool> done{false};
  std::thread render([&] {
    host->dvdMPEGIIReadRGBAThreadProc(RenderThreadArgs{fifo, nullptr, {}});
    done = true;
  });
  std::vector<QColor> centres;
  std::thread consumer([&] {
    std::vector<unsigned char> frame(320 * 180 * 4);
    const std::size_t mid = (90 * 320 + 160) * 4;
    while (reader.readFully(frame.data(), frame.size(), {}) == PipeResult::Ok)
      centres.emplace_back(frame[mid + 2], frame[mid + 1], frame[mid + 0]);  // BGRA
  });
  ASSERT_TRUE(test::waitUntil([&] { return done.load(); }, 60000));
  render.join();
  consumer.join();

  // 15 + 15 + 15 frames; frame 0 is never written.
  ASSERT_EQ(centres.size(), 44u);
  EXPECT_TRUE(test::near(centres[5], colours[0])) << centres[5].name().toStdString();
  EXPECT_TRUE(test::near(centres[40], colours[1])) << centres[40].name().toStdString();
  EXPECT_FALSE(director->hasRgbConverterObject());

  // The render thread's context has ended. The software driver keeps a
  // framebuffer object in the share group until it is deleted, with its
  // texture's memory: the transition's frame buffers, made in that context,
  // must have been deleted there (every export would otherwise keep two
  // frames' worth for good).
  ASSERT_TRUE(main->makeCurrent());
  int framebuffers = 0;
  for (GLuint name = 1; name < 256; ++name) framebuffers += glIsFramebuffer(name) ? 1 : 0;
  EXPECT_EQ(framebuffers, 0);
  director.reset();
  host.reset();
  releaseSharedShaderPrograms();
  main->doneCurrent();
  test::pinGLDriver();
  project->slideshowArray().clear();
  SlideshowProject::retainProject(nullptr);
}

}  // namespace
}  // namespace tessaly
