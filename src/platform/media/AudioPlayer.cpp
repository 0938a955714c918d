#include "platform/media/AudioPlayer.h"

#include "platform/media/AudioRenderer.h"

#include <mutex>

namespace tessaly {

struct AudioPlayer::Impl {
  Impl(AudioComposition composition, AudioMix mix) : renderer(std::move(composition), std::move(mix)) {}

  mutable std::mutex mutex;  // guards everything below
  AudioRenderer renderer;
  bool playing = false;
  bool endReported = false;
  bool firstSoundReported = false;
  ActionAtItemEnd action = ActionAtItemEnd::Pause;
  std::function<void()> endHandler;
  std::function<void()> firstSoundHandler;
  std::unique_ptr<AudioOutput> output;

  // The output's source. Handlers run without the lock so they may seek.
  std::int64_t pull(float* out, std::int64_t frames) {
    std::int64_t written = 0;
    // An end handler that seeks back lets the same buffer go on filling; a
    // few rounds are plenty and keep a very short composition from spinning.
    for (int round = 0; round < 4 && written < frames; ++round) {
      std::function<void()> atEnd, atFirst;
      std::int64_t n = 0;
      {
        std::lock_guard lock(mutex);
        if (!playing) break;
        n = renderer.render(out + written * AudioRenderer::kChannels, frames - written);
        written += n;
        if (n > 0 && !firstSoundReported) {
          firstSoundReported = true;
          atFirst = firstSoundHandler;
        }
        if (renderer.lengthInFrames() > 0 && renderer.position() >= renderer.lengthInFrames() && !endReported) {
          endReported = true;
          if (action == ActionAtItemEnd::Pause) playing = false;
          atEnd = endHandler;
        }
      }
      if (atFirst) atFirst();
      if (atEnd) {
        atEnd();
        continue;
      }
      if (n == 0) break;
    }
    return written;
  }
};

AudioPlayer::AudioPlayer(AudioComposition composition, AudioMix mix, AudioOutput::Device device)
    : d(std::make_shared<Impl>(std::move(composition), std::move(mix))) {
  Impl* state = d.get();  // the output is destroyed before the state it reads
  d->output = std::make_unique<AudioOutput>(
      [state](float* out, std::int64_t frames) { return state->pull(out, frames); }, device);
}

AudioPlayer::~AudioPlayer() {
  std::unique_ptr<AudioOutput> output;
  {
    std::lock_guard lock(d->mutex);
    d->playing = false;
    output = std::move(d->output);
  }
  output.reset();  // waits until the source is no longer called
}

double AudioPlayer::duration() const {
  std::lock_guard lock(d->mutex);
  return d->renderer.duration();
}

double AudioPlayer::currentTime() const {
  std::lock_guard lock(d->mutex);
  return double(d->renderer.position()) / AudioRenderer::kSampleRate;
}

void AudioPlayer::seek(double seconds) {
  std::lock_guard lock(d->mutex);
  d->renderer.seekToTime(seconds);
  d->endReported = false;
}

void AudioPlayer::play() {
  AudioOutput* output;
  {
    std::lock_guard lock(d->mutex);
    if (d->playing) return;
    d->playing = true;
    output = d->output.get();
  }
  output->start();
  output->resume();
}

void AudioPlayer::pause() {
  AudioOutput* output;
  {
    std::lock_guard lock(d->mutex);
    if (!d->playing) return;
    d->playing = false;
    output = d->output.get();
  }
  output->suspend();
}

bool AudioPlayer::isPlaying() const {
  std::lock_guard lock(d->mutex);
  return d->playing;
}

void AudioPlayer::setActionAtItemEnd(ActionAtItemEnd action) {
  std::lock_guard lock(d->mutex);
  d->action = action;
}

void AudioPlayer::setEndHandler(std::function<void()> handler) {
  std::lock_guard lock(d->mutex);
  d->endHandler = std::move(handler);
}

void AudioPlayer::setFirstSoundHandler(std::function<void()> handler) {
  std::lock_guard lock(d->mutex);
  d->firstSoundHandler = std::move(handler);
}

bool AudioPlayer::isNullOutput() const { return d->output && d->output->isNullOutput(); }

}  // namespace tessaly
