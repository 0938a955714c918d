/*
 * Makes frames that own their pixels: withOwnPixels allocates a buffer the caller fills through
 * *writable, and detached copies a lent slot's pixels into one.
 */
#include "platform/media/ClipFrame.h"

#include <cstring>

namespace tessaly {

ClipFrame ClipFrame::withOwnPixels(int width, int height, double seconds, unsigned char** writable) {
  ClipFrame frame;
  frame.width = width;
  frame.height = height;
  frame.seconds = seconds;
  // Not zeroed: every byte is written by the conversion that fills it.
  std::shared_ptr<unsigned char[]> buffer(new unsigned char[size_t(frame.byteCount())]);
  frame.pixels = buffer.get();
  *writable = buffer.get();
  frame.storage = std::move(buffer);
  return frame;
}

ClipFrame ClipFrame::detached() const {
  // An owned or null frame comes back as is, sharing its storage.
  if (!lent || isNull()) return *this;
  unsigned char* to = nullptr;
  ClipFrame copy = withOwnPixels(width, height, seconds, &to);
  std::memcpy(to, pixels, size_t(byteCount()));
  return copy;
}

}  // namespace tessaly
