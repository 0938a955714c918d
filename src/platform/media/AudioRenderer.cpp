#include "platform/media/AudioRenderer.h"

#include "platform/media/SoundOpenAhead.h"
#include "platform/media/SoundReadAhead.h"
#include "platform/media/SoundStreamRoute.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

namespace {

// One sounding segment, placed on the sample grid.
struct Piece {
  std::int64_t start = 0;  // first frame in the composition
  std::int64_t end = 0;    // one past the last frame
  QString path;
  double sourceStart = 0.0;  // seconds into the file where `start` plays
  const AudioMixInputParameters* volumes = nullptr;  // nullptr: full level
};

struct ActivePiece {
  std::size_t index = 0;
  std::unique_ptr<SoundStream> reader;  // nullptr when the file could not be read
  std::int64_t nextFrame = 0;           // the composition frame the reader is at
  // The file being opened ahead at the frame `pendingAt`, or nullptr.
  std::shared_ptr<SoundOpenAhead::Pending> pending;
  std::int64_t pendingAt = -1;
  // Live: the file read ahead from the frame the piece plays from.
  std::unique_ptr<SoundReadAhead> feed;
};

// Files are opened this long before their segments start.
constexpr double kOpenAheadSeconds = 2.0;

// Live: after a seek, while no file playing there holds its first samples,
// render() gives up to this much silence without moving on (counted in the
// frames it gives the output, no clock), so a Play does not skip the start
// of every file while their readings start; a file still late after it, or
// after the first to come, skips ahead in step.
constexpr std::int64_t kStartFrames = 44100;

// Live: ends the files let go of (their pieces ended, or a seek) on a thread
// of its own, so the mixing thread does not wait while their reading threads
// end and their helpers are reaped. Each is interrupted as it comes (its
// helper ended at once); the thread is started on first use and joined, the
// rest ended, by the destructor.
class FeedRetirer {
 public:
  ~FeedRetirer() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void retire(std::unique_ptr<SoundReadAhead> feed) {
    if (!feed) return;
    feed->interrupt();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(feed));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::unique_ptr<SoundReadAhead> feed = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      feed.reset();  // joins its reading thread
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<SoundReadAhead>> queue_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

struct AudioRenderer::Impl {
  AudioComposition composition;
  AudioMix mix;
  std::vector<Piece> pieces;  // in order of start
  std::int64_t length = 0;
  std::int64_t position = 0;
  std::size_t nextPiece = 0;  // first piece not yet started at `position`
  std::vector<ActivePiece> active;
  // Live: the active set is made at the first seek or render, not at
  // construction, so a player that starts elsewhere starts no reading at 0.
  bool built = false;
  // The active set was made at `position` and nothing rendered since: a seek
  // to `position` keeps it (the player's first seek, made before it plays).
  bool fresh = false;
  // Live: the silence render() may still give before moving on from a seek.
  std::int64_t startLeft = 0;
  // Pieces not yet started whose files are being opened ahead, from
  // nextPiece on (index - nextPiece); aheadEnd: the first piece not asked for.
  std::deque<ActivePiece> ahead;
  std::size_t aheadEnd = 0;
  std::vector<float> sourceBuffer;
  std::vector<float> gains;
  QString readingStopped;
  bool live = false;
  const std::shared_ptr<ReadingInterrupt> interrupt = std::make_shared<ReadingInterrupt>();
  // Destroyed before the pieces: it ends every file retired, then the
  // pieces' own files end inline (the player interrupts them first).
  FeedRetirer retirer;
  // Declared last: destroyed first, so its thread ends before the pieces go.
  SoundOpenAhead opener{interrupt};

  ActivePiece openedAhead(std::size_t index, std::int64_t at) {
    ActivePiece a{index, nullptr, -1, nullptr, at, nullptr};
    const Piece& p = pieces[index];
    const double seconds = p.sourceStart + double(at - p.start) / kSampleRate;
    if (live)
      a.feed = std::make_unique<SoundReadAhead>(p.path, AudioReadFormat{kSampleRate, kChannels}, seconds, at, interrupt);
    else
      a.pending = opener.request(p.path, {kSampleRate, kChannels}, seconds);
    return a;
  }

  void rebuildActive() {
    for (auto& a : active) retirer.retire(std::move(a.feed));
    for (auto& a : ahead) retirer.retire(std::move(a.feed));
    active.clear();
    ahead.clear();
    nextPiece = 0;
    while (nextPiece < pieces.size() && pieces[nextPiece].start <= position) {
      if (pieces[nextPiece].end > position) active.push_back(openedAhead(nextPiece, position));
      ++nextPiece;
    }
    aheadEnd = nextPiece;
    // Live: the pieces that start soon are read ahead from now, so that
    // none starting in the first blocks comes in late.
    if (live) openAhead(position + std::int64_t(kOpenAheadSeconds * kSampleRate));
    startLeft = live ? kStartFrames : 0;
    built = true;
    fresh = true;
  }

