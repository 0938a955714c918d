#pragma once
// One picture of a clip as it plays: width x height pixels of 4 bytes each,
// A, R, G, B, rows top first without padding.
//
// The pixels are held by `storage`: either a buffer of the frame's own, or a
// slot of a clip stream's picture ring lent to the frame (ClipPictureRing).
// A lent slot is not written again until the last copy of the frame has
// gone, and the ring's memory lives as long as any frame holds a slot of it,
// so a frame stays valid after its stream has ended. Holding lent frames
// holds slots: a stream whose slots are all held hands out frames of their
// own (one copy each) until one comes free. A holder that keeps a picture
// long after its stream has ended (a slide's last picture on screen) takes
// detached() so the ring can go.

#include <QByteArrayView>

#include <memory>

namespace tessaly {

struct ClipFrame {
  int width = 0;
  int height = 0;
  double seconds = 0.0;  // presentation time from the clip's start
  const unsigned char* pixels = nullptr;
  std::shared_ptr<const void> storage;  // keeps `pixels` alive (and a lent slot held)
  bool lent = false;                    // `pixels` is a slot of a stream's ring

  bool isNull() const { return pixels == nullptr; }
  qsizetype byteCount() const { return qsizetype(width) * height * 4; }
  QByteArrayView argb() const { return {pixels, isNull() ? 0 : byteCount()}; }

  // A frame whose pixels are a fresh buffer of `width` x `height` x 4 bytes,
  // which the caller writes through *writable before it shares the frame.
  static ClipFrame withOwnPixels(int width, int height, double seconds, unsigned char** writable);
  // The same picture in a buffer of its own (this frame itself when it
  // holds no slot): the slot it was lent goes back once this frame goes.
  ClipFrame detached() const;
};

}  // namespace tessaly
