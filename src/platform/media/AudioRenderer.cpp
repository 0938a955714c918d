#include "platform/media/AudioRenderer.h"

#include "platform/media/SoundOpenAhead.h"
#include "platform/media/SoundReadAhead.h"
#include "platform/media/SoundStreamRoute.h"

#include <algorithm>
#include <cmath>
#include <deque>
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

}  // namespace

struct AudioRenderer::Impl {
  AudioComposition composition;
  AudioMix mix;
  std::vector<Piece> pieces;  // in order of start
  std::int64_t length = 0;
  std::int64_t position = 0;
  std::size_t nextPiece = 0;  // first piece not yet started at `position`
  std::vector<ActivePiece> active;
  // Pieces not yet started whose files are being opened ahead, from
  // nextPiece on (index - nextPiece); aheadEnd: the first piece not asked for.
  std::deque<ActivePiece> ahead;
  std::size_t aheadEnd = 0;
  std::vector<float> sourceBuffer;
  std::vector<float> gains;
  QString readingStopped;
  bool live = false;
  const std::shared_ptr<ReadingInterrupt> interrupt = std::make_shared<ReadingInterrupt>();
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
    active.clear();
    ahead.clear();
    nextPiece = 0;
    while (nextPiece < pieces.size() && pieces[nextPiece].start <= position) {
      if (pieces[nextPiece].end > position) active.push_back(openedAhead(nextPiece, position));
      ++nextPiece;
    }
    aheadEnd = nextPiece;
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
  d->rebuildActive();
}

AudioRenderer::~AudioRenderer() = default;

std::int64_t AudioRenderer::lengthInFrames() const { return d->length; }
double AudioRenderer::duration() const { return d->composition.duration().seconds(); }
std::int64_t AudioRenderer::position() const { return d->position; }

void AudioRenderer::seek(std::int64_t frame) {
  d->position = std::clamp<std::int64_t>(frame, 0, d->length);
  d->rebuildActive();
}

void AudioRenderer::seekToTime(double seconds) {
  seek(std::isfinite(seconds) ? std::llround(seconds * kSampleRate) : 0);
}

std::int64_t AudioRenderer::render(float* out, std::int64_t frames) {
  const std::int64_t n = std::min(frames, d->length - d->position);
  if (n <= 0) return 0;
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
  std::erase_if(d->active, [&](const ActivePiece& a) { return d->pieces[a.index].end <= blockEnd; });

  for (std::int64_t i = 0; i < n * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  d->position = blockEnd;
  return n;
}

QString AudioRenderer::readingStoppedError() const { return d->readingStopped; }

void AudioRenderer::interrupt() { d->interrupt->interrupt(); }

}  // namespace tessaly
