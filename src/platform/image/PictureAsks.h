#pragma once
// Pictures the window's thread asks for without waiting on a decoder: each
// ask is decoded (PictureDecodeRoute, so in a helper in the application) on
// the queue's own worker thread, one after another in the order asked, and
// its answer runs on the main thread. The window's thread returns at once,
// however long the helpers stay busy; what it shows meanwhile (a plain cell,
// the picture on screen) is the asker's choice.
//
// Asks belong to a batch (a window's fill of its grid, the pictures of one
// still): dropping the batch skips its asks not yet decoded and drops every
// answer of it not yet delivered. An asker drops its batch when what it
// asked for is no longer wanted (another slide shown, the grid filled again)
// and when it goes, so no answer reaches a window already closed.
//
// Ownership: the queue's destructor skips what is queued, ends the decode
// under way (its helper is ended, ReadingStopScope.h: no answer of it is
// wanted any more) and joins its worker, which then never waits for a helper.
// A queue is still owned by something that goes only at the end (the main
// window's controller, at quit; the timeline's thumbnail store, which goes
// with the main window); a window that closes drops its batch and never
// waits.
//
// Threads: ask(), newBatch(), Batch::drop() and the destructor on the main
// thread (without an application object, as in command-line tools, answers
// run on the worker thread at once); waiting() and endDecodes() on any.

#include "platform/image/ImageDecoder.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace tessaly {

class SerialQueue;

class PictureAsks {
 public:
  class Batch {
   public:
    void drop() { dropped_.store(true); }
    bool dropped() const { return dropped_.load(); }

   private:
    std::atomic<bool> dropped_{false};
  };
  // The picture asked for, or a null picture and the decoder's words for
  // why the file could not be read (the asker shows its stand-in, and may
  // log the words); `error` is empty with a picture.
  using Answer = std::function<void(const QImage& picture, const QString& error)>;

  explicit PictureAsks(QString label);
  ~PictureAsks();
  PictureAsks(const PictureAsks&) = delete;
  PictureAsks& operator=(const PictureAsks&) = delete;

  static std::shared_ptr<Batch> newBatch() { return std::make_shared<Batch>(); }
  // Decodes `path` with `options` on the worker; `answer` runs on the main
  // thread unless `batch` was dropped by then.
  void ask(const std::shared_ptr<Batch>& batch, const QString& path, const DecodeOptions& options, Answer answer);
  // Ends the decode under way and every one asked afterwards at once (their
  // answers: no picture, and words saying it is no longer wanted), for an
  // owner about to go whose helpers are wanted elsewhere first (the quit).
  void endDecodes();
  // Asks queued or being decoded now.
  std::size_t waiting() const;

 private:
  struct Shared;
  const QString label_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<SerialQueue> worker_;
};

}  // namespace tessaly