  // Asks for the files of the pieces that start before `until` to be opened.
  void openAhead(std::int64_t until) {
    while (aheadEnd < pieces.size() && pieces[aheadEnd].start < until) {
      ahead.push_back(openedAhead(aheadEnd, pieces[aheadEnd].start));
      ++aheadEnd;
    }
  }

  // The next piece joins the active set, with its file opened ahead if asked.
  void startNextPiece() {
    if (!ahead.empty() && ahead.front().index == nextPiece) {
      active.push_back(std::move(ahead.front()));
      ahead.pop_front();
    } else {
      active.push_back({nextPiece, nullptr, -1, nullptr, -1, nullptr});
    }
    ++nextPiece;
    aheadEnd = std::max(aheadEnd, nextPiece);
  }

  // Opens the piece's file at the frame `at` of the composition: takes the
  // one opened ahead for that frame, else opens it now.
  void openAt(ActivePiece& a, std::int64_t at) {
    const Piece& p = pieces[a.index];
    a.nextFrame = at;
    std::shared_ptr<SoundOpenAhead::Pending> pending = std::move(a.pending);
    if (pending && a.pendingAt == at) {
      a.reader = pending->take();
      return;
    }
    a.reader = SoundStreamRoute::openSound(p.path, {kSampleRate, kChannels}, nullptr, interrupt);
    if (!a.reader) return;
    const double offset = p.sourceStart + double(at - p.start) / kSampleRate;
    if (offset > 0.0 && !a.reader->seek(offset)) a.reader.reset();
  }

  // Live: whether files play in [position, position + frames) and none of
  // them holds its samples there yet (nor has ended).
  bool nothingReadAt(std::int64_t frames) const {
    bool playing = false;
    for (const auto& a : active) {
      const Piece& p = pieces[a.index];
      const std::int64_t from = std::max(position, p.start), to = std::min(position + frames, p.end);
      if (from >= to) continue;
      playing = true;
      if (a.feed && a.feed->holds(from, to - from)) return false;
    }
    return playing;
  }

  // Adds the piece's sound over frames [from, to) into `out` (which starts
  // at frame `blockStart`).
  void mixPiece(ActivePiece& a, std::int64_t from, std::int64_t to, std::int64_t blockStart, float* out) {
    const std::int64_t count = to - from;
    sourceBuffer.resize(std::size_t(count) * kChannels);
    if (live)
      readLive(a, from, count);
    else
      readComplete(a, from, count);
    float* dst = out + (from - blockStart) * kChannels;
    const Piece& p = pieces[a.index];
    if (!p.volumes) {
      for (std::size_t i = 0; i < sourceBuffer.size(); ++i) dst[i] += sourceBuffer[i];
      return;
    }
    gains.resize(std::size_t(count));
    p.volumes->fillVolumes(from, count, kSampleRate, gains.data());
    for (std::int64_t i = 0; i < count; ++i) {
      dst[2 * i] += sourceBuffer[std::size_t(2 * i)] * gains[std::size_t(i)];
      dst[2 * i + 1] += sourceBuffer[std::size_t(2 * i + 1)] * gains[std::size_t(i)];
    }
  }

  // The piece's samples of [from, from + count) into sourceBuffer, from its
  // file read ahead; silence where they are late.
  void readLive(ActivePiece& a, std::int64_t from, std::int64_t count) {
    // A piece that starts inside a block was not opened ahead at its frame.
    if (!a.feed) {
      const Piece& p = pieces[a.index];
      a.feed = std::make_unique<SoundReadAhead>(p.path, AudioReadFormat{kSampleRate, kChannels},
                                                p.sourceStart + double(from - p.start) / kSampleRate, from, interrupt);
    }
    a.feed->take(from, count, sourceBuffer.data());
    if (readingStopped.isEmpty()) readingStopped = a.feed->readingStoppedError();
  }

