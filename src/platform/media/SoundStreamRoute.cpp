#include "platform/media/SoundStreamRoute.h"

#include "platform/RouteSlot.h"

namespace tessaly {

namespace {

RouteSlot<SoundStreamRoute::Streams> g_soundRoute;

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

}  // namespace

std::unique_ptr<SoundStream> SoundStreamRoute::openSound(const QString& path, AudioReadFormat format,
                                                         QString* error) {
  if (const auto route = g_soundRoute.current()) return route->sound(path, format, error);
  auto stream = std::make_unique<LocalSoundStream>();
  if (!stream->reader().open(path, format)) {
    if (error) *error = stream->reader().errorString();
    return nullptr;
  }
  return stream;
}

void SoundStreamRoute::install(std::shared_ptr<const Streams> streams) { g_soundRoute.install(std::move(streams)); }

}  // namespace tessaly
