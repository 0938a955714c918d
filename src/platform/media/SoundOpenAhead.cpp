#include "platform/media/SoundOpenAhead.h"

#include "platform/media/SoundStreamRoute.h"

namespace tessaly {

std::unique_ptr<SoundStream> SoundOpenAhead::Pending::take() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return ended_; });
  return std::move(stream_);
}

SoundOpenAhead::~SoundOpenAhead() {
  std::deque<std::weak_ptr<Pending>> left;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    left.swap(queue_);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Opens never started end empty, so no one waits on them for ever.
  for (const auto& weak : left)
    if (const auto pending = weak.lock()) finish(*pending, nullptr);
}

std::shared_ptr<SoundOpenAhead::Pending> SoundOpenAhead::request(const QString& path, AudioReadFormat format,
                                                                 double seconds) {
  auto pending = std::make_shared<Pending>();
  pending->path_ = path;
  pending->format_ = format;
  pending->seconds_ = seconds;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      finish(*pending, nullptr);
      return pending;
    }
    queue_.push_back(pending);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
  return pending;
}

void SoundOpenAhead::finish(Pending& pending, std::unique_ptr<SoundStream> stream) {
  {
    std::lock_guard lock(pending.mutex_);
    pending.stream_ = std::move(stream);
    pending.ended_ = true;
  }
  pending.done_.notify_all();
}

void SoundOpenAhead::run() {
  for (;;) {
    std::shared_ptr<Pending> pending;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      pending = queue_.front().lock();
      queue_.pop_front();
    }
    if (!pending) continue;  // no one waits for it any more
    std::unique_ptr<SoundStream> stream = SoundStreamRoute::openSound(pending->path_, pending->format_, nullptr, interrupt_);
    if (stream && pending->seconds_ > 0.0 && !stream->seek(pending->seconds_)) stream.reset();
    finish(*pending, std::move(stream));
  }
}

}  // namespace tessaly
