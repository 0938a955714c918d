#include "platform/media/AssetWriter.h"

#include "platform/media/LibavSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

namespace {

constexpr int kMaxSide = 4096;
// How far one input may run ahead of the other before it waits (seconds).
constexpr double kInterleaveWindow = 1.0;
// Frames the pool keeps ready; more are made when every one is in use. A
// frame held converted ahead of the encoder keeps only its 4:2:0 copy, so
// many may wait; the BGRA pixels go back to a pool of their own.
constexpr std::size_t kPoolKeep = 64;
constexpr std::size_t kPixelsKeep = 4;
// Slice threads of the frames' conversion: on one thread it would take
// about as long as encoding a 1080p frame.
constexpr int kScaleThreads = 4;

// BGRA to 4:2:0 at the same size, the conversion of every frame; with
// `threads` > 1 the scaler splits each frame into slices converted side by
// side (0: one slice thread per processor).
SwsContext* makeScaler(int width, int height, int threads) {
  SwsContext* sws = sws_alloc_context();
  if (!sws) return nullptr;
  av_opt_set_int(sws, "srcw", width, 0);
  av_opt_set_int(sws, "srch", height, 0);
  av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(sws, "dstw", width, 0);
  av_opt_set_int(sws, "dsth", height, 0);
  av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(sws, "threads", threads, 0);
  if (sws_init_context(sws, nullptr, nullptr) < 0) {
    sws_freeContext(sws);
    return nullptr;
  }
  return sws;
}

// The BGRA frame in 4:2:0 into `out`. Through the frame interface, the one
// that spreads the work over the scaler's slice threads; the frame's bytes
// are lent to it, not copied.
int convertFrame(SwsContext* sws, const AssetWriter::PixelBuffer& buffer, AVFrame* out) {
  AVFrame* src = av_frame_alloc();
  if (!src) return AVERROR(ENOMEM);
  src->format = AV_PIX_FMT_BGRA;
  src->width = buffer.width();
  src->height = buffer.height();
  src->data[0] = const_cast<std::uint8_t*>(buffer.baseAddress());
  src->linesize[0] = buffer.bytesPerRow();
  src->buf[0] = av_buffer_create(src->data[0], buffer.size(), [](void*, std::uint8_t*) {}, nullptr, 0);
  const int r = src->buf[0] ? sws_scale_frame(sws, out, src) : AVERROR(ENOMEM);
  av_frame_free(&src);
  return r;
}

}  // namespace

struct AssetWriter::PixelBuffer::Converted {
  AVFrame* frame = nullptr;
  ~Converted() { av_frame_free(&frame); }
};

AssetWriter::PixelBuffer::PixelBuffer(int width, int height) : width_(width), height_(height) {}

struct AssetWriter::Impl : std::enable_shared_from_this<AssetWriter::Impl> {
  QString path;
  QString partPath;
  FileType type = FileType::MPEG4;
  bool hasVideo = false;
  bool hasAudio = false;
  VideoSettings video;
  AudioSettings audio;

  mutable std::mutex mutex;
  Status status = Status::Unknown;
  // Whether frames are taken (writing, with an unfinished video input); read
  // without the mutex, so a thread filling frames is not held up while
  // another encodes under it.
  std::atomic<bool> takingFrames{false};
  QString error;

  AVFormatContext* oc = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  // The frames' scaler; guarded by scaleMutex (taken after `mutex` where
  // both are held), since prepareFrame() uses it without the writer's lock.
  std::mutex scaleMutex;
  SwsContext* sws = nullptr;
  AVFrame* vframe = nullptr;
  AVFrame* aframe = nullptr;
  AVPacket* pkt = nullptr;   // the video side's
  AVPacket* apkt = nullptr;  // the audio thread's
  // Held around every write into the container, which both the video side
  // (under `mutex`) and the audio thread do.
  std::mutex muxMutex;

  bool videoFinished = false;
  bool audioFinished = false;
  std::int64_t lastVideoPts = -1;  // presentation time of the last frame
  std::int64_t videoFrames = 0;
  std::int64_t audioFramesIn = 0;  // sample frames accepted

