#pragma once
// Helpers for the renderer's tests: one shared GL context for the whole test
// program (with the seven programs loaded), frame-buffer targets, and pixel
// probes with a tolerance.

#include "platform/gl/GLContext.h"
#include "model/SlideItem.h"
#include "render/FrameBufferObject.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <memory>

namespace tessaly::test {

// The program's GL context, made current on the calling thread; the shared
// programs are loaded on first use. Fails the test when no context can be had.
GLContext& renderContext();

// Fixture: makes the shared context current and checks GL errors after
// each test.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A frame buffer target of w x h, bound and cleared to black.
std::unique_ptr<FrameBufferObject> makeTarget(int w, int h);

// The bound target's pixels as an image the way it would look on screen
// (top row first).
QImage grabTarget(int w, int h);

// A picture of one colour.
QImage solidImage(int w, int h, const QColor& color);

// A photo slide that does not move (no pan, zoom 1) showing `picture`,
// its texture loaded.
SlideItemPtr stillSlide(const QImage& picture);

// True when every channel of `actual` is within `tolerance` of `expected`.
bool colorNear(const QColor& actual, const QColor& expected, int tolerance = 6);

// gtest-friendly probe: "ok" or a description of the mismatch.
::testing::AssertionResult pixelIs(const QImage& image, int x, int y, const QColor& expected, int tolerance = 6);

}  // namespace tessaly::test

namespace tessaly::test {

// Compares `actual` with the golden picture tests/render/golden/<name>.png:
// the mean channel difference must stay within 2 and no channel may differ by
// more than `maxDifference`. With TESSALY_UPDATE_GOLDEN set in the
// environment the golden picture is written instead (review it before
// committing).
::testing::AssertionResult matchesGolden(const QImage& actual, const QString& name, int maxDifference = 48);

}  // namespace tessaly::test
