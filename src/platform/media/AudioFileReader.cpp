#include "platform/media/AudioFileReader.h"

#include "platform/media/LibavReading.h"
#include "platform/media/LibavSupport.h"
#include "platform/media/SoundFileHeader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tessaly {

namespace {

// After a seek, a decoder that starts later than the target is led in with
// silence up to the first frame's time stamp. A time stamp is believed only
// within the stream's probed length and this much past it; without a probed
// length, only kMaxLeadInWithoutLengthSeconds past the target. A frame
// beyond is damaged (its time stamp jumps) and is dropped like a damaged
// packet.
// The silence owed is handed out as reads ask for it, never made in one piece.
constexpr double kTimeStampSlackSeconds = 1.0;
constexpr double kMaxLeadInWithoutLengthSeconds = 10.0;

// The first audio stream, or -1. Cover pictures and other streams are not
// sound even when they come first.
int firstAudioStream(const AVFormatContext* fmt) {
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
  return -1;
}

double streamDuration(const AVFormatContext* fmt, const AVStream* st) {
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return st->duration * av_q2d(st->time_base);
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) return fmt->duration / double(AV_TIME_BASE);
  return 0.0;
}

bool needsStreamInfo(const AVFormatContext* fmt, int index) {
  if (index < 0) return true;  // headerless formats announce their streams while reading
  const AVStream* st = fmt->streams[index];
  return st->codecpar->sample_rate <= 0 || st->codecpar->ch_layout.nb_channels <= 0 ||
         streamDuration(fmt, st) <= 0.0;
}

// Below this many bits a second of data, a claimed length is not taken on the
// header's word: the packets present are read to measure it. Real sound,
// even speech or silence coded compactly, comes near it only in files small
// enough to read through at once.
constexpr double kMinBelievedBitsPerSecond = 8000.0;

