// Contexts for the renderer: version and profile, object sharing between
// contexts (one made by the thread that uses it included), handing a context to another thread, and the surface of a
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

// Made whole on the calling thread, or (a loader's) by the loader's own
// first makeCurrent(): either way it shares the first context's objects.
TEST(GLContextTest, SharedContextOnAnotherThreadSeesTexturesOfTheFirst) {
  for (const bool madeByLoader : {false, true}) {
    SCOPED_TRACE(madeByLoader ? "made by the loader" : "made by the caller");
    auto main = GLContext::create();
    ASSERT_TRUE(main);
    auto shared = madeByLoader ? GLContext::createForOtherThread(main.get()) : GLContext::create(main.get());
    ASSERT_TRUE(shared);
    // The caller has not paid for the loader's context.
    EXPECT_EQ(shared->context() == nullptr, madeByLoader);

    // A loader thread makes a texture in its own context...
    GLuint made = 0;
    bool current = false;
    std::thread loader([&] {
      current = shared->makeCurrent();
      if (!current) return;
      glGenTextures(1, &made);
      glBindTexture(GL_TEXTURE_2D, made);
      const unsigned char pixel[4] = {255, 0, 0, 255};
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
      glFinish();
      shared->doneCurrent();
    });
    loader.join();
    ASSERT_TRUE(current);
    ASSERT_NE(shared->context(), nullptr);

    // ...that the drawing context can use.
    ASSERT_TRUE(main->makeCurrent());
    EXPECT_TRUE(glIsTexture(made));
    glDeleteTextures(1, &made);
    main->doneCurrent();

    // Once released, the first thread can adopt the loader's context again.
    EXPECT_TRUE(shared->makeCurrent());
    shared->doneCurrent();
  }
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
