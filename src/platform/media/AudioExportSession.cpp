#include "platform/media/AudioExportSession.h"

#include "platform/media/AudioRenderer.h"
#include "platform/media/LibavSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

struct AudioExportSession::Impl {
  AudioComposition composition;
  AudioMix mix;
  QString output;
  std::atomic<int> status{int(Status::Unknown)};
  std::atomic<float> progress{0.0f};
  std::atomic<bool> cancel{false};
  std::function<bool()> cancelQuery;             // set before the start
  std::function<void(float)> progressObserver;  // set before the start
  mutable std::mutex mutex;  // guards error and rendering
  QString error;
  AudioRenderer* rendering = nullptr;  // while run() renders: a cancel ends its readings
  std::thread worker;

  Status finish(Status s, const QString& why = {}) {
    {
      std::lock_guard lock(mutex);
      error = why;
    }
    status = int(s);
    return s;
  }

  Status run();
};

namespace {

// The most sample frames rendered at once: what a sound stream answers in
// one request.
constexpr std::int64_t kRenderBlockFrames = 32768;

// A mixed sample (nominally -1..1, louder where tracks add up) as a 16-bit
// sample, clipped at full scale.
std::int16_t toSample16(float v) {
  const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::lrint(scaled));
}

// Everything libav hands out for one export, released in one place.
struct Writer {
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;

  ~Writer() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }

  // Moves every packet the encoder has ready into the file.
  int drain() {
    for (;;) {
      int r = avcodec_receive_packet(enc, pkt);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
      pkt->stream_index = stream->index;
      r = av_interleaved_write_frame(oc, pkt);
      if (r < 0) return r;
    }
  }
};

}  // namespace

AudioExportSession::Status AudioExportSession::Impl::run() {
  status = int(Status::Exporting);
  media::quietLibavLog();
  if (output.isEmpty()) return finish(Status::Failed, QStringLiteral("No output file was given."));
  if (composition.isEmpty()) return finish(Status::Failed, QStringLiteral("The soundtrack is empty."));

  const QString partial = output + QStringLiteral(".part");
  QFile::remove(partial);
  auto fail = [&](const QString& why) {
    return finish(Status::Failed, why);
  };

  Status result;
  QString failure;
  {
    Writer w;
    if (avformat_alloc_output_context2(&w.oc, nullptr, "ipod", nullptr) < 0 || !w.oc)
      return fail(QStringLiteral("The M4A writer is not available."));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ALAC);
    if (!codec) return fail(QStringLiteral("The Apple Lossless encoder is not available."));
    w.enc = avcodec_alloc_context3(codec);
    w.frame = av_frame_alloc();
    w.pkt = av_packet_alloc();
    if (!w.enc || !w.frame || !w.pkt) return fail(QStringLiteral("Out of memory."));
    w.enc->sample_fmt = AV_SAMPLE_FMT_S16P;
    w.enc->sample_rate = AudioRenderer::kSampleRate;
    av_channel_layout_default(&w.enc->ch_layout, AudioRenderer::kChannels);
    w.enc->time_base = AVRational{1, AudioRenderer::kSampleRate};
    if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) w.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int r = avcodec_open2(w.enc, codec, nullptr); r < 0) return fail(media::avErrorText(r));
    w.stream = avformat_new_stream(w.oc, nullptr);
    if (!w.stream || avcodec_parameters_from_context(w.stream->codecpar, w.enc) < 0)
      return fail(QStringLiteral("Out of memory."));
    w.stream->time_base = w.enc->time_base;

    const QByteArray url = "file:" + QFile::encodeName(partial);
    if (int r = avio_open(&w.oc->pb, url.constData(), AVIO_FLAG_WRITE); r < 0)
      return fail(QStringLiteral("Cannot write %1: %2").arg(partial, media::avErrorText(r)));
    if (int r = avformat_write_header(w.oc, nullptr); r < 0) {
      QFile::remove(partial);
      return fail(media::avErrorText(r));
    }

    AudioRenderer renderer(std::move(composition), std::move(mix));
    {
      std::lock_guard lock(mutex);
      rendering = &renderer;
      if (cancel) renderer.interrupt();
    }
    const std::int64_t total = renderer.lengthInFrames();
    const int frameSize = w.enc->frame_size > 0 ? w.enc->frame_size : 1024;
    // Rendered in blocks of whole encoder frames, up to 0.7 s: each block
    // reads every sound file it spans once, and a file decoded in a helper
    // answers each read in a round trip, so one encoder frame a read took
    // tens of times as many.
    const std::int64_t renderFrames = std::max<std::int64_t>(1, kRenderBlockFrames / frameSize) * frameSize;
    std::vector<float> rendered(std::size_t(renderFrames) * AudioRenderer::kChannels);
    std::int64_t renderedFrames = 0, renderedUsed = 0;
    std::int64_t done = 0;
    int err = 0;
    bool cancelled = false;
    QString stopped;  // a file whose reading was stopped: the export fails naming it
    while (done < total) {
      if (cancel || (cancelQuery && cancelQuery())) {
        cancelled = true;
        break;
      }
      if (renderedUsed == renderedFrames) {
        renderedFrames = renderer.render(rendered.data(), renderFrames);
        renderedUsed = 0;
        // A cancel ends the files' readings: that is no failure of theirs.
        if (cancel) {
          cancelled = true;
          break;
        }
        if (!renderer.readingStoppedError().isEmpty()) {
          stopped = renderer.readingStoppedError();
          break;
        }
        if (renderedFrames <= 0) break;
      }
      const std::int64_t n = std::min<std::int64_t>(frameSize, renderedFrames - renderedUsed);
      const float* block = rendered.data() + renderedUsed * AudioRenderer::kChannels;
      renderedUsed += n;
      av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16P;
      w.frame->sample_rate = AudioRenderer::kSampleRate;
      w.frame->nb_samples = int(n);
      av_channel_layout_copy(&w.frame->ch_layout, &w.enc->ch_layout);
      if ((err = av_frame_get_buffer(w.frame, 0)) < 0) break;
      auto* left = reinterpret_cast<std::int16_t*>(w.frame->extended_data[0]);
      auto* right = reinterpret_cast<std::int16_t*>(w.frame->extended_data[1]);
      for (std::int64_t i = 0; i < n; ++i) {
        left[i] = toSample16(block[2 * i]);
        right[i] = toSample16(block[2 * i + 1]);
      }
      w.frame->pts = done;
      if ((err = avcodec_send_frame(w.enc, w.frame)) < 0 || (err = w.drain()) < 0) break;
      done += n;
      progress = float(double(done) / double(total));
      if (progressObserver) progressObserver(progress);
    }
    {
      std::lock_guard lock(mutex);
      rendering = nullptr;
    }
    if (!cancelled && err >= 0 && stopped.isEmpty()) {
      err = avcodec_send_frame(w.enc, nullptr);
      if (err >= 0) err = w.drain();
      if (err >= 0) err = av_write_trailer(w.oc);
    }
    avio_closep(&w.oc->pb);
    if (cancelled)
      result = Status::Cancelled;
    else if (!stopped.isEmpty()) {
      result = Status::Failed;
      failure = stopped;
    } else if (err < 0) {
      result = Status::Failed;
      failure = media::avErrorText(err);
    } else
      result = Status::Completed;
  }

  if (result == Status::Completed) {
    // rename() replaces an older file in one step, so no reader ever sees a
    // half-written soundtrack under the real name.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(output).constData()) != 0) {
      QFile::remove(partial);
      return fail(QStringLiteral("Cannot write %1.").arg(output));
    }
    progress = 1.0f;
    return finish(Status::Completed);
  }
  QFile::remove(partial);
  if (result == Status::Cancelled) return finish(Status::Cancelled);
  return fail(failure.isEmpty() ? QStringLiteral("The soundtrack could not be written.") : failure);
}