// How long the packets of the file's first audio stream last, read through a
// demuxer of its own; 0 when none carries a time. The span of their time
// stamps, or, where every packet says how long it lasts, the sum of those
// lengths when shorter: time stamps that jump are not sound. The last
// packet's length is believed only up to the longest of the others, since
// Ogg derives it from the last page's sample count, which a file may set to
// anything (2^40 samples made one packet of a 2-second Vorbis file last 27
// hours).
double measuredSeconds(const QString& path) {
  AVFormatContext* fmt = nullptr;
  if (media::openLocalFile(&fmt, path) < 0) return 0.0;
  double seconds = 0.0;
  const int index = firstAudioStream(fmt);
  if (index >= 0) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (int(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
    const double tick = av_q2d(fmt->streams[index]->time_base);
    AVPacket* pkt = av_packet_alloc();
    double first = std::numeric_limits<double>::infinity(), end = 0.0;
    // Packet lengths in ticks: the sum before the last, the longest before
    // the last, and the last; whether every packet had one.
    double sumBeforeLast = 0.0;
    std::int64_t longestBeforeLast = 0, last = -1;
    bool everyPacketTimed = true;
    while (pkt && av_read_frame(fmt, pkt) >= 0) {
      const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      if (pkt->stream_index == index && ts != AV_NOPTS_VALUE) {
        const double at = double(ts) * tick;
        first = std::min(first, at);
        end = std::max(end, at + std::max<std::int64_t>(pkt->duration, 0) * tick);
      }
      if (pkt->stream_index == index) {
        if (last >= 0) {
          sumBeforeLast += double(last);
          longestBeforeLast = std::max(longestBeforeLast, last);
        }
        last = std::max<std::int64_t>(pkt->duration, 0);
        everyPacketTimed = everyPacketTimed && last > 0;
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (std::isfinite(first) && end > first) seconds = end - first;
    if (everyPacketTimed && last > 0 && longestBeforeLast > 0) {
      const double lasting = (sumBeforeLast + double(std::min(last, longestBeforeLast))) * tick;
      seconds = seconds > 0.0 ? std::min(seconds, lasting) : lasting;
    }
  }
  media::closeLocalFile(&fmt);
  return seconds;
}

// The stream's length as the data present bears it out. Uncompressed sound
// holds no more than its bytes after the header; any other whose claim
// leaves too few bits a second is measured by its packets. 0 with *why set
// when nothing present bears out any length.
double lengthBorneOut(const QString& path, const AVFormatContext* fmt, const AVStream* st, std::int64_t dataStart,
                      double claimed, QString* why) {
  if (claimed <= 0.0) return claimed;
  const std::int64_t fileBytes = avio_size(fmt->pb);
  if (fileBytes <= 0) return claimed;
  const AVCodecParameters* par = st->codecpar;
  const int bits = av_get_bits_per_sample(par->codec_id);
  if (bits > 0 && par->sample_rate > 0 && par->ch_layout.nb_channels > 0) {
    const double bytesPerSecond = double(bits) / 8.0 * par->sample_rate * par->ch_layout.nb_channels;
    const double present = double(std::max<std::int64_t>(0, fileBytes - std::max<std::int64_t>(0, dataStart))) /
                           bytesPerSecond;
    return std::min(claimed, present);
  }
  if (double(fileBytes) * 8.0 / claimed >= kMinBelievedBitsPerSecond) return claimed;
  const double measured = measuredSeconds(path);
  if (measured > 0.0) return std::min(claimed, measured);
  *why = QStringLiteral("The sound claims to last %1 seconds, which the %2 bytes of the file do not bear out: the "
                        "file is damaged.")
             .arg(claimed, 0, 'f', 0)
             .arg(fileBytes);
  return 0.0;
}

// Whether the mixer can take the stream's channels; empty when it can, else
// why not. The resampler is set up once to find out, as reading would.
QString channelRefusal(const AVCodecParameters* par) {
  const int channels = par->ch_layout.nb_channels;
  if (channels <= 0) return QStringLiteral("The sound has no channels: the file is damaged.");
  if (channels > kMaxSourceChannels)
    return QStringLiteral("The sound has %1 channels; at most %2 can be mixed.").arg(channels).arg(kMaxSourceChannels);
  AVChannelLayout in{};
  if (par->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&in, channels);
  else
    av_channel_layout_copy(&in, &par->ch_layout);
  const QString cannot =
      QStringLiteral("The sound's %1 channels are in no arrangement that can be mixed down to stereo.").arg(channels);
  if (channels > 2 && in.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_uninit(&in);
    return cannot;
  }
  AVChannelLayout stereo{};
  av_channel_layout_default(&stereo, 2);
  const auto format = par->format >= 0 ? static_cast<AVSampleFormat>(par->format) : AV_SAMPLE_FMT_FLTP;
  SwrContext* swr = nullptr;
  const bool ok = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 44100, &in, format, par->sample_rate, 0,
                                      nullptr) >= 0 &&
                  swr_init(swr) >= 0;
  swr_free(&swr);
  av_channel_layout_uninit(&stereo);
  av_channel_layout_uninit(&in);
  return ok ? QString() : cannot;
}

// Opens the file and finds its first audio stream; fills `info` from the
// header. Returns the stream index, or -1 with `error` set.
int openAndDescribe(AVFormatContext** fmt, const QString& path, AudioFileInfo& info, QString& error) {
  if (const QString fault = media::soundHeaderFault(path); !fault.isEmpty()) {
    error = fault;
    return -1;
  }
  const int r = media::openLocalFile(fmt, path);
  if (r < 0) {
    error = QStringLiteral("The file cannot be read as sound: %1.").arg(media::fileFaultText(r));
    return -1;
  }
  // WAV and AIFF demuxers stop at the start of the sound data; other
  // containers may have read their index at the end, so only the whole
  // file bounds their sound.
  const QByteArray formatName = (*fmt)->iformat ? QByteArray((*fmt)->iformat->name) : QByteArray();
  const std::int64_t dataStart = formatName == "wav" || formatName == "aiff" ? avio_tell((*fmt)->pb) : 0;
  int index = firstAudioStream(*fmt);
  if (needsStreamInfo(*fmt, index)) {
    // Best effort: the header may still do. Only sound is looked for, so a
    // picture stream gets one thread and no picture of any size to decode.
    const unsigned streams = (*fmt)->nb_streams;
    std::vector<AVDictionary*> options(streams, nullptr);
    for (AVDictionary*& o : options) {
      av_dict_set(&o, "threads", "1", 0);
      av_dict_set_int(&o, "max_pixels", 1, 0);
    }
    avformat_find_stream_info(*fmt, options.empty() ? nullptr : options.data());
    for (AVDictionary*& o : options) av_dict_free(&o);
    index = firstAudioStream(*fmt);
  }
  if (index < 0) {
    error = QStringLiteral("The file has no sound.");
    return -1;
  }
  const AVStream* st = (*fmt)->streams[index];
  if (const int rate = st->codecpar->sample_rate; rate < kMinSourceSampleRate || rate > kMaxSourceSampleRate) {
    error = QStringLiteral("The sound's sample rate of %1 Hz is outside %2 to %3 Hz: the file is damaged.")
                .arg(rate)
                .arg(kMinSourceSampleRate)
                .arg(kMaxSourceSampleRate);
    return -1;
  }
  if (const QString why = channelRefusal(st->codecpar); !why.isEmpty()) {
    error = why;
    return -1;
  }
  const double duration = lengthBorneOut(path, *fmt, st, dataStart, streamDuration(*fmt, st), &error);
  if (!error.isEmpty()) return -1;
  info.hasAudio = true;
  info.duration = duration;
  info.sampleRate = st->codecpar->sample_rate;
  info.channels = st->codecpar->ch_layout.nb_channels;
  info.codecName = QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id));
  for (const AVDictionary* dict : {static_cast<const AVDictionary*>((*fmt)->metadata),
                                   static_cast<const AVDictionary*>(st->metadata)}) {
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
      const QString key = QString::fromUtf8(e->key).toLower();
      if (!info.tags.contains(key)) info.tags.insert(key, QString::fromUtf8(e->value));
    }
  }
  return index;
}

}  // namespace