  // Audio is encoded on a thread of its own, so that the thread appending
  // frames and samples never waits for the AAC encoder: appended samples
  // are queued, and the thread encodes them in order and writes the packets.
  // aenc, aframe, apkt, pendingAudio and audioPtsOut are the thread's alone
  // while it runs. It ends when told to finish (what is left is encoded and
  // the encoder flushed), to quit, or at its first failure, which it leaves
  // in audioError for the next call under `mutex` to act on (checkAudio()).
  std::thread audioThread;
  std::mutex audioMutex;
  std::condition_variable audioWake;
  std::deque<std::vector<float>> audioQueue;  // interleaved, accepted, not encoded yet
  bool audioFlush = false;
  bool audioQuit = false;
  std::atomic<bool> audioFailed{false};
  QString audioError;  // under audioMutex
  std::int64_t audioPtsOut = 0;     // sample frames handed to the encoder
  std::vector<float> pendingAudio;  // interleaved, less than one encoder frame

  std::mutex poolMutex;
  std::vector<std::unique_ptr<PixelBuffer>> pool;
  std::vector<std::unique_ptr<std::uint8_t[]>> pixels;  // BGRA storage given back by releasePixels()

  ~Impl() { release(); }

  void release() {
    stopAudioThread(false);
    {
      std::lock_guard lock(scaleMutex);
      sws_freeContext(sws);
      sws = nullptr;
    }
    av_frame_free(&vframe);
    av_frame_free(&aframe);
    av_packet_free(&pkt);
    av_packet_free(&apkt);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
      oc = nullptr;
    }
    vst = ast = nullptr;
  }

  void removePartial() {
    if (!partPath.isEmpty()) QFile::remove(partPath);
  }

  // Called with the mutex held: ends the writing as failed.
  bool fail(const QString& why) {
    if (error.isEmpty()) error = why;
    status = Status::Failed;
    takingFrames = false;
    release();
    removePartial();
    return false;
  }

  double videoTime() const {
    return hasVideo && !videoFinished ? double(lastVideoPts + 1) / video.timeScale : 1e300;
  }
  double audioTime() const {
    return hasAudio && !audioFinished ? double(audioFramesIn) / audio.sampleRate : 1e300;
  }

  // Sends `frame` (nullptr: the end) to `enc` and writes every packet it
  // has ready into the container. Empty when all went well, else why not.
  QString encode(AVCodecContext* enc, AVStream* st, AVPacket* packet, const AVFrame* frame) {
    int r = avcodec_send_frame(enc, frame);
    if (r < 0 && r != AVERROR_EOF) return QStringLiteral("Encoding failed: %1").arg(media::avErrorText(r));
    for (;;) {
      r = avcodec_receive_packet(enc, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return QStringLiteral("Encoding failed: %1").arg(media::avErrorText(r));
      av_packet_rescale_ts(packet, enc->time_base, st->time_base);
      packet->stream_index = st->index;
      int w = 0;
      {
        std::lock_guard mux(muxMutex);
        w = av_interleaved_write_frame(oc, packet);
      }
      av_packet_unref(packet);
      if (w < 0) return QStringLiteral("Writing the movie failed: %1").arg(media::avErrorText(w));
    }
  }

  // The video side's encoding, with the mutex held: a failure ends the
  // writing.
  bool sendVideo(const AVFrame* frame) {
    const QString why = encode(venc, vst, pkt, frame);
    return why.isEmpty() || fail(why);
  }

  void startAudioThread() {
    audioThread = std::thread([this] { runAudio(); });
  }

  // Ends the audio thread: with `flush`, once it has encoded everything
  // queued and flushed the encoder; otherwise at once.
  void stopAudioThread(bool flush) {
    if (!audioThread.joinable()) return;
    {
      std::lock_guard lock(audioMutex);
      (flush ? audioFlush : audioQuit) = true;
    }
    audioWake.notify_all();
    audioThread.join();
  }

  void runAudio() {
    for (;;) {
      std::vector<float> chunk;
      bool flush = false;
      {
        std::unique_lock lock(audioMutex);
        audioWake.wait(lock, [this] { return audioQuit || audioFlush || !audioQueue.empty(); });
        if (audioQuit) return;
        if (!audioQueue.empty()) {
          chunk = std::move(audioQueue.front());
          audioQueue.pop_front();
        } else {
          flush = true;
        }
      }
      QString why;
      if (!chunk.empty()) {
        pendingAudio.insert(pendingAudio.end(), chunk.begin(), chunk.end());
        why = encodeAudio(false);
      } else if (flush) {
        why = encodeAudio(true);
        if (why.isEmpty()) why = encode(aenc, ast, apkt, nullptr);
      }
      if (!why.isEmpty()) {
        {
          std::lock_guard lock(audioMutex);
          audioError = why;
        }
        audioFailed = true;
        return;
      }
      if (flush) return;
    }
  }

  // With the mutex held: a failure of the audio thread ends the writing.
  // False when the writing has failed (now or before).
  bool checkAudio() {
    if (status == Status::Writing && audioFailed.load()) {
      QString why;
      {
        std::lock_guard lock(audioMutex);
        why = audioError;
      }
      return fail(why);
    }
    return status != Status::Failed;
  }

  // On the audio thread: encodes whole encoder frames from pendingAudio;
  // with `all`, the rest too. Empty when all went well, else why not.
  QString encodeAudio(bool all) {
    const int channels = audio.channels;
    const int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1024;
    std::size_t offset = 0;
    while (pendingAudio.size() - offset >= std::size_t(frameSize * channels) ||
           (all && pendingAudio.size() > offset)) {
      const int n = int(std::min<std::size_t>(frameSize, (pendingAudio.size() - offset) / channels));
      aframe->nb_samples = n;
      if (int r = av_frame_make_writable(aframe); r < 0) return media::avErrorText(r);
      for (int c = 0; c < channels; ++c) {
        auto* plane = reinterpret_cast<float*>(aframe->data[c]);
        const float* src = pendingAudio.data() + offset + c;
        for (int i = 0; i < n; ++i) plane[i] = src[std::size_t(i) * channels];
      }
      aframe->pts = audioPtsOut;
      audioPtsOut += n;
      offset += std::size_t(n) * channels;
      if (QString why = encode(aenc, ast, apkt, aframe); !why.isEmpty()) return why;
    }
    pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + std::ptrdiff_t(offset));
    return {};
  }

  bool openVideo(QString* why) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
      *why = QStringLiteral("No H.264 encoder (libx264) is available.");
      return false;
    }
    venc = avcodec_alloc_context3(codec);
    venc->width = video.width;
    venc->height = video.height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = AVRational{1, video.timeScale};
    venc->framerate = AVRational{video.timeScale, 1};
    venc->bit_rate = video.averageBitRate;
    venc->gop_size = video.maxKeyFrameInterval;
    venc->keyint_min = video.maxKeyFrameInterval;
    venc->sample_aspect_ratio = AVRational{1, 1};
    venc->thread_count = 0;
    av_opt_set(venc->priv_data, "preset", x264Preset(), 0);
    // Key frames only on the fixed interval, never at a scene change: the
    // movie's key frames stay exactly maxKeyFrameInterval apart.
    av_opt_set(venc->priv_data, "x264-params", x264Params(video.height).toLatin1().constData(), 0);
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = avcodec_open2(venc, codec, nullptr); r < 0) {
      *why = QStringLiteral("The H.264 encoder cannot be opened: %1").arg(media::avErrorText(r));
      return false;
    }
    vst = avformat_new_stream(oc, nullptr);
    vst->time_base = venc->time_base;
    vst->avg_frame_rate = venc->framerate;
    vst->sample_aspect_ratio = venc->sample_aspect_ratio;
    avcodec_parameters_from_context(vst->codecpar, venc);

    {
      std::lock_guard lock(scaleMutex);
      sws = makeScaler(video.width, video.height, kScaleThreads);
    }
    vframe = av_frame_alloc();
    vframe->format = AV_PIX_FMT_YUV420P;
    vframe->width = video.width;
    vframe->height = video.height;
    if (!sws || av_frame_get_buffer(vframe, 0) < 0) {
      *why = QStringLiteral("The picture converter cannot be made.");
      return false;
    }
    return true;
  }

  bool openAudio(QString* why) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
      *why = QStringLiteral("No AAC encoder is available.");
      return false;
    }
    aenc = avcodec_alloc_context3(codec);
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    aenc->sample_rate = audio.sampleRate;
    aenc->bit_rate = audio.bitRate;
    av_channel_layout_default(&aenc->ch_layout, audio.channels);
    aenc->time_base = AVRational{1, audio.sampleRate};
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = avcodec_open2(aenc, codec, nullptr); r < 0) {
      *why = QStringLiteral("The AAC encoder cannot be opened: %1").arg(media::avErrorText(r));
      return false;
    }
    ast = avformat_new_stream(oc, nullptr);
    ast->time_base = aenc->time_base;
    avcodec_parameters_from_context(ast->codecpar, aenc);
    aframe = av_frame_alloc();
    aframe->format = AV_SAMPLE_FMT_FLTP;
    aframe->sample_rate = audio.sampleRate;
    av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
    aframe->nb_samples = aenc->frame_size > 0 ? aenc->frame_size : 1024;
    if (av_frame_get_buffer(aframe, 0) < 0) {
      *why = QStringLiteral("Out of memory.");
      return false;
    }
    return true;
  }
};

