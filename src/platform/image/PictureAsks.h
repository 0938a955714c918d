#pragma once
// Pictures the window's thread asks for without waiting on a decoder: each
// ask is decoded (PictureDecodeRoute, so in a helper in the application) on
// an AskQueue's worker, and its answer runs on the main thread. What the
// window shows meanwhile (a plain cell, the picture on screen) is the
// asker's choice. A batch is a window's fill of its grid or the pictures of
// one still; batches, ownership and threads are AskQueue's.

#include "platform/AskQueue.h"
#include "platform/image/ImageDecoder.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace tessaly {

class PictureAsks {
 public:
  using Batch = AskQueue::Batch;
  // The picture asked for, or a null picture and the decoder's words for
  // why the file could not be read (the asker shows its stand-in, and may
  // log the words); `error` is empty with a picture.
  using Answer = std::function<void(const QImage& picture, const QString& error)>;

  explicit PictureAsks(QString label) : queue_(std::move(label)) {}

  static std::shared_ptr<Batch> newBatch() { return AskQueue::newBatch(); }
  // Decodes `path` with `options` on the worker; `answer` runs on the main
  // thread unless `batch` was dropped by then.
  void ask(const std::shared_ptr<Batch>& batch, const QString& path, const DecodeOptions& options, Answer answer);
  // Ends the decode under way and every one asked afterwards at once (their
  // answers: no picture, and words saying it is no longer wanted), for an
  // owner about to go whose helpers are wanted elsewhere first (the quit).
  void endDecodes() { queue_.endAsks(); }
  // Asks queued or being decoded now.
  std::size_t waiting() const { return queue_.waiting(); }

 private:
  AskQueue queue_;
};

}  // namespace tessaly
