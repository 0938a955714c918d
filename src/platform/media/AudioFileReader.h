#pragma once
// Reads the sound of a media file: songs (MP3, AAC/M4A, WAV, FLAC, Ogg and
// whatever else the system's decoders know) and the sound track of a video
// clip. The first audio stream of the file is the one read, decoded and
// converted to interleaved 32-bit float at the sample rate and channel count
// the caller asks for (44,100 Hz stereo unless told otherwise).
//
// A mono source is copied to every output channel at full level (not at the
// -3 dB a pan law would give), so a mono song sounds as loud as in stereo.
//
// Paths are always opened as local files, never as URLs or protocol strings.
//
// One reader is used by one thread at a time; different readers are
// independent. probe() may be called from any thread.

#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

namespace tessaly {

// A sound's own sample rate must lie within these (Hz). Anything outside is
// damage: a few kilobytes at 1 Hz would claim hours and resample to gigabytes.
inline constexpr int kMinSourceSampleRate = 8'000;
inline constexpr int kMaxSourceSampleRate = 384'000;

// The most channels a sound may have: the mixer (libswresample) mixes at
// most this many down. A sound with more, or with channels in no arrangement
// it can mix down (nine channels with no positions, say), is refused by
// probe() and open() with a message that says so.
inline constexpr int kMaxSourceChannels = 64;

struct AudioFileInfo {
  bool hasAudio = false;     // the file has an audio stream
  double duration = 0.0;     // seconds of that stream as its data bears out; 0 when unknown
  int sampleRate = 0;        // the stream's own rate (Hz)
  int channels = 0;          // the stream's own channel count
  QString codecName;         // short decoder name, for messages ("mp3", "aac", ...)
  // Tags of the file with lower-case keys ("title", "artist", "album",
  // "genre", "composer", ...): the container's first, then the stream's.
  QMap<QString, QString> tags;
};

// What a reader hands out: interleaved float at this rate and channel count.
struct AudioReadFormat {
  int sampleRate = 44100;
  int channels = 2;
};

class AudioFileReader {
 public:
  using Format = AudioReadFormat;

  AudioFileReader();
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // Reads the file's header only (a few packets for formats whose header does
  // not give the stream's parameters). On failure hasAudio is false and
  // `error`, when given, says why. A sample rate outside kMinSourceSampleRate
  // to kMaxSourceSampleRate is such a failure (the file is damaged), here and
  // in open(); a decoded frame at such a rate is dropped as damaged. So is a
  // channel count the mixer cannot take (kMaxSourceChannels), and a header
  // that claims a length no reader can hold (an AIFF of 2^31 frames or more).
  // The length is what the data present bears out: uncompressed sound holds
  // no more than its bytes; a claim that leaves fewer than 8,000 bits a
  // second is measured by the packets present, and refused in words when
  // none bear out any length. Every refusal says what is wrong with the file
  // (the library's own text may follow as detail).
  static AudioFileInfo probe(const QString& path, QString* error = nullptr);

  // Opens the file for reading from its start. Returns false (errorString()
  // says why) when it cannot be opened, has no audio or no decoder for it.
  bool open(const QString& path, Format format = {});
  void close();
  bool isOpen() const;

  const AudioFileInfo& info() const;
  Format format() const;

  // Makes the next read start `seconds` into the stream, to the sample. A
  // time past the end makes the next read return 0.
  bool seek(double seconds);

  // Reads up to `frames` frames (frames x channels floats) into `out`.
  // Returns the number of frames read: fewer only at the end of the stream,
  // 0 once it has ended. A damaged packet is skipped; a read error ends the
  // stream early and is kept in errorString().
  std::int64_t read(float* out, std::int64_t frames);

  QString errorString() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tessaly
