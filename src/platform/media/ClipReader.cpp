#include "platform/media/ClipReader.h"

#include "platform/image/ImageConstants.h"
#include "platform/media/DecoderBudget.h"
#include "platform/media/LibavReading.h"
#include "platform/media/LibavSupport.h"
#include "platform/media/SoundFileHeader.h"

using tessaly::media::DecoderBudget;
using tessaly::media::fileFaultText;
using tessaly::media::closeLocalFile;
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
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

namespace {

// Packets that fail to decode one after another before the clip counts as
// broken; single damaged packets are dropped, as players do.
constexpr int kMaxPacketErrors = 16;

// Packets read from the start, and at most from the last key picture to the
// end, to see what the stream's own times say of its rate and length.
constexpr int kHeadPackets = 64;
constexpr int kTailPackets = 8192;

// `size` fitted inside `bound`, the aspect kept, never enlarged.
QSize fittedInside(QSize size, QSize bound) {
  if (size.width() <= bound.width() && size.height() <= bound.height()) return size;
  const QSize fitted = size.scaled(bound, Qt::KeepAspectRatio);
  return {std::max(1, fitted.width()), std::max(1, fitted.height())};
}

QString mebibytes(long long bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

// The refusal of a clip whose decoder must hold `references` pictures of
// `picture` bytes besides the one it decodes and the one handed out, past
// the budget; empty when they fit.
QString tooManyReferences(const QString& path, int references, int width, int height, long long picture) {
  const long long need = (static_cast<long long>(references) + 2) * picture;
  if (need <= kClipDecodeBudgetBytes) return {};
  return QStringLiteral("The clip \"%1\" refers back to up to %2 pictures of %3 x %4 pixels; holding them needs %5 "
                        "MiB, more than the %6 MiB a clip may use.")
      .arg(path)
      .arg(references)
      .arg(width)
      .arg(height)
      .arg(mebibytes(need))
      .arg(mebibytes(kClipDecodeBudgetBytes));
}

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
  // The most pixels a decoded picture may have, as the stream declares its
  // size (at the decoder's reduction, rounded up to its alignment); 0 when
  // the stream declares none.
  long long declaredPixels = 0;
  QSize bound;  // pictures are scaled to fit inside (empty: kClipPictureMaxSide a side)
  int lowres = 0;  // the decoder's reduction: pictures come 2^lowres times smaller a side
  int stream = -1;
  AVRational timeBase{1, 1};
  std::int64_t startPts = 0;
  std::int64_t firstPacketPos = -1;  // where in the file the stream's first packet starts, when known
  bool flushSent = false;
  bool haveFrame = false;      // `frame` holds a decoded picture not handed out yet
  double lastSeconds = -1.0;
  Status status = Status::Reading;
  QString error;
  bool grewPastDeclared = false;  // failed on a picture larger than the stream declares
  bool refusedLarger = false;     // the decoder refused one; the read fails once drained
  QSize refusedSize;              // the decoder's size as it refused it
  bool refusedChanged = false;    // the decoder took another size than the first picture's; fails once drained
  QSize firstSize;                // the first picture's size as decoded; invalid until one is

  ~Impl() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    closeLocalFile(&fmt);
  }

