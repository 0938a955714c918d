/*
 * A process-wide recursive gate that texture uploads and preview frames take in turn. forUpload()
 * waits for it in 5 ms steps until it holds it, this thread's stop check answers true, or
 * kMaxUploadWait passes; forFrame() tries once.
 */
#include "render/TextureUploadGate.h"

namespace tessaly {

namespace {

constexpr std::chrono::milliseconds kStopCheckStep{5};

TextureUploadGate::Turns& gate() {
  static TextureUploadGate::Turns turns;
  return turns;
}

// Per thread, so each loader checks only its own stop flag; empty on threads that never set one.
thread_local std::function<bool()> stopCheck;

}  // namespace

void TextureUploadGate::Turns::lock() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return freeForThisThread(); });
  take();
}

bool TextureUploadGate::Turns::try_lock() {
  std::lock_guard lock(mutex_);
  if (!freeForThisThread()) return false;
  take();
  return true;
}

void TextureUploadGate::Turns::take() {
  owner_ = std::this_thread::get_id();
  ++depth_;
}

void TextureUploadGate::Turns::unlock() {
  bool free = false;
  {
    std::lock_guard lock(mutex_);
    // Only the outermost unlock of nested holds frees the gate and wakes waiters.
    free = --depth_ == 0;
    if (free) owner_ = {};
  }
  if (free) freed_.notify_all();
}

TextureUploadGate::Hold TextureUploadGate::forUpload() {
  Hold hold(gate(), std::defer_lock);
  const auto deadline = std::chrono::steady_clock::now() + kMaxUploadWait;
  while (!hold.try_lock_for(kStopCheckStep)) {
    // On a stop or the deadline the returned hold does not own the gate.
    if ((stopCheck && stopCheck()) || std::chrono::steady_clock::now() >= deadline) break;
  }
  return hold;
}

void TextureUploadGate::setStopCheckForThisThread(std::function<bool()> stopped) { stopCheck = std::move(stopped); }

TextureUploadGate::Hold TextureUploadGate::forFrame() { return Hold(gate(), std::try_to_lock); }

}  // namespace tessaly
