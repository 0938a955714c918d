#pragma once
// A clip's pictures read one after another for playing: the preview's
// decoding worker (ClipFrameQueue) and an export's clip slide read through
// this, wherever the decoding runs (MediaStreamRoute: in this process, or in
// a bounded helper process of the stream's own). Same contracts as the
// matching ClipReader members.
//
// Threads: every member may be called from any thread; calls are serialised.

#include "platform/media/ClipReader.h"

#include <functional>

#include <QString>

namespace tessaly {

class ClipStream {
 public:
  using Status = ClipReader::Status;

  virtual ~ClipStream() = default;

  virtual ClipInfo info() const = 0;
  virtual QString path() const = 0;
  // The frame is lent a slot of the stream's picture ring when one is free
  // (ClipFrame.h): hold it only while it is used.
  virtual bool readNextFrame(ClipFrame* frame) = 0;
  virtual bool skipFrame() = 0;
  virtual bool rewind() = 0;
  virtual Status status() const = 0;
  virtual QString errorString() const = 0;
  // True once the reading was stopped from outside the clip's decoder (its
  // helper passed a bound, crashed or stopped answering) or on a picture
  // larger than the clip declared: status() is Failed and errorString()
  // names the file and why. A clip whose own data fails part-way otherwise
  // is Failed without this.
  virtual bool readingStopped() const { return false; }
  // Runs `replacing` on the reading thread, inside a read, as the stream
  // begins to replace a reader it lost (a helper killed from outside or at
  // its lifetime): the read answers once a fresh reader has come to where
  // the lost one was, a moment later. Set before reading. A stream whose
  // reader cannot be lost never runs it.
  virtual void setReplacingObserver(std::function<void()> replacing) { (void)replacing; }
};

}  // namespace tessaly
