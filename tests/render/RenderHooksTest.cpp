// The slide's own texture loads go through the renderer's hooks: the upload
// and the theme's decoration.

#include "RenderTestSupport.h"

#include "model/SlideshowProject.h"
#include "model/SlideshowThemeManager.h"
#include "render/RenderHooks.h"
#include "render/TextureObject.h"

namespace tessaly {
namespace {

class RenderHooksTest : public test::RenderTest {};

TEST_F(RenderHooksTest, SlideLoadsADecoratedTexture) {
  installSlidePictureHooks();
  auto project = SlideshowProject::mainProject();
  ASSERT_TRUE(project && project->themeManger());
  project->themeManger()->setCurrentThemeID(8);  // "White Border with Gray Background": frame 30, shadow 8
  const QString name = "qmr_hooks.jpg";
  ASSERT_TRUE(test::solidImage(300, 200, Qt::red).save(SlideshowProject::openProjectContentsPath() + "/" + name,
                                                      "JPG", 100));
  auto slide = std::make_shared<SlideItem>();
  slide->setFileName(name);
  ASSERT_TRUE(slide->loadTextureobj());
  ASSERT_TRUE(slide->textureObj());
  EXPECT_NE(slide->textureObj()->textureID(), 0u);
  // The shadow widens the picture by its offset.
  EXPECT_EQ(slide->textureObj()->textWidth(), 308);
  EXPECT_EQ(slide->textureObj()->textHeight(), 208);
  project->themeManger()->setCurrentThemeID(0);
}

}  // namespace
}  // namespace tessaly