  QSize pictureBound() const {
    return bound.isEmpty() ? QSize(kClipPictureMaxSide, kClipPictureMaxSide) : bound;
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
        if (declaredPixels > 0 && static_cast<long long>(frame->width) * frame->height > declaredPixels) {
          failOversized(frame->width, frame->height);
          av_frame_unref(frame);
          return false;
        }
        // Every picture has the first one's size: a clip whose pictures
        // change size part-way is told, not played on at another size.
        const QSize size(frame->width, frame->height);
        if (!firstSize.isValid()) firstSize = size;
        if (size != firstSize) {
          failChangedSize(size);
          av_frame_unref(frame);
          return false;
        }
        lastSeconds = frameSeconds(frame);
        return true;
      }
      if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && flushSent)) {
        // The end; or, after a larger picture was refused, the pictures
        // decoded before it are all out and the read fails there.
        if (refusedLarger) failOversized(refusedSize.width(), refusedSize.height());
        else if (refusedChanged) failChangedSize(refusedSize);
        else status = Status::Completed;
        return false;
      }
      if (r != AVERROR(EAGAIN)) {
        if (holdDroppedSize()) continue;
        if (refusedAsLarger(r) && !refusedLarger) {
          holdLargerRefusal();
          continue;
        }
        if (refusedAsLarger(r)) failOversized(codec->width, codec->height);
        else failDecoding(r);
        return false;
      }
      r = av_read_frame(fmt, packet);
      if (r == AVERROR_EOF) {
        avcodec_send_packet(codec, nullptr);
        flushSent = true;
        continue;
      }
      if (r < 0) {
        fail(QStringLiteral("The clip \"%1\" cannot be read further: %2.").arg(path, fileFaultText(r)));
        return false;
      }
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      r = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      if (r < 0 && holdDroppedSize()) continue;
      if (r < 0 && r != AVERROR(EAGAIN)) {
        // A picture past what the stream declared ends the read in words
        // once those decoded before it are out: dropped as damage, the clip
        // would end as if complete.
        if (refusedAsLarger(r)) {
          holdLargerRefusal();
          continue;
        }
        // Damage ends the read only after several packets in a row.
        if (++packetErrors >= kMaxPacketErrors) {
          failDecoding(r);
          return false;
        }
      } else {
        packetErrors = 0;
      }
      // A decoder that meets a picture of another size takes that size
      // first, and may drop the picture without an error when it cannot
      // hold it (H.264 past its pixel limit): the clip would then end as
      // if complete. Its size is the first picture's until then.
      if (!refusedLarger && !refusedChanged && firstSize.isValid() && codec->width > 0 && codec->height > 0 &&
          QSize(codec->width, codec->height) != firstSize) {
        if (declaredPixels > 0 && static_cast<long long>(codec->width) * codec->height > declaredPixels) {
          holdLargerRefusal();
        } else {
          refusedChanged = true;
          refusedSize = QSize(codec->width, codec->height);
          if (!flushSent) avcodec_send_packet(codec, nullptr);
          flushSent = true;
        }
      }
    }
  }

  // Whether the decoder refused a picture for being larger than the stream
  // declared: its own pixel limit (set from the declared size) passed. A
  // decoder that takes the new size first says so by its size; one that
  // checks its limit before (the AV1 decoder) refuses with ERANGE.
  bool refusedAsLarger(int code) const {
    if (declaredPixels <= 0) return false;
    return code == AVERROR(ERANGE) || static_cast<long long>(codec->width) * codec->height > declaredPixels;
  }

  // A decoder that meets a picture of a size it refuses as it reads the
  // picture's header (Motion JPEG past its pixel limit) drops its own size
  // to none and fails each such picture in other words: the clip changed
  // size, which is held as a change is (nothing more fed, the pictures before
  // drained, then the read fails in words saying so). Asked on a decoding
  // error only. False when the decoder still has a size, or the change is
  // held already.
  bool holdDroppedSize() {
    if (declaredPixels <= 0 || codec->width != 0 || codec->height != 0 || refusedLarger || refusedChanged)
      return false;
    refusedChanged = true;
    refusedSize = QSize();
    if (!flushSent) avcodec_send_packet(codec, nullptr);
    flushSent = true;
    return true;
  }

  // The decoder refused a larger picture: nothing more is fed to it, the
  // pictures it holds are drained, and the read then fails (decodeNext).
  void holdLargerRefusal() {
    refusedLarger = true;
    refusedSize = QSize(codec->width, codec->height);
    if (!flushSent) avcodec_send_packet(codec, nullptr);
    flushSent = true;
  }

  // Fails the read on a picture larger than the stream declares (its size
  // when known), for good: a file made to cost more than it said is told,
  // not stepped over as damage (grewPastDeclared).
  void failOversized(int width, int height) {
    grewPastDeclared = true;
    const QString declared = QStringLiteral("%1 x %2").arg(info.width).arg(info.height);
    if (static_cast<long long>(width) * height <= declaredPixels)
      fail(QStringLiteral("The clip \"%1\" holds a picture larger than the %2 its stream declares: the file is "
                          "damaged.")
               .arg(path, declared));
    else
      fail(QStringLiteral("The clip \"%1\" holds a picture of %2 x %3 pixels, larger than the %4 its stream "
                          "declares: the file is damaged.")
               .arg(path)
               .arg(width << lowres)
               .arg(height << lowres)
               .arg(declared));
  }

  // Fails the read on a picture of another size than the first (`size`, at
  // the decoder's reduction), for good, as failOversized does.
  void failChangedSize(QSize size) {
    grewPastDeclared = true;
    if (!size.isValid()) {
      // Its new size is not known: the decoder refused it as it read it.
      const QSize from = firstSize.isValid() ? firstSize : QSize(AV_CEIL_RSHIFT(info.width, lowres),
                                                                 AV_CEIL_RSHIFT(info.height, lowres));
      fail(QStringLiteral("The clip \"%1\" changes its picture size part-way, from %2 x %3 pixels to a size its "
                          "decoder refused: the file is damaged.")
               .arg(path)
               .arg(from.width() << lowres)
               .arg(from.height() << lowres));
      return;
    }
    fail(QStringLiteral("The clip \"%1\" changes its picture size part-way, from %2 x %3 to %4 x %5 pixels: the "
                        "file is damaged.")
             .arg(path)
             .arg(firstSize.width() << lowres)
             .arg(firstSize.height() << lowres)
             .arg(size.width() << lowres)
             .arg(size.height() << lowres));
  }

  // Fails the read with the decoder's reason.
  void failDecoding(int code) {
    fail(QStringLiteral("The clip \"%1\" cannot be decoded: %2.").arg(path, fileFaultText(code)));
  }

  bool convert(AVPixelFormat format, int width, int height, std::uint8_t* out, int stride) {
    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               width, height, format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return false;
    std::uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    return sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
  }

  // What the packets of the stream say of its times (seconds from its start).
  struct PacketTimes {
    int count = 0;       // packets that carry a time
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();  // the latest start
    double lastDuration = 0.0;  // the duration the latest-starting packet claims
    bool reachedEnd = false;
  };

  // Reads up to `limit` packets of the stream into `t`. False on a read error.
  bool readPacketTimes(int limit, PacketTimes& t) {
    for (int n = 0; n < limit;) {
      const int r = av_read_frame(fmt, packet);
      if (r == AVERROR_EOF) {
        t.reachedEnd = true;
        return true;
      }
      if (r < 0) return false;
      if (packet->stream_index == stream) {
        ++n;
        if (firstPacketPos < 0 && packet->pos >= 0) firstPacketPos = packet->pos;
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
          const double tick = av_q2d(timeBase);
          const double at = (static_cast<double>(ts) - static_cast<double>(startPts)) * tick;
          const double length = packet->duration > 0 ? static_cast<double>(packet->duration) * tick : 0.0;
          ++t.count;
          t.first = std::min(t.first, at);
          if (at >= t.last) {
            t.last = at;
            t.lastDuration = length;
          }
        }
      }
      av_packet_unref(packet);
    }
    return true;
  }

  // Checks the header's rate and length against the packets' own times and
  // takes the packets' word where they disagree; leaves the demuxer at the
  // start. False (with *why) when no rate can be believed or the clip cannot
  // be wound back.
  bool measureTimes(QString* why) {
    PacketTimes head;
    const bool headRead = readPacketTimes(kHeadPackets, head);
    const double packetRate =
        head.count >= 2 && head.last > head.first ? (head.count - 1) / (head.last - head.first) : 0.0;
    // The last picture lasts what its packet says, unless that is more than
    // two of the packets' own periods (a duration taken from a damaged
    // header): then one period.
    auto endOf = [&](const PacketTimes& t) {
      if (t.count == 0) return -1.0;
      double last = t.lastDuration;
      if (packetRate > 0.0 && (last <= 0.0 || last > 2.0 / packetRate)) last = 1.0 / packetRate;
      return t.last + last;
    };
    double end = head.reachedEnd ? endOf(head) : -1.0;
    if (headRead && !head.reachedEnd) {
      // The last key picture before any time a clip could reach, then on to
      // the end.
      if (av_seek_frame(fmt, stream, std::numeric_limits<std::int64_t>::max() / 4, AVSEEK_FLAG_BACKWARD) >= 0) {
        PacketTimes tail;
        if (readPacketTimes(kTailPackets, tail) && tail.reachedEnd) end = std::max(endOf(head), endOf(tail));
      }
    }
    const double rate = info.frameRate;
    const bool believed = rate >= kMinBelievedFrameRate && rate <= kMaxBelievedFrameRate &&
                          (packetRate <= 0.0 || (rate / packetRate >= 0.5 && rate / packetRate <= 2.0));
    if (!believed) {
      if (packetRate > 0.0 && packetRate <= kMaxBelievedFrameRate) {
        info.frameRate = packetRate;
      } else if (rate <= 0.0 || (head.count <= 1 && head.reachedEnd)) {
        info.frameRate = 0.0;  // none claimed, or one picture, which has no rate
      } else {
        if (why)
          *why = QStringLiteral("The clip \"%1\" claims %2 frames a second, which its pictures do not bear out: "
                                "the file is damaged.")
                     .arg(path)
                     .arg(rate, 0, 'g', 3);
        return false;
      }
    }
    if (end > 0.0) {
      const double claimed = info.seconds;
      if (claimed <= 0.0 || std::fabs(claimed - end) > std::max(0.5, 0.05 * end)) info.seconds = end;
    }
    if (!rewindLocked()) {
      if (why) *why = error;
      return false;
    }
    return true;
  }

  // Opens the file and its best video stream and reads what its header says
  // (ClipInfo), refusing pictures beyond the cap; the stream's decoder is
  // `*decoder`. False with *why.
  bool openStream(const QString& clipPath, const AVCodec** decoder, QString* why) {
    path = clipPath;
    if (const QString fault = media::soundHeaderFault(path); !fault.isEmpty()) {
      *why = QStringLiteral("The clip \"%1\" cannot be opened. %2").arg(path, fault);
      return false;
    }
    int r = openLocalFile(&fmt, path);
    if (r < 0) {
      *why = QStringLiteral("The clip \"%1\" cannot be opened: %2.").arg(path, fileFaultText(r));
      return false;
    }
    // A picture larger than the cap is refused from the header, before any
    // of it is decoded.
    auto tooLarge = [&](int w, int h) {
      if (static_cast<long long>(w) * h <= image::kMaxPixelCount && w <= image::kMaxSide && h <= image::kMaxSide)
        return false;
      *why = QStringLiteral("The clip \"%1\" has pictures of %2 x %3 pixels, more than the %4 megapixels a "
                            "picture may have.")
                 .arg(path)
                 .arg(w)
                 .arg(h)
                 .arg(image::kMaxPixelCount / 1'000'000);
      return true;
    };
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVCodecParameters* par = fmt->streams[i]->codecpar;
      if (par->codec_type == AVMEDIA_TYPE_VIDEO && tooLarge(par->width, par->height)) return false;
    }
    {
      // The stream probe decodes a picture or two of each stream; none may
      // hold more than the clip's budget at 4 bytes a pixel. A picture it
      // refuses leaves the stream without a size: the header's stays.
      const unsigned streams = fmt->nb_streams;
      std::vector<AVDictionary*> options(streams, nullptr);
      std::vector<QSize> headerSizes(streams);
      for (unsigned i = 0; i < streams; ++i) {
        av_dict_set_int(&options[i], "max_pixels", kClipDecodeBudgetBytes / 4, 0);
        headerSizes[i] = QSize(fmt->streams[i]->codecpar->width, fmt->streams[i]->codecpar->height);
      }
      r = avformat_find_stream_info(fmt, options.empty() ? nullptr : options.data());
      for (AVDictionary*& o : options) av_dict_free(&o);
      for (unsigned i = 0; i < streams; ++i) {
        AVCodecParameters* par = fmt->streams[i]->codecpar;
        if ((par->width <= 0 || par->height <= 0) && !headerSizes[i].isEmpty()) {
          par->width = headerSizes[i].width();
          par->height = headerSizes[i].height();
        }
      }
    }
    if (r < 0) {
      *why = QStringLiteral("The clip \"%1\" cannot be read: %2.").arg(path, fileFaultText(r));
      return false;
    }
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, decoder, 0);
    if (stream < 0 || !*decoder) {
      *why = QStringLiteral("The clip \"%1\" holds no picture that can be decoded.").arg(path);
      return false;
    }
    info.hasAudio = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    const AVStream* st = fmt->streams[stream];
    if (tooLarge(st->codecpar->width, st->codecpar->height)) return false;
    // Only the picture stream is demuxed into packets worth keeping.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (static_cast<int>(i) != stream) fmt->streams[i]->discard = AVDISCARD_ALL;
    timeBase = st->time_base;
    startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    packet = av_packet_alloc();
    if (!packet) {
      *why = QStringLiteral("Out of memory opening the clip \"%1\".").arg(path);
      return false;
    }
    info.hasVideo = true;
    info.width = st->codecpar->width;
    info.height = st->codecpar->height;
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
      info.seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (fmt->duration > 0)
      info.seconds = static_cast<double>(fmt->duration) / AV_TIME_BASE;
    if (const std::uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
      const double ccw = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
      if (std::isfinite(ccw)) info.rotation = ccw;
    }
    return true;
  }

  bool rewindLocked() {
    if (status == Status::Failed) return false;
    haveFrame = false;
    flushSent = false;
    refusedLarger = false;
    refusedChanged = false;
    lastSeconds = -1.0;
    int r = av_seek_frame(fmt, stream, startPts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) r = avformat_seek_file(fmt, -1, INT64_MIN, 0, 0, 0);
    // A bare stream (raw H.264, say) has no times and no index to seek by:
    // it is wound back to the byte its first packet started at.
    if (r < 0 && !(fmt->iformat->flags & AVFMT_NO_BYTE_SEEK))
      r = av_seek_frame(fmt, -1, std::max<std::int64_t>(0, firstPacketPos), AVSEEK_FLAG_BYTE);
    if (r < 0) {
      fail(QStringLiteral("The clip \"%1\" cannot be wound back to its start: its file cannot be read from a "
                          "chosen place (%2).")
               .arg(path, media::avErrorText(r)));
      return false;
    }
    if (codec) avcodec_flush_buffers(codec);
    status = Status::Reading;
    return true;
  }
};

