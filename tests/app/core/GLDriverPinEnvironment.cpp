// Keeps the GL driver the preview loaded mapped until the program ends, so
// the leak check at exit attributes what the driver keeps to it (and
// tests/lsan.supp names it) rather than to a module already gone.

#include "../../platform/gl/GLDriverPin.h"

#include <gtest/gtest.h>

namespace {

class GLDriverPinEnvironment : public ::testing::Environment {
 public:
  // After the last test, while the display (and so the driver) is still open.
  void TearDown() override { tessaly::test::pinGLDriver(); }
};

const ::testing::Environment* const kPin = ::testing::AddGlobalTestEnvironment(new GLDriverPinEnvironment);

}  // namespace
