// Turns at the texture gate: a preview frame never waits for a texture being
// made, nested holds on one thread pass, and a loader waiting for its turn
// gives up when it is being stopped (or after the longest wait), so joining
// it from a thread that holds the gate cannot hang.

#include "render/TextureUploadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace tessaly {
namespace {

TEST(TextureUploadGateTest, AFrameIsHeldWhileATextureIsMadeAndHoldsNestOnOneThread) {
  std::promise<void> holding, release;
  std::thread loader([&] {
    const TextureUploadGate::Hold upload = TextureUploadGate::forUpload();
    EXPECT_TRUE(upload.owns_lock());
    holding.set_value();
    release.get_future().wait();
  });
  holding.get_future().wait();
  EXPECT_FALSE(TextureUploadGate::forFrame().owns_lock());
  release.set_value();
  loader.join();

  TextureUploadGate::Hold frame = TextureUploadGate::forFrame();
  ASSERT_TRUE(frame.owns_lock());
  // A texture made inside the frame (the GUI thread's own) takes its turn at once.
  EXPECT_TRUE(TextureUploadGate::forUpload().owns_lock());
  EXPECT_TRUE(TextureUploadGate::forFrame().owns_lock());
}

TEST(TextureUploadGateTest, AWaitingLoaderGivesUpWhenStoppedOrAfterTheLongestWait) {
  const TextureUploadGate::Hold frame = TextureUploadGate::forFrame();
  ASSERT_TRUE(frame.owns_lock());
  for (const bool stopping : {true, false}) {
    SCOPED_TRACE(stopping ? "stopped loader" : "loader left waiting");
    std::atomic<bool> owned{true};
    std::thread loader([&] {
      if (stopping) TextureUploadGate::setStopCheckForThisThread([] { return true; });
      owned = TextureUploadGate::forUpload().owns_lock();
    });
    loader.join();  // returns: the loader did not wait for the frame's end
    EXPECT_FALSE(owned.load());
  }
}

}  // namespace
}  // namespace tessaly
