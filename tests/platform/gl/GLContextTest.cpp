// Contexts for the renderer: version and profile, object sharing between
// contexts, handing a context to another thread, and the surface of a
// context released on another thread once no event loop runs.

#include "platform/gl/GLContext.h"

#include "GLDriverPin.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>

#include <thread>

namespace tessaly {
namespace {

TEST(GLContextTest, CompatibilityContextOfAtLeastTwoOne) {
  auto context = GLContext::create();
  ASSERT_TRUE(context);
  ASSERT_TRUE(context->makeCurrent());
  test::pinGLDriver();
  const QSurfaceFormat format = context->format();
  EXPECT_GE(format.majorVersion() * 10 + format.minorVersion(), 21);
  EXPECT_NE(format.profile(), QSurfaceFormat::CoreProfile);
  EXPECT_TRUE(GLContext::isAnyCurrent());
  context->doneCurrent();
  EXPECT_FALSE(GLContext::isAnyCurrent());
}

TEST(GLContextTest, SharedContextOnAnotherThreadSeesTexturesOfTheFirst) {
  auto main = GLContext::create();
  ASSERT_TRUE(main);
  auto shared = GLContext::create(main.get());
  ASSERT_TRUE(shared);

  // A loader thread makes a texture in its own context...
  GLuint made = 0;
  std::thread loader([&] {
    ASSERT_TRUE(shared->makeCurrent());
    glGenTextures(1, &made);
    glBindTexture(GL_TEXTURE_2D, made);
    const unsigned char pixel[4] = {255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glFinish();
    shared->doneCurrent();
  });
  loader.join();

  // ...that the drawing context can use.
  ASSERT_TRUE(main->makeCurrent());
  EXPECT_TRUE(glIsTexture(made));
  glDeleteTextures(1, &made);
  main->doneCurrent();

  // Once released, the first thread can adopt the loader's context again.
  EXPECT_TRUE(shared->makeCurrent());
  shared->doneCurrent();
}

TEST(GLContextTest, ContextHeldByOneThreadIsRefusedToAnother) {
  auto context = GLContext::create();
  ASSERT_TRUE(context);
  ASSERT_TRUE(context->makeCurrent());
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = context->makeCurrent(); }).join();
  EXPECT_FALSE(otherGotIt);
  context->doneCurrent();
}

// A loader that ends after the event loop has (the quit) releases its
// context on its own thread; the surface, deleted only on the GUI thread,
// must still go before the application object does.
TEST(GLContextTest, SurfaceOfAContextReleasedElsewhereIsDeletedWithoutTheEventLoop) {
  auto context = GLContext::create();
  ASSERT_TRUE(context);
  QPointer<QOffscreenSurface> surface;
  std::thread loader([&surface, context = std::move(context)]() mutable {
    ASSERT_TRUE(context->makeCurrent());
    surface = static_cast<QOffscreenSurface*>(context->context()->surface());
    context->doneCurrent();
    context.reset();
  });
  loader.join();
  ASSERT_FALSE(surface.isNull());  // queued to a loop that does not run here
  GLContext::deleteRetiredSurfaces();
  EXPECT_TRUE(surface.isNull());
}

}  // namespace
}  // namespace tessaly