struct AudioFileReader::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  double timeBase = 0.0;        // seconds per tick of the stream
  std::int64_t startTs = 0;     // the stream's first timestamp
  AudioFileInfo info;
  Format out;
  QString error;

  // Converted frames not yet handed out.
  std::vector<float> pending;
  std::size_t pendingPos = 0;  // in floats

  bool demuxEnded = false;     // no more packets
  bool decoderDrained = false; // decoder flushed and empty
  bool finished = false;       // resampler flushed too: nothing more to read
  bool anythingRead = false;

  // After a seek: drop what lies before this source time (seconds), or pad
  // with silence when the decoder starts after it. Negative when not seeking.
  double skipUntil = -1.0;
  double nextPts = 0.0;  // where the next frame starts when it carries no time
  // Silence still to lead in with after a seek (frames at the output rate),
  // then the frame that comes after it and where in it to start.
  std::int64_t silenceOwed = 0;
  AVFrame* held = nullptr;

  // Resampler set-up, to notice a stream that changes format midway.
  int swrInRate = 0;
  int swrInFormat = -1;
  AVChannelLayout swrInLayout{};
  bool monoToAll = false;  // the source is mono: resample one channel, copy it everywhere
  std::vector<float> scratch;

  ~Impl() { reset(); }

  void reset() {
    swr_free(&swr);
    av_channel_layout_uninit(&swrInLayout);
    avcodec_free_context(&dec);
    media::closeLocalFile(&fmt);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    stream = -1;
    pending.clear();
    pendingPos = 0;
    demuxEnded = decoderDrained = finished = anythingRead = false;
    skipUntil = -1.0;
    nextPts = 0.0;
    dropLeadIn();
  }

  void dropLeadIn() {
    silenceOwed = 0;
    av_frame_free(&held);
  }

  // The latest source time (seconds) a frame may start at and be believed.
  double latestBelievableTime() const {
    if (info.duration > 0.0) return info.duration + kTimeStampSlackSeconds;
    return std::max(skipUntil, 0.0) + kMaxLeadInWithoutLengthSeconds;
  }

  bool ensureResampler(const AVFrame* f) {
    if (swr && swrInRate == f->sample_rate && swrInFormat == f->format &&
        av_channel_layout_compare(&swrInLayout, &f->ch_layout) == 0)
      return true;
    swr_free(&swr);
    av_channel_layout_uninit(&swrInLayout);
    AVChannelLayout in{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
      av_channel_layout_default(&in, std::max(1, f->ch_layout.nb_channels));
    else
      av_channel_layout_copy(&in, &f->ch_layout);
    monoToAll = in.nb_channels == 1;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, monoToAll ? 1 : out.channels);
    const int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, out.sampleRate, &in,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&in);
    if (r < 0 || swr_init(swr) < 0) {
      swr_free(&swr);
      error = QStringLiteral("Cannot convert the sound of this file.");
      return false;
    }
    swrInRate = f->sample_rate;
    swrInFormat = f->format;
    av_channel_layout_copy(&swrInLayout, &f->ch_layout);
    return true;
  }

  void appendSilence(std::int64_t frames) {
    if (frames <= 0) return;
    pending.insert(pending.end(), static_cast<std::size_t>(frames) * out.channels, 0.0f);
  }

  // Runs the resampler over `count` input samples starting at `offset`
  // (nullptr input flushes it) and appends the result to `pending`.
  void convert(const AVFrame* f, int offset, int count) {
    const int srcChannels = monoToAll ? 1 : out.channels;
    const int room = swr_get_out_samples(swr, count) + 16;
    if (room <= 0) return;
    scratch.resize(static_cast<std::size_t>(room) * srcChannels);
    auto* dst = reinterpret_cast<uint8_t*>(scratch.data());
    int got;
    if (f) {
      const auto fmt = static_cast<AVSampleFormat>(f->format);
      const int bps = av_get_bytes_per_sample(fmt);
      const uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
      if (av_sample_fmt_is_planar(fmt)) {
        const int n = std::min(f->ch_layout.nb_channels, static_cast<int>(AV_NUM_DATA_POINTERS));
        for (int c = 0; c < n; ++c) planes[c] = f->extended_data[c] + std::size_t(offset) * bps;
      } else {
        planes[0] = f->extended_data[0] + std::size_t(offset) * bps * f->ch_layout.nb_channels;
      }
      got = swr_convert(swr, &dst, room, planes, count);
    } else {
      got = swr_convert(swr, &dst, room, nullptr, 0);
    }
    if (got <= 0) return;
    if (!monoToAll) {
      pending.insert(pending.end(), scratch.begin(), scratch.begin() + std::size_t(got) * out.channels);
      return;
    }
    const std::size_t base = pending.size();
    pending.resize(base + std::size_t(got) * out.channels);
    float* o = pending.data() + base;
    for (int i = 0; i < got; ++i)
      for (int c = 0; c < out.channels; ++c) *o++ = scratch[std::size_t(i)];
  }

  // Hands one decoded frame to the resampler, honouring a pending seek.
  void takeFrame(const AVFrame* f) {
    if (f->nb_samples <= 0) return;
    if (f->sample_rate < kMinSourceSampleRate || f->sample_rate > kMaxSourceSampleRate) {
      error = QStringLiteral("The sound changes to a sample rate of %1 Hz: the file is damaged.").arg(f->sample_rate);
      return;
    }
    const double duration = double(f->nb_samples) / f->sample_rate;
    double t = nextPts;
    const std::int64_t ts = f->best_effort_timestamp;
    // In double precision: a damaged packet may carry any 64-bit time.
    if (ts != AV_NOPTS_VALUE) t = (double(ts) - double(startTs)) * timeBase;
    int offset = 0;
    if (skipUntil >= 0.0) {
      if (t + duration <= skipUntil) {  // wholly before the seek target
        nextPts = t + duration;
        return;
      }
      if (t > latestBelievableTime()) {
        // The time stamp jumps past where the stream can be: the frame is
        // dropped as damaged, never taken as a gap to fill with silence.
        error = QStringLiteral("The sound's time stamps jump: the file is damaged.");
        return;
      }
      if (t < skipUntil) {
        offset = std::clamp(int(std::llround((skipUntil - t) * f->sample_rate)), 0, f->nb_samples);
      } else if (t > skipUntil) {
        // The demuxer landed late: keep the timing by leading with silence,
        // handed out as reads ask for it; the frame waits behind it.
        silenceOwed = std::llround((t - skipUntil) * out.sampleRate);
        skipUntil = -1.0;
        if (silenceOwed > 0) {
          held = av_frame_clone(f);
          return;
        }
      }
      skipUntil = -1.0;
    }
    nextPts = t + duration;
    if (offset >= f->nb_samples || !ensureResampler(f)) return;
    convert(f, offset, f->nb_samples - offset);
  }

  // Hands out owed lead-in silence, at most what the current read still
  // needs, then the frame that waited behind it. False when nothing was owed.
  bool takeLeadIn(std::size_t wanted) {
    if (silenceOwed > 0) {
      const std::size_t have = pending.size() - pendingPos;
      const std::int64_t room = std::int64_t((wanted - std::min(wanted, have) + out.channels - 1) / out.channels);
      const std::int64_t n = std::min(silenceOwed, std::max<std::int64_t>(room, 1));
      appendSilence(n);
      silenceOwed -= n;
      return true;
    }
    if (held) {
      if (ensureResampler(held)) convert(held, 0, held->nb_samples);
      av_frame_free(&held);
      return true;
    }
    return false;
  }

  // Decodes until `pending` holds at least `wanted` floats or the stream ends.
  void fill(std::size_t wanted) {
    while (pending.size() - pendingPos < wanted && !finished) {
      if (takeLeadIn(wanted)) continue;
      int r = avcodec_receive_frame(dec, frame);
      if (r == 0) {
        takeFrame(frame);
        av_frame_unref(frame);
        continue;
      }
      if (r == AVERROR_EOF) {
        decoderDrained = true;
        if (swr) convert(nullptr, 0, 0);
        finished = true;
        continue;
      }
      if (r != AVERROR(EAGAIN)) {
        // A decoder that fails outright: end here, keep what came.
        error = QStringLiteral("The sound cannot be decoded further: %1.").arg(media::fileFaultText(r));
        finished = true;
        continue;
      }
      if (demuxEnded) {
        avcodec_send_packet(dec, nullptr);
        continue;
      }
      r = av_read_frame(fmt, pkt);
      if (r == AVERROR(EAGAIN)) continue;
      if (r < 0) {
        if (r != AVERROR_EOF)
          error = QStringLiteral("The sound cannot be read further: %1.").arg(media::fileFaultText(r));
        demuxEnded = true;
        avcodec_send_packet(dec, nullptr);
        continue;
      }
      if (pkt->stream_index == stream) {
        // A damaged packet is dropped; the decoder carries on with the next.
        avcodec_send_packet(dec, pkt);
      }
      av_packet_unref(pkt);
    }
  }
};

