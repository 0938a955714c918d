// Frame buffer objects are not shared between contexts: a target released
// with another context current must leave that context's objects alone.

#include "RenderTestSupport.h"

#include "render/GLHeaders.h"

#include <memory>

namespace tessaly {
namespace {

class FrameBufferObjectTest : public test::RenderTest {};

// Binds `target` once (a generated name becomes a framebuffer when first
// bound) and the default framebuffer again.
void bindOnce(FrameBufferObject& target) {
  ASSERT_TRUE(target.switchToFBO(FrameBufferObject::Depth::Without));
  FrameBufferObject::switchbackToSystemFBO();
}

TEST_F(FrameBufferObjectTest, ReleasedInAnotherContextLeavesThatContextsFramebuffers) {
  // Two contexts of the program's share group. Where the driver keeps
  // framebuffer names per context the two targets' names may be the same
  // (a release deleting in the wrong context would hit the second's); where
  // it shares them, such a release would delete the first's early.
  auto first = GLContext::create(&test::renderContext());
  auto second = GLContext::create(&test::renderContext());
  ASSERT_TRUE(first && second);

  ASSERT_TRUE(first->makeCurrent());
  auto firsts = std::make_unique<FrameBufferObject>();
  ASSERT_TRUE(firsts->initFBOWithWidth(16, 16));
  bindOnce(*firsts);
  const GLuint firstName = firsts->framebuffer();
  first->doneCurrent();

  ASSERT_TRUE(second->makeCurrent());
  FrameBufferObject seconds;
  ASSERT_TRUE(seconds.initFBOWithWidth(16, 16));
  bindOnce(seconds);

  // The first context's target released here: the second context's
  // framebuffer of the same name stays, and still renders.
  const GLuint firstTexture = firsts->texture();
  firsts.reset();
  EXPECT_TRUE(glIsFramebuffer(seconds.framebuffer()));
  EXPECT_FALSE(glIsTexture(firstTexture)) << "the shared texture goes at once";
  ASSERT_TRUE(seconds.switchToFBO(FrameBufferObject::Depth::Without));
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(test::pixelIs(test::grabTarget(16, 16), 8, 8, Qt::red));
  FrameBufferObject::switchbackToSystemFBO();

  // A target made in the second context, asked for its size with the first
  // current, is made again there (its framebuffer would not exist here).
  FrameBufferObject moved;
  ASSERT_TRUE(moved.initFBOWithWidth(16, 16));
  second->doneCurrent();

  // The first context's framebuffer is there until the first context,
  // current again, deletes it.
  ASSERT_TRUE(first->makeCurrent());
  EXPECT_TRUE(glIsFramebuffer(firstName));
  FrameBufferObject::deleteRetiredFramebuffers();
  EXPECT_FALSE(glIsFramebuffer(firstName));
  ASSERT_TRUE(moved.ensureSize(16, 16));
  ASSERT_TRUE(moved.switchToFBO(FrameBufferObject::Depth::Without));
  EXPECT_TRUE(glIsFramebuffer(moved.framebuffer()));
  FrameBufferObject::switchbackToSystemFBO();

  // Its owner gone, a target's framebuffer went with it; the texture is
  // still deleted by a context of the same group.
  auto orphan = std::make_unique<FrameBufferObject>();
  ASSERT_TRUE(orphan->initFBOWithWidth(16, 16));
  const GLuint orphanTexture = orphan->texture();
  first->doneCurrent();
  first.reset();
  ASSERT_TRUE(second->makeCurrent());
  ASSERT_TRUE(glIsTexture(orphanTexture));
  orphan.reset();
  EXPECT_FALSE(glIsTexture(orphanTexture));
  EXPECT_TRUE(glIsFramebuffer(seconds.framebuffer()));
  second->doneCurrent();
  test::renderContext();
}

}  // namespace
}  // namespace tessaly