const char* AssetWriter::x264Preset() { return "veryfast"; }

QString AssetWriter::x264Params(int height) {
  // Chosen from the export benchmark's quality table (docs/ARCHITECTURE.md):
  // a change beyond the preset is taken where it gives at least 0.3 dB more
  // SSIM for at most 15% more encoder CPU.
  QString params = QStringLiteral("scenecut=0");
  if (height <= 360) params += QStringLiteral(":ref=2");
  else if (height <= 540) params += QStringLiteral(":trellis=1");
  return params;
}

bool AssetWriter::encodersAvailable() {
  return avcodec_find_encoder_by_name("libx264") != nullptr && avcodec_find_encoder(AV_CODEC_ID_AAC) != nullptr;
}

AssetWriter::AssetWriter(const QString& path, FileType type) : d(std::make_shared<Impl>()) {
  d->path = path;
  d->type = type;
  if (!path.isEmpty()) {
    const QFileInfo info(path);
    d->partPath = info.absolutePath() + "/." + info.fileName() + ".part";
  }
}

AssetWriter::~AssetWriter() {
  std::lock_guard lock(d->mutex);
  if (d->status == Status::Writing) {
    d->status = Status::Cancelled;
    d->takingFrames = false;
    d->release();
    d->removePartial();
  }
}