ClipReader::ClipReader() : d_(std::make_unique<Impl>()) {}
ClipReader::~ClipReader() = default;

ClipInfo ClipReader::probe(const QString& path, QString* error) {
  Impl d;
  const AVCodec* decoder = nullptr;
  QString why;
  if (!d.openStream(path, &decoder, &why) || !d.measureTimes(&why)) {
    if (error) *error = why;
    return {};
  }
  return d.info;
}

std::shared_ptr<ClipReader> ClipReader::open(const QString& path, QString* error) {
  auto setError = [error](const QString& text) {
    if (error) *error = text;
  };
  std::shared_ptr<ClipReader> reader(new ClipReader());
  Impl& d = *reader->d_;
  const AVCodec* decoder = nullptr;
  QString why;
  if (!d.openStream(path, &decoder, &why)) {
    setError(why);
    return nullptr;
  }
  const AVStream* st = d.fmt->streams[d.stream];
  const int width = st->codecpar->width, height = st->codecpar->height;
  d.codec = avcodec_alloc_context3(decoder);
  d.frame = av_frame_alloc();
  if (!d.codec || !d.frame) {
    setError(QStringLiteral("Out of memory opening the clip \"%1\".").arg(path));
    return nullptr;
  }
  avcodec_parameters_to_context(d.codec, st->codecpar);
  // Left at none, so that a decoder that reads the stream's own count of
  // reference pictures (H.264) is seen to have set it.
  d.codec->refs = 0;
  // The decoder holds a picture per thread, the pictures the stream may
  // refer back to and the one handed out. The smallest reduction it can
  // decode at that holds one decoding and one handed out, then as many
  // threads as fit beside the references the stream declares (one per
  // processor at most), are chosen from that. What the decoder then really
  // takes is bounded by the process it runs in (the decode helper's memory
  // limit), whatever the stream does.
  const long long side = DecoderBudget::predictsByMotion(decoder->id) ? DecoderBudget::kSideBytesPerBlock : 0;
  if (width > 0 && height > 0) {
    const int processors = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    long long picture = 0;
    int lowres = 0;
    for (; lowres <= decoder->max_lowres; ++lowres) {
      picture = DecoderBudget::pictureCost(st->codecpar->format, AV_CEIL_RSHIFT(width, lowres),
                                           AV_CEIL_RSHIFT(height, lowres), side);
      if (2 * picture <= kClipDecodeBudgetBytes) break;
    }
    if (lowres > decoder->max_lowres) {
      setError(QStringLiteral("The clip \"%1\" has pictures of %2 x %3 pixels; decoding them needs %4 MiB, more "
                              "than the %5 MiB a clip may use.")
                   .arg(path)
                   .arg(width)
                   .arg(height)
                   .arg(mebibytes(2 * picture))
                   .arg(mebibytes(kClipDecodeBudgetBytes)));
      return nullptr;
    }
    d.lowres = lowres;
    d.codec->lowres = lowres;
    // Where the stream's parameter set says how many pictures it refers
    // back to, a clip that cannot hold them is refused before decoding.
    if (const int declared = DecoderBudget::declaredReferencePictures(st->codecpar); declared > 0) {
      if (const QString why = tooManyReferences(path, declared, width, height, picture); !why.isEmpty()) {
        setError(why);
        return nullptr;
      }
    }
    const int references = DecoderBudget::referencePictures(st->codecpar);
    d.codec->thread_count =
        static_cast<int>(std::clamp<long long>(kClipDecodeBudgetBytes / picture - references - 1, 1, processors));
    // A picture larger than the stream declares is refused as it comes out,
    // in words; the decoder's own pixel limit (checked before its
    // reduction, on its buffers' size rounded up to its alignment) is what
    // the budget leaves after the pictures it holds, so no much larger
    // picture sets up the decoder's tables either.
    const auto aligned = [](long long side) { return (side + 127) / 128 * 128; };
    const long long held = static_cast<long long>(d.codec->thread_count) + references + 1;
    d.codec->max_pixels = aligned(width) * aligned(height) * std::max<long long>(1, kClipDecodeBudgetBytes / (held * picture));
    d.declaredPixels = aligned(AV_CEIL_RSHIFT(width, lowres)) * aligned(AV_CEIL_RSHIFT(height, lowres));
  } else {
    // No size before decoding: one thread, and no picture beyond what two
    // may cost at 8 bytes a pixel.
    d.codec->thread_count = 1;
    d.codec->max_pixels = kClipDecodeBudgetBytes / 2 / 8;
  }
  if (const int r = avcodec_open2(d.codec, decoder, nullptr); r < 0) {
    setError(QStringLiteral("The clip \"%1\" cannot be decoded: %2.").arg(path, fileFaultText(r)));
    return nullptr;
  }
  if (!d.measureTimes(&why)) {
    setError(why);
    return nullptr;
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
  // A decoder that reads the stream's own count of reference pictures from
  // its first picture (H.264) tells at once whether they can be held.
  if (d.codec->refs > 0 && d.frame->width > 0 && d.frame->height > 0) {
    const long long picture = DecoderBudget::pictureCost(d.frame->format, d.frame->width, d.frame->height, side);
    if (const QString why = tooManyReferences(path, d.codec->refs, d.frame->width << d.lowres,
                                              d.frame->height << d.lowres, picture);
        !why.isEmpty()) {
      setError(why);
      return nullptr;
    }
  }
  // A picture decoded reduced does not tell the clip's own size.
  if (d.frame->width > 0 && d.lowres == 0) {
    d.info.width = d.frame->width;
    d.info.height = d.frame->height;
  } else if (d.info.width <= 0 && d.frame->width > 0) {
    d.info.width = d.frame->width << d.lowres;
    d.info.height = d.frame->height << d.lowres;
  }
  return reader;
}

ClipInfo ClipReader::info() const {
  std::lock_guard lock(d_->mutex);
  return d_->info;
}

QString ClipReader::path() const { return d_->path; }

bool ClipReader::readNextFrame(ClipFrame* out) {
  ClipFrame own;
  const bool read = readNextFrameInto(
      [&own](QSize size) {
        unsigned char* pixels = nullptr;
        own = ClipFrame::withOwnPixels(size.width(), size.height(), 0.0, &pixels);
        return pixels;
      },
      &own);
  if (read && out) *out = std::move(own);
  return read;
}

bool ClipReader::readNextFrameInto(const PicturePlace& place, ClipFrame* out) {
  std::lock_guard lock(d_->mutex);
  Impl& d = *d_;
  if (!d.decodeNext()) return false;
  int w = d.frame->width, h = d.frame->height;
  if (w <= 0 || h <= 0) {
    d.fail(QStringLiteral("The clip \"%1\" holds a picture of no size.").arg(d.path));
    return false;
  }
  const QSize fitted = fittedInside(QSize(w, h), d.pictureBound());
  w = fitted.width();
  h = fitted.height();
  unsigned char* pixels = place(fitted);
  if (!pixels || !d.convert(AV_PIX_FMT_ARGB, w, h, pixels, w * 4)) {
    d.fail(QStringLiteral("The pictures of the clip \"%1\" cannot be converted.").arg(d.path));
    return false;
  }
  out->width = w;
  out->height = h;
  out->seconds = d.lastSeconds;
  out->pixels = pixels;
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
  if (seconds > 0 && !d.firstSize.isValid()) {
    // Every picture must have the first one's size, as on a stream (a
    // clip whose pictures grow part-way is refused, not shown at its
    // larger size); a still found after a seek never meets the first
    // picture, so it is decoded first, and the clip wound back.
    if (!d.decodeNext() || !d.rewindLocked()) return {};
  }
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
    if (d.frame->width <= 0 || d.frame->height <= 0) break;
    const QSize fitted = fittedInside(QSize(d.frame->width, d.frame->height), d.pictureBound());
    const int w = fitted.width(), h = fitted.height();
    QImage image(w, h, QImage::Format_RGBA8888);
    if (image.isNull() || !d.convert(AV_PIX_FMT_RGBA, w, h, image.bits(), static_cast<int>(image.bytesPerLine())))
      break;
    picture = std::move(image);
    if (d.lastSeconds > seconds + 1e-6) break;
  }
  // A clip found damaged so before the time is refused whole, as its
  // stream stops there: no still of it stands in.
  if (picture.isNull() || d.grewPastDeclared) return {};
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

bool ClipReader::grewPastDeclared() const {
  std::lock_guard lock(d_->mutex);
  return d_->grewPastDeclared;
}

}  // namespace tessaly
