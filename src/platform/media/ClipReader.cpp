#include "platform/media/ClipReader.h"

#include "platform/media/LibavSupport.h"

using tessaly::media::avErrorText;
using tessaly::media::openLocalFile;

#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace tessaly {

namespace {

// Packets that fail to decode one after another before the clip counts as
// broken; single damaged packets are dropped, as players do.
constexpr int kMaxPacketErrors = 16;

}  // namespace

struct ClipReader::Impl {
  mutable std::mutex mutex;
  QString path;
  ClipInfo info;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  QSize bound;  // pictures are scaled to fit inside (empty: their own size)
  int stream = -1;
  AVRational timeBase{1, 1};
  std::int64_t startPts = 0;
  bool flushSent = false;
  bool haveFrame = false;      // `frame` holds a decoded picture not handed out yet
  double lastSeconds = -1.0;
  Status status = Status::Reading;
  QString error;

  ~Impl() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
  }

  void fail(const QString& why) {
    status = Status::Failed;
    error = why;
  }

  double frameSeconds(const AVFrame* f) {
    std::int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = f->pts;
    if (pts == AV_NOPTS_VALUE) {
      // No time stamp: one frame period after the previous picture.
      const double period = info.frameRate > 0 ? 1.0 / info.frameRate : 1.0 / 30.0;
      return lastSeconds < 0 ? 0.0 : lastSeconds + period;
    }
    // In double precision: a damaged packet may carry any 64-bit time.
    const double s = (static_cast<double>(pts) - static_cast<double>(startPts)) * av_q2d(timeBase);
    return s < 0 ? 0.0 : s;
  }

  // Decodes the next picture into `frame`. False at the end or on failure.
  bool decodeNext() {
    if (haveFrame) {
      haveFrame = false;
      return true;
    }
    if (status != Status::Reading) return false;
    int packetErrors = 0;
    for (;;) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) {
        lastSeconds = frameSeconds(frame);
        return true;
      }
      if (r == AVERROR_EOF) {
        status = Status::Completed;
        return false;
      }
      if (r != AVERROR(EAGAIN)) {
        fail(QStringLiteral("The clip \"%1\" cannot be decoded: %2").arg(path, avErrorText(r)));
        return false;
      }
      if (flushSent) {
        status = Status::Completed;
        return false;
      }
      r = av_read_frame(fmt, packet);
      if (r == AVERROR_EOF) {
        avcodec_send_packet(codec, nullptr);
        flushSent = true;
        continue;
      }
      if (r < 0) {
        fail(QStringLiteral("The clip \"%1\" cannot be read: %2").arg(path, avErrorText(r)));
        return false;
      }
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      r = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      if (r < 0 && r != AVERROR(EAGAIN)) {
        if (++packetErrors >= kMaxPacketErrors) {
          fail(QStringLiteral("The clip \"%1\" cannot be decoded: %2").arg(path, avErrorText(r)));
          return false;
        }
      } else {
        packetErrors = 0;
      }
    }
  }

  bool convert(AVPixelFormat format, int width, int height, std::uint8_t* out, int stride) {
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               width, height, format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return false;
    std::uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    return sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
  }

  bool rewindLocked() {
    if (status == Status::Failed) return false;
    haveFrame = false;
    flushSent = false;
    lastSeconds = -1.0;
    int r = av_seek_frame(fmt, stream, startPts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) r = avformat_seek_file(fmt, -1, INT64_MIN, 0, 0, 0);
    if (r < 0) {
      fail(QStringLiteral("The clip \"%1\" cannot be rewound: %2").arg(path, avErrorText(r)));
      return false;
    }
    avcodec_flush_buffers(codec);
    status = Status::Reading;
    return true;
  }
};

ClipReader::ClipReader() : d_(std::make_unique<Impl>()) {}
ClipReader::~ClipReader() = default;

std::shared_ptr<ClipReader> ClipReader::open(const QString& path, QString* error) {
  auto setError = [error](const QString& text) {
    if (error) *error = text;
  };
  std::shared_ptr<ClipReader> reader(new ClipReader());
  Impl& d = *reader->d_;
  d.path = path;
  int r = openLocalFile(&d.fmt, path);
  if (r < 0) {
    setError(QStringLiteral("The clip \"%1\" cannot be opened: %2").arg(path, avErrorText(r)));
    return nullptr;
  }
  r = avformat_find_stream_info(d.fmt, nullptr);
  if (r < 0) {
    setError(QStringLiteral("The clip \"%1\" cannot be read: %2").arg(path, avErrorText(r)));
    return nullptr;
  }
  const AVCodec* decoder = nullptr;
  d.stream = av_find_best_stream(d.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (d.stream < 0 || !decoder) {
    setError(QStringLiteral("The clip \"%1\" holds no picture that can be decoded.").arg(path));
    return nullptr;
  }
  d.info.hasAudio = av_find_best_stream(d.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  AVStream* st = d.fmt->streams[d.stream];
  // Only the picture stream is demuxed into packets worth keeping.
  for (unsigned i = 0; i < d.fmt->nb_streams; ++i)
    if (static_cast<int>(i) != d.stream) d.fmt->streams[i]->discard = AVDISCARD_ALL;
  d.timeBase = st->time_base;
  d.startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  d.codec = avcodec_alloc_context3(decoder);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.codec || !d.packet || !d.frame) {
    setError(QStringLiteral("Out of memory opening the clip \"%1\".").arg(path));
    return nullptr;
  }
  avcodec_parameters_to_context(d.codec, st->codecpar);
  d.codec->thread_count = 0;  // as many decoding threads as the machine has
  r = avcodec_open2(d.codec, decoder, nullptr);
  if (r < 0) {
    setError(QStringLiteral("The clip \"%1\" cannot be decoded: %2").arg(path, avErrorText(r)));
    return nullptr;
  }
  d.info.hasVideo = true;
  d.info.width = st->codecpar->width;
  d.info.height = st->codecpar->height;
  const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  d.info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    d.info.seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
  else if (d.fmt->duration > 0)
    d.info.seconds = static_cast<double>(d.fmt->duration) / AV_TIME_BASE;
  if (const std::uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
    const double ccw = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isfinite(ccw)) d.info.rotation = ccw;
  }
  // A clip whose first picture does not decode is refused here, with its
  // reason, rather than becoming a slide that never shows anything.
  if (!d.decodeNext()) {
    setError(d.status == Status::Failed
                 ? d.error
                 : QStringLiteral("The clip \"%1\" holds no picture that can be decoded.").arg(path));
    return nullptr;
  }
  d.haveFrame = true;
  if (d.frame->width > 0) {
    d.info.width = d.frame->width;
    d.info.height = d.frame->height;
  }
  return reader;
}