bool AssetWriter::canAddVideoInput(const VideoSettings& s) const {
  std::lock_guard lock(d->mutex);
  return d->status == Status::Unknown && !d->hasVideo && s.width > 0 && s.height > 0 && s.width % 2 == 0 &&
         s.height % 2 == 0 && s.width <= kMaxSide && s.height <= kMaxSide && s.averageBitRate > 0 &&
         s.maxKeyFrameInterval > 0 && s.timeScale > 0;
}

bool AssetWriter::addVideoInput(const VideoSettings& s) {
  if (!canAddVideoInput(s)) {
    std::lock_guard lock(d->mutex);
    d->error = QStringLiteral("The video input cannot be added.");
    return false;
  }
  std::lock_guard lock(d->mutex);
  d->hasVideo = true;
  d->video = s;
  return true;
}

bool AssetWriter::canAddAudioInput(const AudioSettings& s) const {
  std::lock_guard lock(d->mutex);
  return d->status == Status::Unknown && !d->hasAudio && (s.channels == 1 || s.channels == 2) &&
         s.sampleRate >= 8000 && s.sampleRate <= 96000 && s.bitRate > 0;
}

bool AssetWriter::addAudioInput(const AudioSettings& s) {
  if (!canAddAudioInput(s)) {
    std::lock_guard lock(d->mutex);
    d->error = QStringLiteral("The audio input cannot be added.");
    return false;
  }
  std::lock_guard lock(d->mutex);
  d->hasAudio = true;
  d->audio = s;
  return true;
}

