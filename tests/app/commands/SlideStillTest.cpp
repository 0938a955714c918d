// The pan-and-zoom editor's still: the slide at the start of its motion.

#include "app/SlideStillRenderer.h"
#include "model/SlidePicture.h"
#include "model/SlideshowProject.h"
#include "platform/gl/GLContext.h"
#include "platform/image/TexturePixels.h"
#include "render/RenderHooks.h"
#include "render/ShaderPrograms.h"

#include "../../platform/gl/GLDriverPin.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tessaly {
namespace {

// Builds a one-slide project around a solid red photo, prepares a GL context with the shared
// shader programs and slide picture hooks, and checks SlideStillRenderer. It draws nothing until
// setPicture has been given a prepared upload. After that, a 320x180 render shows the red slide at
// its start zoom, and a copy with half the start zoom leaves a dark corner. A null slide or a null
// context also gives a null image. The context is made current again before the slide is dropped
// and the shaders are released, and pending saves finish before the project is let go.
TEST(SlideStillTest, DrawsTheSlideAtItsStartZoom) {
  auto project = SlideshowProject::createNewBundleProject("Still");
  ASSERT_TRUE(project);
  SlideshowProject::retainProject(project);
  project->themeManger()->setCurrentThemeID(2);  // black stage, no frame
  QImage photo(640, 360, QImage::Format_RGB32);
  photo.fill(QColor(200, 40, 40));
  // The slide names the photo by file name alone, so the photo has to sit in the bundle's contents
  // folder.
  ASSERT_TRUE(photo.save(project->strMacProjectBundleContentsPath() + "/qmr_red.jpg"));
  auto slide = std::make_shared<SlideItem>();
  slide->setFileName("qmr_red.jpg");
  // Start and end zoom are equal, so the still shows the slide at its full size.
  slide->setZoomStart(1.0);
  slide->setZoomEnd(1.0);
  project->slideshowArray().push_back(slide);

  auto main = GLContext::create();
  ASSERT_TRUE(main && main->makeCurrent());
  ASSERT_TRUE(loadSharedShaderPrograms());
  installSlidePictureHooks();
  // The context is released here; the renderer takes it as an argument on each call.
  main->doneCurrent();

  {
    SlideStillRenderer renderer;
    // The picture is decoded and prepared by the caller (off the GUI thread
    // in the application): none set, nothing is drawn.
    EXPECT_TRUE(renderer.render(slide, QSize(320, 180), main.get()).isNull());
    const QVariantMap theme = project->themeManger()->currentThemeDict();
    const TextureObject::Upload picture = TextureObject::prepareUpload(
        TexturePixels::fromImage(SlidePicture::finishedPicture(*slide, theme, project->nCurrentStatus(), 640), 640, 640));
    ASSERT_TRUE(renderer.setPicture(picture, main.get()));
    const QImage full = renderer.render(slide, QSize(320, 180), main.get());
    ASSERT_EQ(full.size(), QSize(320, 180));
    const QColor centre = full.pixelColor(160, 90);
    // The centre of 320x180 is (160, 90); the bounds leave room around the fill (200, 40, 40)
    // after the JPEG round trip.
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 90);

    // Half the zoom leaves the corners to the black stage.
    auto working = slide->copy();
    working->setZoomStart(0.5);
    const QImage half = renderer.render(working, QSize(320, 180), main.get());
    EXPECT_GT(half.pixelColor(160, 90).red(), 150);
    EXPECT_LT(half.pixelColor(4, 4).red(), 60);

    EXPECT_TRUE(renderer.render(nullptr, QSize(320, 180), main.get()).isNull());
    EXPECT_TRUE(renderer.render(slide, QSize(320, 180), nullptr).isNull());
  }

  // The slide and shader programs are released with the context current.
  ASSERT_TRUE(main->makeCurrent());
  project->slideshowArray().clear();
  slide.reset();
  releaseSharedShaderPrograms();
  main->doneCurrent();
  test::pinGLDriver();
  SlideshowProject::waitForPendingSaves();
  SlideshowProject::retainProject(nullptr);
}

}  // namespace
}  // namespace tessaly
