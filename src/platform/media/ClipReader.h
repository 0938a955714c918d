#pragma once
// Reads the pictures of a video clip one frame at a time, in presentation
// order, as 32-bit pixels whose bytes run A, R, G, B (top row first), or as
// an upright QImage for still pictures. Backed by libavformat, libavcodec and
// libswscale; only local files are opened ("file:" with the file protocol
// alone allowed), so a name can never make it read anything else.
//
// Threads: every member may be called from any thread; calls on one reader
// are serialised by its own lock. Owners share it through std::shared_ptr:
// a thread that reads holds its own reference, so dropping the owner's
// reference (stopping, resetting) never tears the reader down under it.

#include "platform/media/ClipFrame.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaly {

// What a clip may cost. Its pictures may have at most as many pixels as a
// photo may (150 megapixels, kMaxSide a side). The pictures the decoder holds
// (one per decoding thread, the ones the stream refers back to and the one
// handed out, at its output size), as reckoned from the stream's size and
// the references it declares, must fit kClipDecodeBudgetBytes; a clip that
// cannot is refused before decoding with its size, and a picture larger than
// the stream declared, or of another size than its first, ends the read with
// a message that says so. Decoders
// that can decode reduced (JPEG-based and MPEG-4 part 2 clips) do so until
// one decoding and one handed-out picture fit, and fewer threads are used
// for large pictures and many references. What a decoder really allocates is
// bounded by the process it runs in: the reader runs in a decode helper,
// whose memory limit ends any decode past it.
// Pictures handed out are converted at most kClipPictureMaxSide a side (the
// largest texture; every export size is smaller).
inline constexpr long long kClipDecodeBudgetBytes = 256LL * 1024 * 1024;
inline constexpr int kClipPictureMaxSide = 2048;
// A frame rate in the header outside these (frames a second) is not taken on
// its word: the packets' own times give the rate.
inline constexpr double kMinBelievedFrameRate = 1.0;
inline constexpr double kMaxBelievedFrameRate = 1000.0;

struct ClipInfo {
  bool hasVideo = false;
  bool hasAudio = false;
  int width = 0;            // coded picture size in pixels (not turned)
  int height = 0;
  // The length and rate as the stream's packets bear them out: the header's
  // values where the packets agree, else what the packets say (a header
  // claiming 500 s for half a second of pictures is not believed).
  double seconds = 0.0;     // length of the video stream (else of the file)
  double frameRate = 0.0;   // average frames per second; 0 when unknown
  double rotation = 0.0;    // degrees the picture is turned for display (counter-clockwise positive)
};

class ClipReader {
 public:
  enum class Status { Reading, Completed, Failed };

  // Opens the clip and its first video stream. nullptr with *error set when
  // the file cannot be opened, holds no video stream, its pictures are larger
  // than a clip may have or its decoder can hold (see above; an H.264 clip
  // whose declared reference pictures cannot be held is refused here), its
  // frame rate is borne out by nothing, or its decoder cannot be started.
  // Every message says what is wrong with the file.
  static std::shared_ptr<ClipReader> open(const QString& path, QString* error = nullptr);
  // What open() would report of the clip (size, length and rate as its
  // packets bear them out, rotation), without starting its decoder. hasVideo
  // false with *error set where open() would refuse it from its header.
  static ClipInfo probe(const QString& path, QString* error = nullptr);
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  ClipInfo info() const;
  QString path() const;

  // The next frame, in pixels of its own. False at the end of the clip
  // (status Completed) or when decoding fails (status Failed, errorString()
  // says why); a failed reader answers false from then on.
  bool readNextFrame(ClipFrame* frame);
  // The next frame converted straight into memory the caller gives (a clip
  // stream's picture slot): `place` is called with the picture's size, fitted
  // inside the bound, and returns where its rows go (width x 4 bytes each,
  // no padding), or nullptr when it has no room for it (the read fails).
  // *frame gets the size, time and those pixels; their storage is the
  // caller's. False as readNextFrame.
  using PicturePlace = std::function<unsigned char*(QSize size)>;
  bool readNextFrameInto(const PicturePlace& place, ClipFrame* frame);
  // Pictures read from now on (frames and stills) are scaled down (in the
  // pixel conversion, the aspect kept) to fit inside `bound`; an empty bound
  // (the default) fits them inside kClipPictureMaxSide a side.
  void setPictureBound(QSize bound);
  // Decodes and drops the next frame without converting its pixels. False
  // as readNextFrame.
  bool skipFrame();
  // Back to the start: the next frame read is the first one (a bare stream
  // without an index goes back to the byte its first packet started at).
  // False when the clip cannot be rewound (status Failed).
  bool rewind();
  // The frame shown at `seconds` (the last one starting at or before it),
  // fitted inside the picture bound, turned upright by the stream's rotation. Null when there is none,
  // and when the clip's pictures grow or change size before it, seeking or not (grewPastDeclared: the
  // first picture is decoded first when a seek would pass it; errorString says why). Moves the
  // reading position: call rewind() before reading on.
  QImage imageAt(double seconds);

  Status status() const;
  QString errorString() const;
  // True once the read failed on a picture larger than the stream declares
  // (a file made to cost more than it said), or of another size than the
  // clip's first picture (as decoded, or as the decoder took it before it
  // dropped the picture): a failure to be told, where damage part-way is
  // stepped over as players do.
  bool grewPastDeclared() const;

 private:
  ClipReader();
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace tessaly