AudioFileReader::AudioFileReader() : d(std::make_unique<Impl>()) {}
AudioFileReader::~AudioFileReader() = default;

AudioFileInfo AudioFileReader::probe(const QString& path, QString* error) {
  AudioFileInfo info;
  AVFormatContext* fmt = nullptr;
  QString why;
  if (openAndDescribe(&fmt, path, info, why) < 0) {
    info = AudioFileInfo{};
    if (error) *error = why;
  }
  media::closeLocalFile(&fmt);
  return info;
}

bool AudioFileReader::open(const QString& path, Format format) {
  close();
  d->error.clear();
  d->out.sampleRate = std::clamp(format.sampleRate, 1000, 384000);
  d->out.channels = std::clamp(format.channels, 1, 8);
  d->stream = openAndDescribe(&d->fmt, path, d->info, d->error);
  if (d->stream < 0) {
    d->reset();
    return false;
  }
  AVStream* st = d->fmt->streams[d->stream];
  for (unsigned i = 0; i < d->fmt->nb_streams; ++i)
    if (int(i) != d->stream) d->fmt->streams[i]->discard = AVDISCARD_ALL;
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    d->error = QStringLiteral("No decoder for the sound of this file (%1).").arg(d->info.codecName);
    d->reset();
    return false;
  }
  d->dec = avcodec_alloc_context3(codec);
  d->pkt = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->dec || !d->pkt || !d->frame || avcodec_parameters_to_context(d->dec, st->codecpar) < 0) {
    d->error = QStringLiteral("Out of memory.");
    d->reset();
    return false;
  }
  // The stream's time base lets the decoder cut encoder priming and padding
  // with correct timestamps.
  d->dec->pkt_timebase = st->time_base;
  if (const int r = avcodec_open2(d->dec, codec, nullptr); r < 0) {
    d->error = QStringLiteral("The sound's decoder cannot be started: %1.").arg(media::fileFaultText(r));
    d->reset();
    return false;
  }
  d->timeBase = av_q2d(st->time_base);
  d->startTs = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  return true;
}