  // The piece's samples of [from, from + count) into sourceBuffer, every one
  // waited for.
  void readComplete(ActivePiece& a, std::int64_t from, std::int64_t count) {
    if (a.nextFrame != from && a.nextFrame != -2) openAt(a, from);  // -2: unreadable, stays silent
    if (!a.reader) {
      a.nextFrame = -2;
      std::fill(sourceBuffer.begin(), sourceBuffer.end(), 0.0f);
      return;
    }
    std::int64_t got = 0;
    while (got < count) {
      const std::int64_t n = a.reader->read(sourceBuffer.data() + got * kChannels, count - got);
      if (n <= 0) break;
      got += n;
    }
    // A file whose reading was stopped from outside is silent from here on;
    // the first such stop is kept for an export to report.
    if (a.reader->readingStopped()) {
      if (readingStopped.isEmpty()) readingStopped = a.reader->errorString();
      a.reader.reset();
      a.nextFrame = -2;
    }
    // A file that ends before its segment does is silent for the rest.
    std::fill(sourceBuffer.begin() + got * kChannels, sourceBuffer.end(), 0.0f);
    if (a.nextFrame != -2) a.nextFrame = from + count;
  }
};

AudioRenderer::AudioRenderer(AudioComposition composition, AudioMix mix, Reading reading)
    : d(std::make_unique<Impl>()) {
  d->live = reading == Reading::Live;
  d->composition = std::move(composition);
  d->mix = std::move(mix);
  d->length = d->composition.duration().framesAt(kSampleRate);
  for (const auto& track : d->composition.tracks()) {
    const AudioMixInputParameters* volumes = d->mix.parametersForTrack(track.trackID());
    for (const auto& seg : track.segments()) {
      if (seg.isEmpty()) continue;
      Piece p;
      p.start = seg.target.start.framesAt(kSampleRate);
      p.end = seg.target.end().framesAt(kSampleRate);
      if (p.end <= p.start) continue;
      p.path = seg.sourcePath;
      p.sourceStart = seg.sourceStart.seconds();
      p.volumes = volumes;
      d->pieces.push_back(std::move(p));
    }
  }
  std::stable_sort(d->pieces.begin(), d->pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.start < b.start; });
  if (!d->live) d->rebuildActive();
}

AudioRenderer::~AudioRenderer() = default;

std::int64_t AudioRenderer::lengthInFrames() const { return d->length; }
double AudioRenderer::duration() const { return d->composition.duration().seconds(); }
std::int64_t AudioRenderer::position() const { return d->position; }

void AudioRenderer::seek(std::int64_t frame) {
  frame = std::clamp<std::int64_t>(frame, 0, d->length);
  if (d->fresh && frame == d->position) return;
  d->position = frame;
  d->rebuildActive();
}

void AudioRenderer::seekToTime(double seconds) {
  seek(std::isfinite(seconds) ? std::llround(seconds * kSampleRate) : 0);
}

std::int64_t AudioRenderer::render(float* out, std::int64_t frames) {
  const std::int64_t n = std::min(frames, d->length - d->position);
  if (n <= 0) return 0;
  if (!d->built) d->rebuildActive();
  d->fresh = false;
  if (d->startLeft > 0) {
    if (d->nothingReadAt(n)) {
      const std::int64_t quiet = std::min(n, d->startLeft);
      std::fill(out, out + quiet * kChannels, 0.0f);
      d->startLeft -= quiet;
      return quiet;
    }
    d->startLeft = 0;
  }
  const std::int64_t blockStart = d->position, blockEnd = blockStart + n;
  std::fill(out, out + n * kChannels, 0.0f);

  // Pieces that start inside this block join the active set; those that
  // start soon after have their files opened ahead.
  while (d->nextPiece < d->pieces.size() && d->pieces[d->nextPiece].start < blockEnd) d->startNextPiece();
  d->openAhead(blockEnd + std::int64_t(kOpenAheadSeconds * kSampleRate));
  for (auto& a : d->active) {
    const Piece& p = d->pieces[a.index];
    const std::int64_t from = std::max(blockStart, p.start), to = std::min(blockEnd, p.end);
    if (from < to) d->mixPiece(a, from, to, blockStart, out);
  }
  // Pieces that have ended let go of their files.
  std::erase_if(d->active, [&](ActivePiece& a) {
    if (d->pieces[a.index].end > blockEnd) return false;
    d->retirer.retire(std::move(a.feed));
    return true;
  });

  for (std::int64_t i = 0; i < n * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  d->position = blockEnd;
  return n;
}

QString AudioRenderer::readingStoppedError() const { return d->readingStopped; }

bool AudioRenderer::holds(const QString& path, std::int64_t frames) const {
  const std::int64_t blockStart = d->position, blockEnd = std::min(d->length, blockStart + frames);
  const auto ready = [&](const ActivePiece& a) {
    const Piece& p = d->pieces[a.index];
    if (p.path != path) return true;
    const std::int64_t from = std::max(blockStart, p.start), to = std::min(blockEnd, p.end);
    if (from >= to) return true;
    return a.feed && a.feed->holds(from, to - from);
  };
  if (!d->live) return true;
  if (!d->built) return false;
  return std::all_of(d->active.begin(), d->active.end(), ready) && std::all_of(d->ahead.begin(), d->ahead.end(), ready);
}

void AudioRenderer::interrupt() { d->interrupt->interrupt(); }

}  // namespace tessaly
