#include "render/TextureUploadGate.h"

namespace tessaly {

namespace {

constexpr std::chrono::milliseconds kStopCheckStep{5};

std::recursive_timed_mutex& gate() {
  static std::recursive_timed_mutex mutex;
  return mutex;
}

thread_local std::function<bool()> stopCheck;

}  // namespace

TextureUploadGate::Hold TextureUploadGate::forUpload() {
  Hold hold(gate(), std::defer_lock);
  const auto deadline = std::chrono::steady_clock::now() + kMaxUploadWait;
  while (!hold.try_lock_for(kStopCheckStep)) {
    if ((stopCheck && stopCheck()) || std::chrono::steady_clock::now() >= deadline) break;
  }
  return hold;
}

void TextureUploadGate::setStopCheckForThisThread(std::function<bool()> stopped) { stopCheck = std::move(stopped); }

TextureUploadGate::Hold TextureUploadGate::forFrame() { return Hold(gate(), std::try_to_lock); }

}  // namespace tessaly
