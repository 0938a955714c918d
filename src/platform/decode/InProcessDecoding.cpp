#include "platform/decode/InProcessDecoding.h"

#include "platform/image/ImageDecoder.h"
#include "platform/image/PictureEdit.h"
#include "platform/image/PictureDecodeRoute.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/ClipDecodeRoute.h"
#include "platform/media/ClipPictureRing.h"
#include "platform/media/ClipReader.h"
#include "platform/media/ClipStill.h"
#include "platform/media/MediaProbeRoute.h"
#include "platform/media/MediaStreamRoute.h"
#include "platform/media/SoundStreamRoute.h"

namespace tessaly {

namespace {

// A clip decoded in this process, its pictures converted straight into the
// slots of a ring of its own and lent, as a helper's stream does.
class LocalClipStream : public ClipStream {
 public:
  LocalClipStream(std::shared_ptr<ClipReader> reader, QSize bound, int picturesHeld)
      : reader_(std::move(reader)),
        ring_(ClipPictureRing::makeOwn(picturesHeld, qsizetype(bound.width()) * bound.height() * 4)) {}
  ClipInfo info() const override { return reader_->info(); }
  QString path() const override { return reader_->path(); }
  bool readNextFrame(ClipFrame* frame) override {
    const int slot = ring_->takeFreeSlot();
    // Every slot held: a frame of its own.
    if (slot < 0) return reader_->readNextFrame(frame);
    ClipFrame read;
    const auto place = [&](QSize size) {
      return qsizetype(size.width()) * size.height() * 4 <= ring_->slotBytes() ? ring_->slot(slot) : nullptr;
    };
    if (!reader_->readNextFrameInto(place, &read)) {
      ring_->giveBack(slot);
      return false;
    }
    ClipFrame lent = ring_->lend(slot, QSize(read.width, read.height), read.seconds);
    if (frame) *frame = std::move(lent);
    return true;
  }
  bool skipFrame() override { return reader_->skipFrame(); }
  bool rewind() override { return reader_->rewind(); }
  Status status() const override { return reader_->status(); }
  QString errorString() const override { return reader_->errorString(); }
  bool readingStopped() const override { return reader_->grewPastDeclared(); }

 private:
  std::shared_ptr<ClipReader> reader_;
  std::shared_ptr<ClipPictureRing> ring_;
};

// The interrupt is not needed here: nothing waits on another process.
std::shared_ptr<ClipStream> openLocalClip(const QString& path, QSize bound, int picturesHeld, QString* error,
                                          const std::shared_ptr<ReadingInterrupt>&) {
  std::shared_ptr<ClipReader> reader = ClipReader::open(path, error);
  if (!reader) return nullptr;
  if (bound.isEmpty()) bound = QSize(kClipPictureMaxSide, kClipPictureMaxSide);
  reader->setPictureBound(bound);
  return std::make_shared<LocalClipStream>(std::move(reader), bound, picturesHeld);
}

// A sound decoded in this process.
class LocalSoundStream : public SoundStream {
 public:
  const AudioFileInfo& info() const override { return reader_.info(); }
  AudioReadFormat format() const override { return reader_.format(); }
  bool seek(double seconds) override { return reader_.seek(seconds); }
  std::int64_t read(float* out, std::int64_t frames) override { return reader_.read(out, frames); }
  QString errorString() const override { return reader_.errorString(); }
  AudioFileReader& reader() { return reader_; }

 private:
  AudioFileReader reader_;
};

// Its reads do not wait on anything an interrupt could end.
std::unique_ptr<SoundStream> openLocalSound(const QString& path, AudioReadFormat format, QString* error,
                                            const std::shared_ptr<ReadingInterrupt>&) {
  auto stream = std::make_unique<LocalSoundStream>();
  if (!stream->reader().open(path, format)) {
    if (error) *error = stream->reader().errorString();
    return nullptr;
  }
  return stream;
}

}  // namespace

void installInProcessDecoding() {
  auto pictures = std::make_shared<PictureDecodeRoute::Decoders>();
  pictures->file = [](const QString& path, const DecodeOptions& options) {
    return ImageDecoder::decodeFile(path, options);
  };
  pictures->data = [](const QByteArray& bytes, const DecodeOptions& options, const QString& hint) {
    return ImageDecoder::decodeData(bytes, options, hint);
  };
  pictures->edit = [](const QString& path, const QByteArray& bytes, const QString& hint, const PictureEdit& edit) {
    return path.isEmpty() ? editDataHere(bytes, hint, edit) : editFileHere(path, edit);
  };
  auto probes = std::make_shared<MediaProbeRoute::Probes>();
  probes->clip = [](const QString& path, QString* error) { return ClipReader::probe(path, error); };
  probes->sound = [](const QString& path, QString* error) { return AudioFileReader::probe(path, error); };
  auto clips = std::make_shared<ClipDecodeRoute::Readers>();
  clips->open = [](const QString& path, QString* error) { return ClipStill::open(path, error); };
  clips->still = [](const QString& path, double seconds, QSize bound, QString* error) {
    return ClipStill::read(path, seconds, bound, error);
  };
  auto streams = std::make_shared<MediaStreamRoute::Streams>();
  streams->clip = openLocalClip;
  auto sounds = std::make_shared<SoundStreamRoute::Streams>();
  sounds->sound = openLocalSound;
  PictureDecodeRoute::install(std::move(pictures));
  MediaProbeRoute::install(std::move(probes));
  ClipDecodeRoute::install(std::move(clips));
  MediaStreamRoute::install(std::move(streams));
  SoundStreamRoute::install(std::move(sounds));
}

}  // namespace tessaly
