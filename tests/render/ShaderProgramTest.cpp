// The seven shared programs: attribute indices, failures, and what each
// computes on a few inputs (drawn into a small frame buffer and probed).

#include "RenderTestSupport.h"

#include "render/DrawHelpers.h"
#include "render/GLHeaders.h"
#include "render/ShaderPrograms.h"
#include "render/TextureObject.h"

#include <QPainter>

namespace tessaly {
namespace {

using test::grabTarget;
using test::makeTarget;
using test::pixelIs;
using test::solidImage;

// Each test draws one full-target quad with one shared program and probes the centre pixel; the
// context and programs come from RenderTest.
class ShaderProgramTest : public test::RenderTest {
 protected:
  // A 4 x 4 texture of one colour is enough because each probe samples a uniform colour; the
  // returned pointer owns the TextureObject for the test's scope.
  std::unique_ptr<TextureObject> solid(const QColor& color) {
    auto texture = std::make_unique<TextureObject>();
    texture->LoadCIImage(solidImage(4, 4, color));
    return texture;
  }
  // Full-target quad, upright coordinates for both sets.
  void drawFull(ShaderProgramObject& program, bool twoCoordinates = false) {
    // The tests rely on this matrix mapping kFullQuad over the whole bound target, so the centre
    // pixel samples the texture's centre.
    draw::setMatrix(program, "mvp", draw::standardMvp(0, 0, -1));
    draw::drawArrays(program, draw::kFullQuad, draw::kUprightTexCoords,
                     twoCoordinates ? draw::kUprightTexCoords : nullptr);
  }
};

// Every program must bind position to 0 and texcoord to 1 and expose mvp; the two programs checked
// below also bind texcoord1 to 2.
TEST_F(ShaderProgramTest, AttributesFollowTheListOrder) {
  for (ShaderProgramObject* program :
       {onetextureShader(), onetextureShader_video(), one_gray_textureShader(), bk_gray_textureShader(),
        twotextureShader(), transitionShader(), alphaTextureShader()}) {
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->program(), 0u) << program->shaderFileName().toStdString();
    EXPECT_EQ(program->attriValue("position"), 0);
    EXPECT_EQ(program->attriValue("texcoord"), 1);
    EXPECT_GE(program->uniformValue("mvp"), 0) << program->shaderFileName().toStdString();
  }
  EXPECT_EQ(twotextureShader()->attriValue("texcoord1"), 2);
  EXPECT_EQ(one_gray_textureShader()->attriValue("texcoord1"), 2);
  // Undeclared names answer a location GL ignores.
  EXPECT_EQ(onetextureShader()->uniformValue("blendRato"), -1);
  EXPECT_EQ(onetextureShader()->attriValue("texcoord1"), -1);
}

// A missing shader source still leaves a program object, so the false from loadShaders is the only
// sign of failure, and uniform lookups on it answer -1.
TEST_F(ShaderProgramTest, MissingSourceKeepsAnEmptyProgram) {
  ShaderProgramObject program;
  program.setAttriKey({"position", "texcoord"});
  program.setUniformKey({"texture", "mvp"});
  program.setShaderFileName("Shader_that_does_not_exist");
  EXPECT_FALSE(program.loadShaders());
  EXPECT_NE(program.program(), 0u);
  EXPECT_EQ(program.uniformValue("mvp"), -1);
}

TEST_F(ShaderProgramTest, OneTextureAndGreyAndAlpha) {
  auto red = solid(Qt::red);
  auto target = makeTarget(8, 8);

  // Each program is made current before its textures and uniforms are set, because glUniform acts
  // on the current program.
  ShaderProgramObject& one = *onetextureShader();
  one.useMe();
  draw::bindTexture(one, "texture", 0, red->textureID());
  drawFull(one);
  EXPECT_TRUE(pixelIs(grabTarget(8, 8), 4, 4, Qt::red));

  ShaderProgramObject& grey = *bk_gray_textureShader();
  grey.useMe();
  // Binding on unit 3 instead of 0 checks that the sampler follows the unit passed to bindTexture.
  draw::bindTexture(grey, "texture", 3, red->textureID());
  drawFull(grey);
  // Pure red weighted by a luma of about 0.299 gives 255 x 0.299 = 76.2, so 76.
  EXPECT_TRUE(pixelIs(grabTarget(8, 8), 4, 4, QColor(76, 76, 76)));

  // Alpha 0.25 over black with the callers' blending: a quarter of the red.
  target->switchToFBO();
  // Blending is turned on only around the alpha draw and turned off again, so later draws and
  // tests start unblended.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  ShaderProgramObject& alpha = *alphaTextureShader();
  alpha.useMe();
  draw::bindTexture(alpha, "texture", 0, red->textureID());
  draw::setFloat(alpha, "alpha", 0.25f);
  drawFull(alpha);
  glDisable(GL_BLEND);
  // 255 x 0.25 + 0 x 0.75 = 63.75, which is 64 within the tolerance.
  EXPECT_TRUE(pixelIs(grabTarget(8, 8), 4, 4, QColor(64, 0, 0)));
}

TEST_F(ShaderProgramTest, VideoProgramReadsArgbBytes) {
  // One pixel's bytes in A, R, G, B order, uploaded as RGBA.
  const unsigned char argb[4 * 4] = {255, 10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Uploaded as RGBA, the shader sees r=255, g=10, b=200, a=30; the expected (10, 200, 30) shows
  // it takes red, green and blue from g, b and a.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, argb);
  auto target = makeTarget(8, 8);
  ShaderProgramObject& video = *onetextureShader_video();
  video.useMe();
  draw::bindTexture(video, "texture", 0, texture);
  drawFull(video);
  EXPECT_TRUE(pixelIs(grabTarget(8, 8), 4, 4, QColor(10, 200, 30)));
  // Deleted by hand because no TextureObject owns this texture.
  glDeleteTextures(1, &texture);
}

TEST_F(ShaderProgramTest, TwoTextureMixesByBlendRatio) {
  auto red = solid(Qt::red);
  auto blue = solid(Qt::blue);
  auto target = makeTarget(8, 8);
  ShaderProgramObject& two = *twotextureShader();
  two.useMe();
  draw::bindTexture(two, "texture", 1, red->textureID());
  draw::bindTexture(two, "texture1", 2, blue->textureID());
  // The expected colours follow mix(red, blue, ratio): at 0.25, red is 255 x 0.75 = 191.25 and
  // blue is 255 x 0.25 = 63.75.
  const struct {
    float ratio;
    QColor expected;
  } rows[] = {{0.0f, QColor(255, 0, 0)}, {0.25f, QColor(191, 0, 64)}, {1.0f, QColor(0, 0, 255)}};
  for (const auto& row : rows) {
    draw::setFloat(two, "blendRato", row.ratio);
    drawFull(two, true);
    EXPECT_TRUE(pixelIs(grabTarget(8, 8), 4, 4, row.expected)) << "ratio " << row.ratio;
  }
}

TEST_F(ShaderProgramTest, MaskWipeTurnsDarkMaskPixelsFirst) {
  // Mask: left half black, right half white.
  QImage maskPicture(8, 8, QImage::Format_Grayscale8);
  maskPicture.fill(255);
  QPainter(&maskPicture).fillRect(0, 0, 4, 8, Qt::black);
  TextureObject mask;
  ASSERT_TRUE(mask.LoadCIImage(maskPicture));
  auto outgoing = solid(Qt::red);
  auto incoming = solid(Qt::blue);
  auto target = makeTarget(16, 16);
  ShaderProgramObject& wipe = *transitionShader();
  wipe.useMe();
  // The mask goes on unit 0, the incoming picture on unit 1 and the outgoing one on unit 2; the
  // rows show that texture1 is the colour the wipe ends on.
  draw::bindTexture(wipe, "texture", 0, mask.textureID());
  draw::bindTexture(wipe, "texture1", 1, incoming->textureID());
  draw::bindTexture(wipe, "texture2", 2, outgoing->textureID());
  const struct {
    float factor;
    QColor left, right;
  } rows[] = {{0.0f, Qt::red, Qt::red}, {0.5f, Qt::blue, Qt::red}, {1.0f, Qt::blue, Qt::blue}};
  for (const auto& row : rows) {
    draw::setFloat(wipe, "BlendFactor", row.factor);
    drawFull(wipe);
    const QImage frame = grabTarget(16, 16);
    // x = 2 and x = 13 lie well inside the mask's left and right halves of the 16-wide target,
    // clear of the boundary at x = 8.
    EXPECT_TRUE(pixelIs(frame, 2, 8, row.left)) << "factor " << row.factor;
    EXPECT_TRUE(pixelIs(frame, 13, 8, row.right)) << "factor " << row.factor;
  }
}

TEST_F(ShaderProgramTest, ColourBlendGoesThroughItsTint) {
  auto red = solid(Qt::red);
  auto blue = solid(Qt::blue);
  auto target = makeTarget(8, 8);
  ShaderProgramObject& blend = *one_gray_textureShader();
  blend.useMe();
  draw::bindTexture(blend, "texture", 0, red->textureID());
  draw::bindTexture(blend, "texture1", 1, blue->textureID());
  // With total fixed at 1, current moves from texture alone at 0 to texture1 alone at 1 in these
  // rows.
  draw::setFloat(blend, "total", 1.0f);
  const struct {
    float current, gray;
    float tint[3];
    QColor expected;
  } rows[] = {
      {0.0f, 1.0f, {1, 1, 1}, QColor(255, 0, 0)},
      {1.0f, 1.0f, {1, 1, 1}, QColor(0, 0, 255)},
      // Half way: the grey of the half-and-half mix (luma 0.413 x 127.5).
      {0.5f, 1.0f, {1, 1, 1}, QColor(53, 53, 53)},
      // Half way with a colour tint: that grey times (1.8, 0.3, 0.3).
      {0.5f, 0.0f, {1.8f, 0.3f, 0.3f}, QColor(95, 16, 16)},
  };
  for (const auto& row : rows) {
    draw::setFloat(blend, "current", row.current);
    draw::setFloat(blend, "bGray", row.gray);
    // Set straight through its location with glUniform3f, which reaches blend only because blend
    // is the current program.
    glUniform3f(blend.uniformValue("colorBlend"), row.tint[0], row.tint[1], row.tint[2]);
    drawFull(blend, true);
    // In the tinted row, 52.7 x 1.8 = 94.9 and 52.7 x 0.3 = 15.8, which within tolerance give (95,
    // 16, 16).
    EXPECT_TRUE(pixelIs(grabTarget(8, 8), 4, 4, row.expected)) << "current " << row.current;
  }
}

}  // namespace
}  // namespace tessaly