AudioExportSession::AudioExportSession(AudioComposition composition, AudioMix mix)
    : d(std::make_shared<Impl>()) {
  d->composition = std::move(composition);
  d->mix = std::move(mix);
}

AudioExportSession::~AudioExportSession() {
  cancelExport();
  if (d->worker.joinable()) {
    // A completion handler that drops its own session must not join itself;
    // the thread owns a reference to the state and ends on its own.
    if (d->worker.get_id() == std::this_thread::get_id())
      d->worker.detach();
    else
      d->worker.join();
  }
}

void AudioExportSession::setOutputPath(const QString& path) { d->output = path; }
void AudioExportSession::setCancelQuery(std::function<bool()> query) { d->cancelQuery = std::move(query); }
void AudioExportSession::setProgressObserver(std::function<void(float)> observer) {
  d->progressObserver = std::move(observer);
}
QString AudioExportSession::outputPath() const { return d->output; }

void AudioExportSession::exportAsynchronously(std::function<void()> completion) {
  if (d->worker.joinable() || d->status != int(Status::Unknown)) return;
  d->status = int(Status::Waiting);
  d->worker = std::thread([state = d, completion = std::move(completion)] {
    state->run();
    if (completion) completion();
  });
}

AudioExportSession::Status AudioExportSession::exportSynchronously() {
  if (d->worker.joinable() || d->status != int(Status::Unknown)) return status();
  return d->run();
}

AudioExportSession::Status AudioExportSession::status() const { return Status(d->status.load()); }
float AudioExportSession::progress() const { return d->progress; }
void AudioExportSession::cancelExport() {
  d->cancel = true;
  std::lock_guard lock(d->mutex);
  if (d->rendering) d->rendering->interrupt();
}

QString AudioExportSession::errorString() const {
  std::lock_guard lock(d->mutex);
  return d->error;
}

}  // namespace tessaly
