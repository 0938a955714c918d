#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace tessaly {

// The GL driver guards the texture memory of a share group with one lock:
// while a loader thread makes a texture (the driver allocates, clears and
// fills it under that lock), any drawing in another context of the group
// waits, and on a machine where fresh memory is slow to map that is tens of
// milliseconds. The preview's frames must not wait that long, so the
// preview takes turns with the loaders instead: a texture is made while holding this gate, and a
// preview frame is drawn only when the gate is free (else the frame is held
// and the tick returns at once). Holds nest on one thread.
class TextureUploadGate {
 public:
  using Hold = std::unique_lock<std::recursive_timed_mutex>;

  // The longest a texture waits for its turn; then it is made anyway (a
  // frame never holds the gate that long, so this only bounds the wait of
  // a loader that a stop is joining).
  static constexpr std::chrono::milliseconds kMaxUploadWait{250};

  // For making or refilling a texture: waits while a frame is drawn, or
  // until this thread's stop check says its work is no longer wanted.
  static Hold forUpload();
  // For drawing a preview frame: held if the gate is free now; an empty
  // hold means a texture is being made and the frame should wait a tick.
  static Hold forFrame();

  // A loader thread's own stop flag, so that a loader being stopped (and
  // joined by the GUI thread, which may hold the gate) stops waiting.
  static void setStopCheckForThisThread(std::function<bool()> stopped);
};

}  // namespace tessaly