bool AssetWriter::startWriting() {
  std::lock_guard lock(d->mutex);
  if (d->status != Status::Unknown) return false;
  media::quietLibavLog();
  if (d->path.isEmpty()) return d->fail(QStringLiteral("No output file."));
  if (!d->hasVideo && !d->hasAudio) return d->fail(QStringLiteral("The writer has no input."));
  const char* format = d->type == FileType::QuickTimeMovie ? "mov" : "mp4";
  if (avformat_alloc_output_context2(&d->oc, nullptr, format, nullptr) < 0 || !d->oc)
    return d->fail(QStringLiteral("The container cannot be made."));
  QString why;
  if (d->hasVideo && !d->openVideo(&why)) return d->fail(why);
  if (d->hasAudio && !d->openAudio(&why)) return d->fail(why);
  d->pkt = av_packet_alloc();
  d->apkt = av_packet_alloc();

  d->removePartial();
  // A "file:" URL: the path is never taken for another protocol.
  const QByteArray url = "file:" + QFile::encodeName(d->partPath);
  if (int r = avio_open(&d->oc->pb, url.constData(), AVIO_FLAG_WRITE); r < 0)
    return d->fail(QStringLiteral("The movie file cannot be created: %1").arg(media::avErrorText(r)));
  if (int r = avformat_write_header(d->oc, nullptr); r < 0)
    return d->fail(QStringLiteral("The movie header cannot be written: %1").arg(media::avErrorText(r)));
  d->status = Status::Writing;
  d->takingFrames = d->hasVideo;
  if (d->hasAudio) d->startAudioThread();
  return true;
}

AssetWriter::PixelBufferRef AssetWriter::pixelBufferFromPool() {
  // No lock: the size is fixed once writing has started, and the encoder
  // may hold the mutex for a whole frame.
  if (!d->takingFrames.load()) return nullptr;
  const int width = d->video.width;
  const int height = d->video.height;
  std::unique_ptr<PixelBuffer> buffer;
  std::unique_ptr<std::uint8_t[]> pixels;  // for a frame whose pixels were given back
  {
    std::lock_guard lock(d->poolMutex);
    if (!d->pool.empty()) {
      buffer = std::move(d->pool.back());
      d->pool.pop_back();
    }
    if ((!buffer || !buffer->data_) && !d->pixels.empty()) {
      pixels = std::move(d->pixels.back());
      d->pixels.pop_back();
    }
  }
  if (!buffer) buffer.reset(new PixelBuffer(width, height));
  buffer->isConverted_ = false;
  // Left unset: the taker fills every byte.
  if (!buffer->data_)
    buffer->data_ = pixels ? std::move(pixels) : std::unique_ptr<std::uint8_t[]>(new std::uint8_t[buffer->size()]);
  std::weak_ptr<Impl> owner = d;
  return PixelBufferRef(buffer.release(), [owner](PixelBuffer* b) {
    std::unique_ptr<PixelBuffer> held(b);
    if (auto impl = owner.lock()) {
      std::lock_guard lock(impl->poolMutex);
      if (impl->pool.size() < kPoolKeep) impl->pool.push_back(std::move(held));
    }
  });
}

bool AssetWriter::prepareFrame(PixelBuffer& buffer) {
  buffer.isConverted_ = false;
  if (!d->takingFrames.load()) return false;
  const int width = d->video.width;
  const int height = d->video.height;
  if (buffer.width() != width || buffer.height() != height) return false;
  std::lock_guard lock(d->scaleMutex);
  if (!d->sws) return false;
  if (!buffer.converted_) {
    auto converted = std::make_shared<PixelBuffer::Converted>();
    converted->frame = av_frame_alloc();
    if (!converted->frame) return false;
    converted->frame->format = AV_PIX_FMT_YUV420P;
    converted->frame->width = width;
    converted->frame->height = height;
    if (av_frame_get_buffer(converted->frame, 0) < 0) return false;
    buffer.converted_ = std::move(converted);
  }
  // The encoder may still hold a reference to the last frame sent from here.
  AVFrame* frame = buffer.converted_->frame;
  if (av_frame_make_writable(frame) < 0 || convertFrame(d->sws, buffer, frame) < 0) return false;
  buffer.isConverted_ = true;
  return true;
}

void AssetWriter::releasePixels(PixelBuffer& buffer) {
  if (!buffer.isConverted_ || !buffer.data_) return;
  std::lock_guard lock(d->poolMutex);
  if (d->pixels.size() < kPixelsKeep) d->pixels.push_back(std::move(buffer.data_));
  buffer.data_.reset();
}

