// Pictures become textures at most 2048 a side, premultiplied and upright
// when drawn with the upright texture coordinates.

#include "RenderTestSupport.h"

#include "render/DrawHelpers.h"
#include "render/ShaderPrograms.h"
#include "render/TextureObject.h"

#include "TestSupport.h"

#include <QFile>
#include <QPainter>

namespace tessaly {
namespace {

using test::grabTarget;
using test::makeTarget;
using test::pixelIs;

class TextureObjectTest : public test::RenderTest {};

// Binds the texture to unit 0 of the one-texture shader and draws the full quad with the upright
// coordinates, so the picture's top row lands at the top of the grabbed frame.
void drawTextureFull(std::uint32_t texture) {
  ShaderProgramObject& program = *onetextureShader();
  program.useMe();
  draw::setMatrix(program, "mvp", draw::standardMvp(0, 0, -1));
  draw::bindTexture(program, "texture", 0, texture);
  draw::drawArrays(program, draw::kFullQuad, draw::kUprightTexCoords);
}

TEST_F(TextureObjectTest, LargeFileIsScaledAndDrawsUpright) {
  QImage picture(3000, 1000, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QPainter(&picture).fillRect(0, 0, 3000, 500, Qt::red);  // top half red
  const QString path = test::freshDir("tex") + "/wide.png";
  ASSERT_TRUE(picture.save(path));

  TextureObject texture;
  ASSERT_TRUE(texture.LoadImage(path));
  // The longer side is capped at 2048 and the other side scaled to match: 1000 × 2048 / 3000 =
  // 682.67, stored as 682, so the ratio is compared with 2048 / 682 rather than 3.
  EXPECT_EQ(texture.textWidth(), 2048);
  EXPECT_EQ(texture.textHeight(), 682);
  EXPECT_NEAR(texture.textRatio(), 2048.0f / 682.0f, 1e-4f);
  EXPECT_NE(texture.textureID(), 0u);

  auto target = makeTarget(32, 32);
  drawTextureFull(texture.textureID());
  const QImage frame = grabTarget(32, 32);
  // In a 32-pixel target, row 4 is in the upper half and row 28 in the lower half, so red above
  // blue shows the picture was not flipped.
  EXPECT_TRUE(pixelIs(frame, 16, 4, Qt::red));
  EXPECT_TRUE(pixelIs(frame, 16, 28, Qt::blue));
}

TEST_F(TextureObjectTest, TranslucentPicturesArePremultiplied) {
  TextureObject texture;
  ASSERT_TRUE(texture.LoadCIImage(test::solidImage(4, 4, QColor(255, 255, 255, 128))));
  auto target = makeTarget(8, 8);
  // Without blending the stored bytes show: white at half opacity is stored
  // as half grey.
  drawTextureFull(texture.textureID());
  // Premultiplying 255 by alpha 128 gives 255 × 128 / 255 = 128 in each channel.
  EXPECT_TRUE(pixelIs(grabTarget(8, 8), 4, 4, QColor(128, 128, 128)));
}

TEST_F(TextureObjectTest, OpaqueOnlyWithFullAlphaEverywhere) {
  QImage oneTranslucentPixel = test::solidImage(8, 8, Qt::red);
  // A single pixel at alpha 254 is enough for the whole picture to count as not opaque.
  oneTranslucentPixel.setPixelColor(7, 0, QColor(255, 0, 0, 254));
  const struct {
    const char* name;
    QImage picture;
    bool opaque;
  } rows[] = {
      {"solid", test::solidImage(8, 8, Qt::red), true},
      {"one translucent pixel", oneTranslucentPixel, false},
      {"empty", QImage(), false},
  };
  TextureObject texture;  // reused: each load decides afresh
  for (const auto& row : rows) {
    // The empty picture still loads successfully, yet it reports not opaque.
    ASSERT_TRUE(texture.LoadCIImage(row.picture)) << row.name;
    EXPECT_EQ(texture.opaque(), row.opaque) << row.name;
  }
  // A grey mask is read for its grey value, never drawn as a picture.
  ASSERT_TRUE(texture.LoadCIImage(test::solidImage(8, 8, Qt::red)));
  const QString mask = test::freshDir("opaque") + "/mask.png";
  ASSERT_TRUE(test::solidImage(8, 8, Qt::gray).save(mask));
  ASSERT_TRUE(texture.LoadImage_mask(mask));
  // The previous load left opaque true, so this checks that the mask load resets it to false.
  EXPECT_FALSE(texture.opaque());
}

TEST_F(TextureObjectTest, MissingAndUndecodableFiles) {
  TextureObject texture;
  EXPECT_FALSE(texture.LoadImage(test::scratchDir() + "/no-such-file.jpg"));
  // A missing file fails the load and leaves no texture name.
  EXPECT_EQ(texture.textureID(), 0u);

  const QString junk = test::freshDir("junk") + "/junk.jpg";
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\xff\xd8\xff\xe0 definitely not a whole jpeg");
  file.close();
  // A file that cannot be decoded still makes LoadImage return true, but no texture is made and
  // the width stays 0. Empty in-memory data, by contrast, returns false.
  EXPECT_TRUE(texture.LoadImage(junk));
  EXPECT_EQ(texture.textureID(), 0u);
  EXPECT_EQ(texture.textWidth(), 0);
  EXPECT_FALSE(texture.LoadImageFromData(QByteArray()));
}

TEST_F(TextureObjectTest, MaskLoadsAtItsOwnSizeAsGrey) {
  QImage mask(300, 200, QImage::Format_Grayscale8);
  mask.fill(200);
  const QString path = test::freshDir("mask") + "/01.jpg";
  ASSERT_TRUE(mask.save(path, "JPG", 95));
  TextureObject texture;
  ASSERT_TRUE(texture.LoadImage_mask(path));
  // The mask keeps its 300 × 200 size, and the grey level 200 written to the JPEG reads back as
  // (200, 200, 200) when drawn.
  EXPECT_EQ(texture.textWidth(), 300);
  EXPECT_EQ(texture.textHeight(), 200);
  auto target = makeTarget(8, 8);
  drawTextureFull(texture.textureID());
  EXPECT_TRUE(pixelIs(grabTarget(8, 8), 4, 4, QColor(200, 200, 200)));
}

}  // namespace
}  // namespace tessaly
