#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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
  // The gate's lock: recursive, with a timed wait. Made of a plain mutex and
  // a condition variable rather than std::recursive_timed_mutex, whose timed
  // wait (pthread_mutex_clocklock) the ThreadSanitizer build cannot see: it
  // then took every hold for an unlock of a free lock, and saw no order
  // between the holds.
  class Turns {
   public:
    void lock();
    bool try_lock();
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
      std::unique_lock lock(mutex_);
      if (!freed_.wait_for(lock, wait, [this] { return freeForThisThread(); })) return false;
      take();
      return true;
    }
    void unlock();

   private:
    bool freeForThisThread() const { return depth_ == 0 || owner_ == std::this_thread::get_id(); }
    void take();

    std::mutex mutex_;
    std::condition_variable freed_;
    std::thread::id owner_;
    int depth_ = 0;
  };
  using Hold = std::unique_lock<Turns>;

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