ClipInfo ClipReader::info() const {
  std::lock_guard lock(d_->mutex);
  return d_->info;
}

QString ClipReader::path() const { return d_->path; }

bool ClipReader::readNextFrame(ClipFrame* out) {
  std::lock_guard lock(d_->mutex);
  Impl& d = *d_;
  if (!d.decodeNext()) return false;
  int w = d.frame->width, h = d.frame->height;
  if (w <= 0 || h <= 0) {
    d.fail(QStringLiteral("The clip \"%1\" holds a picture of no size.").arg(d.path));
    return false;
  }
  if (!d.bound.isEmpty() && (w > d.bound.width() || h > d.bound.height())) {
    const QSize fitted = QSize(w, h).scaled(d.bound, Qt::KeepAspectRatio);
    w = std::max(1, fitted.width());
    h = std::max(1, fitted.height());
  }
  ClipFrame result;
  result.argb.resize(qsizetype(w) * h * 4);
  if (!d.convert(AV_PIX_FMT_ARGB, w, h, reinterpret_cast<std::uint8_t*>(result.argb.data()), w * 4)) {
    d.fail(QStringLiteral("The pictures of the clip \"%1\" cannot be converted.").arg(d.path));
    return false;
  }
  result.width = w;
  result.height = h;
  result.seconds = d.lastSeconds;
  if (out) *out = std::move(result);
  return true;
}

void ClipReader::setPictureBound(QSize bound) {
  std::lock_guard lock(d_->mutex);
  d_->bound = bound;
}

bool ClipReader::skipFrame() {
  std::lock_guard lock(d_->mutex);
  return d_->decodeNext();
}

bool ClipReader::rewind() {
  std::lock_guard lock(d_->mutex);
  return d_->rewindLocked();
}

QImage ClipReader::imageAt(double seconds) {
  std::lock_guard lock(d_->mutex);
  Impl& d = *d_;
  if (!d.rewindLocked()) return {};
  if (seconds > 0) {
    // No clip runs for years: a larger time is where no picture is, and
    // must not overflow the conversion to ticks.
    constexpr double kLatestSeconds = 1e8;
    const auto microseconds = static_cast<std::int64_t>(std::min(seconds, kLatestSeconds) * AV_TIME_BASE);
    const std::int64_t offset = std::max<std::int64_t>(0, av_rescale_q(microseconds, AV_TIME_BASE_Q, d.timeBase));
    const std::int64_t target = d.startPts > INT64_MAX - offset ? INT64_MAX : d.startPts + offset;
    if (av_seek_frame(d.fmt, d.stream, target, AVSEEK_FLAG_BACKWARD) >= 0) avcodec_flush_buffers(d.codec);
    else d.rewindLocked();
  }
  QImage picture;
  // Decode up to the last picture that starts at or before the time; the
  // first picture stands in when the time lies before it.
  while (d.decodeNext()) {
    if (!picture.isNull() && d.lastSeconds > seconds + 1e-6) break;
    const int w = d.frame->width, h = d.frame->height;
    if (w <= 0 || h <= 0) break;
    QImage image(w, h, QImage::Format_RGBA8888);
    if (image.isNull() || !d.convert(AV_PIX_FMT_RGBA, w, h, image.bits(), static_cast<int>(image.bytesPerLine())))
      break;
    picture = std::move(image);
    if (d.lastSeconds > seconds + 1e-6) break;
  }
  if (picture.isNull()) return {};
  picture = picture.convertToFormat(QImage::Format_RGB32);
  // The stream's rotation is counter-clockwise; QTransform turns clockwise on
  // screen, so the picture is turned by its negative to stand upright.
  if (std::fabs(d.info.rotation) > 0.5) picture = picture.transformed(QTransform().rotate(-d.info.rotation));
  return picture;
}

ClipReader::Status ClipReader::status() const {
  std::lock_guard lock(d_->mutex);
  if (d_->haveFrame) return Status::Reading;
  return d_->status;
}

QString ClipReader::errorString() const {
  std::lock_guard lock(d_->mutex);
  return d_->error;
}

}  // namespace tessaly
