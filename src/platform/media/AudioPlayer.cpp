#include "platform/media/AudioPlayer.h"

#include "platform/media/AudioRenderer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

namespace tessaly {

struct AudioPlayer::Impl {
  Impl(AudioComposition composition, AudioMix mix)
      : renderer(std::move(composition), std::move(mix), AudioRenderer::Reading::Live),
        length(renderer.lengthInFrames()),
        seconds(renderer.duration()) {}

  // Once the output has started, its thread alone renders, without the
  // lock, so that nothing it does holds a caller of seek() or currentTime().
  // The renderer reads each file ahead on a thread of its own and never
  // waits for one: a file slow to open or a stalled helper (until its
  // watchdog ends it) leaves that file silent while the rest plays on.
  AudioRenderer renderer;
  const std::int64_t length;
  const double seconds;

  mutable std::mutex mutex;  // guards everything below
  std::int64_t position = 0;          // the renderer's, as of its last block
  std::optional<std::int64_t> seekTo;  // a seek the renderer has yet to make
  bool playing = false;
  bool outputStarted = false;  // until then seek() moves the renderer itself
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
      std::optional<std::int64_t> seek;
      {
        std::lock_guard lock(mutex);
        if (!playing) break;
        seek = std::exchange(seekTo, std::nullopt);
        if (seek) position = *seek;  // where the renderer is about to be
      }
      if (seek) renderer.seek(*seek);
      const std::int64_t n = renderer.render(out + written * AudioRenderer::kChannels, frames - written);
      written += n;
      std::function<void()> atEnd, atFirst;
      {
        std::lock_guard lock(mutex);
        // A seek made while this block rendered is where playing goes on.
        if (!seekTo) position = renderer.position();
        if (n > 0 && !firstSoundReported) {
          firstSoundReported = true;
          atFirst = firstSoundHandler;
        }
        if (!seekTo && length > 0 && position >= length && !endReported) {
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
  // Ends every file's reading first (a stalled helper is ended, not waited
  // for), so that neither the output's thread nor the renderer waits on one.
  d->renderer.interrupt();
  output.reset();  // waits until the source is no longer called
}

double AudioPlayer::duration() const { return d->seconds; }

double AudioPlayer::currentTime() const {
  std::lock_guard lock(d->mutex);
  return double(d->seekTo.value_or(d->position)) / AudioRenderer::kSampleRate;
}

void AudioPlayer::seek(double seconds) {
  const std::int64_t frame = std::isfinite(seconds) ? std::llround(seconds * AudioRenderer::kSampleRate) : 0;
  std::lock_guard lock(d->mutex);
  d->endReported = false;
  if (!d->outputStarted) {
    // No thread renders yet: the files start opening now, while the output
    // starts (it only starts their reading threads).
    d->position = std::clamp<std::int64_t>(frame, 0, d->length);
    d->renderer.seek(d->position);
    return;
  }
  // Made by the output's thread before its next block (the renderer is its
  // alone); until then it is where playing is.
  d->seekTo = std::clamp<std::int64_t>(frame, 0, d->length);
}

void AudioPlayer::play() {
  AudioOutput* output;
  {
    std::lock_guard lock(d->mutex);
    if (d->playing) return;
    d->playing = true;
    output = d->output.get();
    if (!d->outputStarted) {
      d->renderer.seek(d->position);  // opening the files, unless a seek has
      d->outputStarted = true;
    }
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

void AudioPlayer::setNoOutputHandler(AudioOutput::NoDeviceHandler handler) {
  std::lock_guard lock(d->mutex);
  if (d->output) d->output->setNoDeviceHandler(std::move(handler));
}

}  // namespace tessaly
