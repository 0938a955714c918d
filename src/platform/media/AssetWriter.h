#pragma once
// Writes a movie file: H.264 video made from BGRA frames and AAC audio made
// from interleaved float samples, in an MPEG-4 or QuickTime container.
//
// Use: construct with the output path and container, add the inputs, then
// startWriting(); append frames (from pixelBufferFromPool()) and samples;
// mark each input finished; finishWriting() or cancelWriting().
//
// The file is written under "<path>.part" and renamed to `path` only when
// finishWriting() succeeds, so the output path never holds a partial movie.
// cancelWriting(), a failure, or destroying an unfinished writer removes the
// partial file.
//
// Video: the frames' presentation times are counted in 1/timeScale s (30 for
// the export: frame n at n/30 s). H.264 through libx264 at the average bit
// rate given, a key frame exactly every maxKeyFrameInterval frames (no extra
// key frames at scene changes), 4:2:0.
// Audio: AAC at the settings' bit rate, rate and channel count; samples are
// stamped in the order they arrive, from time 0.
//
// Threads: every call may come from any thread; calls are serialised. The
// pixel buffers are filled by their taker without a lock. Audio is encoded
// on a thread of the writer's own: appendAudioSamples() queues the samples
// and returns, and a failure there shows at the next call.

#include <QString>

#include <cstdint>
#include <memory>

namespace tessaly {

class AssetWriter {
 public:
  enum class FileType { MPEG4, QuickTimeMovie };
  enum class Status { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };
  enum class Input { Video, Audio };

  struct VideoSettings {
    int width = 0;
    int height = 0;
    std::int64_t averageBitRate = 10800000;  // bit/s
    int maxKeyFrameInterval = 30;            // frames
    int timeScale = 30;                      // presentation-time units a second
  };
  struct AudioSettings {
    int bitRate = 128000;  // bit/s
    int sampleRate = 44100;
    int channels = 2;
  };

  // One BGRA frame: rows from the top of the picture down, bytesPerRow()
  // apart (width x 4: a frame of the frame pipe fills it exactly). Taken from
  // the writer's pool; dropping the last reference returns it there.
  class PixelBuffer {
   public:
    std::uint8_t* baseAddress() { return data_.get(); }
    const std::uint8_t* baseAddress() const { return data_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return width_ * 4; }
    std::size_t size() const { return std::size_t(bytesPerRow()) * std::size_t(height_); }

   private:
    friend class AssetWriter;
    struct Converted;  // the frame in the encoder's 4:2:0 layout
    PixelBuffer(int width, int height);
    std::unique_ptr<std::uint8_t[]> data_;
    std::shared_ptr<Converted> converted_;
    bool isConverted_ = false;  // converted_ holds this frame's pixels
    int width_;
    int height_;
  };
  using PixelBufferRef = std::shared_ptr<PixelBuffer>;

  // Whether the H.264 (libx264) and AAC encoders are present.
  static bool encodersAvailable();
  // The x264 speed preset of every movie (the benchmark's baseline uses it too).
  static const char* x264Preset();
  // The x264 parameters of a movie `height` lines high (the benchmark's
  // baseline uses them too): no scene-cut key frames, and per export size
  // what the quality table chose beyond the preset.
  static QString x264Params(int height);

  AssetWriter(const QString& path, FileType type);
  ~AssetWriter();
  AssetWriter(const AssetWriter&) = delete;
  AssetWriter& operator=(const AssetWriter&) = delete;

  // Whether the inputs can be added: sizes positive and even (4:2:0), at
  // most 4096 a side; audio 1 or 2 channels at 8,000..96,000 Hz. Before
  // startWriting() only; each input once. False with errorString() set.
  bool canAddVideoInput(const VideoSettings& settings) const;
  bool addVideoInput(const VideoSettings& settings);
  bool canAddAudioInput(const AudioSettings& settings) const;
  bool addAudioInput(const AudioSettings& settings);

  // Opens the encoders and the file and writes the header. False (status
  // Failed, errorString() set, nothing left on disk) when any of it fails.
  bool startWriting();

  // A free frame of the video size; nullptr before startWriting(), without
  // a video input, or after the writing has ended.
  PixelBufferRef pixelBufferFromPool();
  // Converts the filled frame to the encoder's layout now, on the calling
  // thread, so appendPixelBuffer() only encodes it: a thread that fills
  // frames ahead of the encoder calls it and so takes that work off the
  // encoding thread. Optional; false when the writer is not taking frames
  // or the conversion fails (appendPixelBuffer() then converts as usual).
  // One caller at a time, and not while the buffer is being appended.
  bool prepareFrame(PixelBuffer& buffer);
  // Gives a prepared frame's BGRA pixels back to the pool: the frame then
  // holds only its converted copy (a little over a third of the bytes at
  // 4:2:0), all appendPixelBuffer() needs, so many frames can wait ahead of
  // the encoder. baseAddress() is null until the buffer is taken again.
  // Nothing happens to a frame that is not prepared.
  void releasePixels(PixelBuffer& buffer);
  // Encodes the frame at presentationTime / timeScale s. Times must grow.
  // False when the writer is not writing, the input is finished, the time
  // does not grow or encoding fails (the writer is then Failed).
  bool appendPixelBuffer(const PixelBuffer& buffer, std::int64_t presentationTime);
  // Encodes `frames` frames of interleaved samples (frames x channels
  // floats). False as for appendPixelBuffer().
  bool appendAudioSamples(const float* samples, std::int64_t frames);

  // True while the input may take more: it is writing, not finished, and
  // not more than a second ahead of the other unfinished input (which keeps
  // the two interleaved in the file without holding much in memory).
  bool isReadyForMoreMediaData(Input input) const;
  void markAsFinished(Input input);
  bool isFinished(Input input) const;

  // Flushes both encoders, writes the trailer and moves the file to its
  // path. False (status Failed, partial file removed) on any failure.
  bool finishWriting();
  // Stops writing and removes the partial file. Nothing after an end.
  void cancelWriting();

  Status status() const;
  QString errorString() const;
  QString outputPath() const;
  // Number of frames and of sample frames appended so far.
  std::int64_t videoFramesAppended() const;
  std::int64_t audioFramesAppended() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> d;
};

}  // namespace tessaly