bool AssetWriter::appendPixelBuffer(const PixelBuffer& buffer, std::int64_t pts) {
  std::lock_guard lock(d->mutex);
  if (!d->checkAudio() || d->status != Status::Writing || !d->hasVideo || d->videoFinished) return false;
  if (buffer.width() != d->video.width || buffer.height() != d->video.height) return false;
  if (pts <= d->lastVideoPts) return false;
  AVFrame* frame = d->vframe;
  if (buffer.isConverted_ && buffer.converted_) {
    frame = buffer.converted_->frame;
  } else {
    if (!buffer.data_) return false;
    if (int r = av_frame_make_writable(d->vframe); r < 0) return d->fail(media::avErrorText(r));
    std::unique_lock scale(d->scaleMutex);
    if (int r = convertFrame(d->sws, buffer, d->vframe); r < 0) {
      scale.unlock();
      return d->fail(media::avErrorText(r));
    }
  }
  frame->pts = pts;
  d->lastVideoPts = pts;
  ++d->videoFrames;
  return d->sendVideo(frame);
}

bool AssetWriter::appendAudioSamples(const float* samples, std::int64_t frames) {
  std::lock_guard lock(d->mutex);
  if (!d->checkAudio() || d->status != Status::Writing || !d->hasAudio || d->audioFinished) return false;
  if (frames <= 0) return true;
  {
    std::lock_guard queue(d->audioMutex);
    d->audioQueue.emplace_back(samples, samples + frames * d->audio.channels);
  }
  d->audioWake.notify_all();
  d->audioFramesIn += frames;
  return true;
}

bool AssetWriter::isReadyForMoreMediaData(Input input) const {
  std::lock_guard lock(d->mutex);
  if (!d->checkAudio() || d->status != Status::Writing) return false;
  if (input == Input::Video) {
    if (!d->hasVideo || d->videoFinished) return false;
    return d->videoTime() <= d->audioTime() + kInterleaveWindow;
  }
  if (!d->hasAudio || d->audioFinished) return false;
  return d->audioTime() <= d->videoTime() + kInterleaveWindow;
}

void AssetWriter::markAsFinished(Input input) {
  std::lock_guard lock(d->mutex);
  if (input == Input::Video) {
    d->videoFinished = true;
    d->takingFrames = false;
  } else {
    d->audioFinished = true;
  }
}

bool AssetWriter::isFinished(Input input) const {
  std::lock_guard lock(d->mutex);
  return input == Input::Video ? d->videoFinished : d->audioFinished;
}

bool AssetWriter::finishWriting() {
  std::lock_guard lock(d->mutex);
  if (!d->checkAudio() || d->status != Status::Writing) return d->status == Status::Completed;
  d->videoFinished = d->audioFinished = true;
  d->takingFrames = false;
  if (d->venc && !d->sendVideo(nullptr)) return false;
  // The audio thread encodes what is queued, flushes its encoder and ends.
  d->stopAudioThread(true);
  if (!d->checkAudio()) return false;
  if (int r = av_write_trailer(d->oc); r < 0)
    return d->fail(QStringLiteral("The movie cannot be completed: %1").arg(media::avErrorText(r)));
  const int closed = avio_closep(&d->oc->pb);
  if (closed < 0)
    return d->fail(QStringLiteral("The movie cannot be completed: %1").arg(media::avErrorText(closed)));
  d->release();
  // rename() replaces an older movie in one step: no reader sees half a file.
  if (std::rename(QFile::encodeName(d->partPath).constData(), QFile::encodeName(d->path).constData()) != 0)
    return d->fail(QStringLiteral("The movie cannot be moved into place: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
  d->status = Status::Completed;
  return true;
}

void AssetWriter::cancelWriting() {
  std::lock_guard lock(d->mutex);
  if (d->status != Status::Writing && d->status != Status::Unknown) return;
  d->status = Status::Cancelled;
  d->takingFrames = false;
  d->release();
  d->removePartial();
}

AssetWriter::Status AssetWriter::status() const {
  std::lock_guard lock(d->mutex);
  d->checkAudio();
  return d->status;
}

QString AssetWriter::errorString() const {
  std::lock_guard lock(d->mutex);
  d->checkAudio();
  return d->error;
}

QString AssetWriter::outputPath() const { return d->path; }

std::int64_t AssetWriter::videoFramesAppended() const {
  std::lock_guard lock(d->mutex);
  return d->videoFrames;
}

std::int64_t AssetWriter::audioFramesAppended() const {
  std::lock_guard lock(d->mutex);
  return d->audioFramesIn;
}

}  // namespace tessaly
