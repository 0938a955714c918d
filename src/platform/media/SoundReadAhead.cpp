#include "platform/media/SoundReadAhead.h"

#include "platform/media/SoundStreamRoute.h"

#include <algorithm>

namespace tessaly {

namespace {

// The frames one read asks for: a tenth of a second at the mix's rate.
constexpr std::int64_t kReadFrames = 4096;

}  // namespace

SoundReadAhead::SoundReadAhead(const QString& path, AudioReadFormat format, double seconds, std::int64_t firstFrame,
                               const std::shared_ptr<ReadingInterrupt>& mixInterrupt)
    : format_(format), mixInterrupt_(mixInterrupt), held_(firstFrame), read_(firstFrame), taken_(firstFrame) {
  if (mixInterrupt_) mixStep_ = mixInterrupt_->add([this] { interrupt(); });
  thread_ = std::thread([this, path, seconds] { run(path, seconds); });
}

SoundReadAhead::~SoundReadAhead() {
  if (mixInterrupt_) mixInterrupt_->remove(mixStep_);
  interrupt();
  thread_.join();
}

void SoundReadAhead::interrupt() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  interrupt_->interrupt();
}

QString SoundReadAhead::readingStoppedError() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void SoundReadAhead::dropBefore(std::int64_t frame) {
  frame = std::min(frame, read_);
  if (frame <= held_) return;
  samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t((frame - held_) * format_.channels));
  held_ = frame;
}

void SoundReadAhead::run(const QString& path, double seconds) {
  std::unique_ptr<SoundStream> stream;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ended_ = true;
      return;  // let go of before it started: no helper is started for it
    }
  }
  stream = SoundStreamRoute::openSound(path, format_, nullptr, interrupt_);
  // A file that cannot be opened or placed is silence.
  if (stream && seconds > 0.0 && !stream->seek(seconds)) stream.reset();
  std::vector<float> block(std::size_t(kReadFrames) * format_.channels);
  while (stream) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || read_ - taken_ < kAheadFrames; });
      if (stopping_) break;
    }
    const std::int64_t n = stream->read(block.data(), kReadFrames);
    std::lock_guard lock(mutex_);
    if (stopping_) break;
    if (n > 0) {
      samples_.insert(samples_.end(), block.begin(), block.begin() + std::ptrdiff_t(n * format_.channels));
      read_ += n;
      dropBefore(taken_);  // frames already played: too late
    }
    if (stream->readingStopped()) stopped_ = stream->errorString();
    if (n < kReadFrames || stream->readingStopped()) break;  // the file ended, failed or was stopped
    changed_.notify_all();
  }
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  // The stream goes here, on this thread: its helper is ended and reaped.
}

void SoundReadAhead::take(std::int64_t from, std::int64_t count, float* out) {
  const std::int64_t until = from + count;
  std::unique_lock lock(mutex_);
  taken_ = std::max(taken_, from);
  dropBefore(taken_);
  // What is held of [from, until) now; the rest is silence, and the reading
  // thread drops those frames when it reads them, as they are played.
  const std::int64_t first = std::clamp(held_, from, until), last = std::clamp(read_, first, until);
  const int channels = format_.channels;
  std::fill(out, out + count * channels, 0.0f);
  if (last > first)
    std::copy(samples_.begin() + std::ptrdiff_t((first - held_) * channels),
              samples_.begin() + std::ptrdiff_t((last - held_) * channels), out + (first - from) * channels);
  taken_ = until;
  dropBefore(taken_);
  lock.unlock();
  changed_.notify_all();
}

bool SoundReadAhead::holds(std::int64_t from, std::int64_t count) const {
  std::lock_guard lock(mutex_);
  return ended_ || stopping_ || (held_ <= from && read_ >= from + count);
}

}  // namespace tessaly
