#include "platform/media/MediaStreamRoute.h"

#include "platform/RouteSlot.h"

namespace tessaly {

namespace {

RouteSlot<MediaStreamRoute::Streams> g_streamRoute;

std::shared_ptr<const MediaStreamRoute::Streams> currentStreams() { return g_streamRoute.current(); }

// A clip decoded in this process.
class LocalClipStream : public ClipStream {
 public:
  explicit LocalClipStream(std::shared_ptr<ClipReader> reader) : reader_(std::move(reader)) {}
  ClipInfo info() const override { return reader_->info(); }
  QString path() const override { return reader_->path(); }
  bool readNextFrame(ClipFrame* frame) override { return reader_->readNextFrame(frame); }
  bool skipFrame() override { return reader_->skipFrame(); }
  bool rewind() override { return reader_->rewind(); }
  Status status() const override { return reader_->status(); }
  QString errorString() const override { return reader_->errorString(); }

 private:
  std::shared_ptr<ClipReader> reader_;
};

}  // namespace

std::shared_ptr<ClipStream> MediaStreamRoute::openClip(const QString& path, QSize bound, QString* error) {
  if (const auto route = currentStreams()) return route->clip(path, bound, error);
  std::shared_ptr<ClipReader> reader = ClipReader::open(path, error);
  if (!reader) return nullptr;
  reader->setPictureBound(bound);
  return std::make_shared<LocalClipStream>(std::move(reader));
}

void MediaStreamRoute::install(std::shared_ptr<const Streams> streams) {
  g_streamRoute.install(std::move(streams));
}

}  // namespace tessaly
