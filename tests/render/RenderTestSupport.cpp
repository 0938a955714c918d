/*
 * Keeps one lazily created GL context for the whole test program in a function-local static, makes
 * it current on every renderContext call, and frees it through a global gtest environment.
 * RenderTest fixtures call renderContext in SetUp, then check glGetError and rebind the system
 * frame buffer in TearDown. The other helpers build bound frame-buffer targets, read them back top
 * row first, make solid pictures and still slides, and compare pixels one at a time or against a
 * golden PNG.
 */
#include "RenderTestSupport.h"

#include "../platform/gl/GLDriverPin.h"
#include "render/GLHeaders.h"
#include "render/ShaderPrograms.h"
#include "render/TextureObject.h"

#include "TestSupport.h"

#include <QDir>

namespace tessaly::test {

namespace {

// The function-local static builds the pointer on first call and lets ContextEnvironment and
// renderContext share it.
std::unique_ptr<GLContext>& sharedContext() {
  static std::unique_ptr<GLContext> context;
  return context;
}

// Releases the context while the application object still exists.
class ContextEnvironment : public ::testing::Environment {
 public:
  // Shared programs are released only while the context is current, because GL objects are deleted
  // in their current context; if makeCurrent fails, only the context itself is dropped.
  void TearDown() override {
    auto& context = sharedContext();
    if (context && context->makeCurrent()) {
      releaseSharedShaderPrograms();
      context->doneCurrent();
    }
    context.reset();
  }
};

// Registering at namespace scope hands the environment to gtest, which runs its TearDown after all
// tests; the pointer exists only so the registration runs.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ContextEnvironment);

}  // namespace

// The first call creates the context, and a failure aborts the whole program because no render
// test can run without it; later calls only make it current again.
GLContext& renderContext() {
  auto& context = sharedContext();
  if (!context) {
    context = GLContext::create();
    if (!context) {
      ADD_FAILURE() << "no OpenGL context";
      std::abort();
    }
    context->makeCurrent();
    pinGLDriver();
    EXPECT_TRUE(loadSharedShaderPrograms());
  }
  context->makeCurrent();
  return *context;
}

void RenderTest::SetUp() { renderContext(); }

// Any GL error the test leaves behind fails it here, and rebinding the system frame buffer keeps a
// test's target from staying bound into the next test.
void RenderTest::TearDown() {
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  FrameBufferObject::switchbackToSystemFBO();
}

// The target comes back already bound, so a test can draw at once; setup failures are recorded,
// but the object is still returned.
std::unique_ptr<FrameBufferObject> makeTarget(int w, int h) {
  auto target = std::make_unique<FrameBufferObject>();
  EXPECT_TRUE(target->initFBOWithWidth(w, h));
  EXPECT_TRUE(target->switchToFBO());
  return target;
}

// Reads the bound frame buffer, whose rows start at the bottom, so the image is mirrored
// vertically; RGBA rows are always 4-aligned, which matches the pack alignment.
QImage grabTarget(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
  return image.mirrored(false, true);
}

QImage solidImage(int w, int h, const QColor& color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Equal pan and zoom at start and end keep the slide still in every frame, and the texture comes
// from the picture, so no file is needed.
SlideItemPtr stillSlide(const QImage& picture) {
  auto slide = std::make_shared<SlideItem>();
  slide->setPanStartPoint({0, 0});
  slide->setPanEndPoint({0, 0});
  slide->setZoomStart(1.0);
  slide->setZoomEnd(1.0);
  auto texture = std::make_shared<TextureObject>();
  texture->LoadCIImage(picture);
  slide->setTextureObj(texture);
  return slide;
}

// Alpha is not compared.
bool colorNear(const QColor& actual, const QColor& expected, int tolerance) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

::testing::AssertionResult pixelIs(const QImage& image, int x, int y, const QColor& expected, int tolerance) {
  // A probe off the image fails rather than reading outside it.
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
    return ::testing::AssertionFailure() << "probe (" << x << ", " << y << ") outside the picture";
  const QColor actual = image.pixelColor(x, y);
  if (colorNear(actual, expected, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is rgb(" << actual.red() << ", "
                                       << actual.green() << ", " << actual.blue() << "), expected rgb("
                                       << expected.red() << ", " << expected.green() << ", " << expected.blue()
                                       << ") within " << tolerance;
}

::testing::AssertionResult matchesGolden(const QImage& actual, const QString& name, int maxDifference) {
  const QString dir = sourceDir() + "/tests/render/golden";
  const QString path = dir + "/" + name + ".png";
  // Both sides become RGB32, so alpha and the source format play no part in the comparison.
  const QImage picture = actual.convertToFormat(QImage::Format_RGB32);
  // In update mode the picture is written and the check passes without comparing.
  if (qEnvironmentVariableIsSet("TESSALY_UPDATE_GOLDEN")) {
    QDir().mkpath(dir);
    if (!picture.save(path)) return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    return ::testing::AssertionSuccess();
  }
  const QImage golden = QImage(path).convertToFormat(QImage::Format_RGB32);
  if (golden.isNull()) return ::testing::AssertionFailure() << "no golden picture " << path.toStdString();
  if (golden.size() != picture.size())
    return ::testing::AssertionFailure() << name.toStdString() << ": size differs from the golden picture";
  double total = 0;
  int worst = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb a = picture.pixel(x, y), b = golden.pixel(x, y);
      for (const int d : {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) {
        total += d;
        worst = std::max(worst, d);
      }
    }
  }
  // Example: a 10 x 10 picture with one pixel off by 60 in red gives a mean of 60 / 300 = 0.2 and
  // passes the mean limit, but its worst difference of 60 fails the default limit of 48.
  const double mean = total / (3.0 * picture.width() * picture.height());
  if (mean <= 2.0 && worst <= maxDifference) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name.toStdString() << ": mean difference " << mean << ", largest " << worst;
}

}  // namespace tessaly::test