void AudioFileReader::close() {
  d->reset();
  d->info = AudioFileInfo{};
}

bool AudioFileReader::isOpen() const { return d->dec != nullptr; }
const AudioFileInfo& AudioFileReader::info() const { return d->info; }
AudioFileReader::Format AudioFileReader::format() const { return d->out; }
QString AudioFileReader::errorString() const { return d->error; }

bool AudioFileReader::seek(double seconds) {
  if (!isOpen()) return false;
  if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
  d->pending.clear();
  d->pendingPos = 0;
  if (seconds == 0.0 && !d->anythingRead) return true;  // already there

  // Land a little early: MP3 and AAC frames depend on the ones before them,
  // so the decoder warms up on the lead-in, which is then dropped.
  constexpr double kPreroll = 0.2;
  const double target = std::max(0.0, seconds - kPreroll);
  // A time base of nothing, or a target past what 64-bit ticks hold, is
  // where no stream can be: the seek goes to the end of whatever there is.
  const double ticks = d->timeBase > 0.0 ? std::floor(target / d->timeBase) : 0.0;
  const double room = double(INT64_MAX / 2) - std::max(0.0, double(d->startTs));
  const std::int64_t ts = d->startTs + static_cast<std::int64_t>(std::min(ticks, room));
  int r = avformat_seek_file(d->fmt, d->stream, INT64_MIN, ts, ts, 0);
  if (r < 0) r = av_seek_frame(d->fmt, d->stream, ts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) r = av_seek_frame(d->fmt, d->stream, d->startTs, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  if (r < 0) {
    d->error = QStringLiteral("The sound cannot be wound to %1 seconds: %2.")
                   .arg(seconds, 0, 'f', 1)
                   .arg(media::fileFaultText(r));
    return false;
  }
  avcodec_flush_buffers(d->dec);
  d->dropLeadIn();
  // A fresh resampler: nothing of the old position may leak into the new one.
  swr_free(&d->swr);
  av_channel_layout_uninit(&d->swrInLayout);
  d->demuxEnded = d->decoderDrained = d->finished = false;
  d->anythingRead = true;
  d->skipUntil = seconds;
  d->nextPts = seconds;
  return true;
}

std::int64_t AudioFileReader::read(float* out, std::int64_t frames) {
  if (!isOpen() || frames <= 0) return 0;
  d->anythingRead = true;
  const std::size_t wanted = std::size_t(frames) * d->out.channels;
  d->fill(wanted);
  const std::size_t have = std::min(wanted, d->pending.size() - d->pendingPos);
  // A stream without frames has no buffer at all; copy nothing then.
  if (have > 0) std::memcpy(out, d->pending.data() + d->pendingPos, have * sizeof(float));
  d->pendingPos += have;
  if (d->pendingPos == d->pending.size()) {
    d->pending.clear();
    d->pendingPos = 0;
  } else if (d->pendingPos > (1u << 16)) {
    d->pending.erase(d->pending.begin(), d->pending.begin() + std::ptrdiff_t(d->pendingPos));
    d->pendingPos = 0;
  }
  return static_cast<std::int64_t>(have / d->out.channels);
}

}  // namespace tessaly
