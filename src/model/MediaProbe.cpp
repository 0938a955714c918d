/*
 * Reads song tags, lengths and movie picture facts from local media files through libavformat.
 * Each public call opens its file with openLocal, whose FormatPtr closes the context on every
 * return path. It then picks the best audio or video stream and reads tags, duration and display
 * side data from it. Tags come from the container first and from the chosen stream second. A file
 * that cannot be opened answers the default-constructed result.
 */
#include "model/MediaProbe.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

namespace tessaly {

namespace {

// Deleter for FormatPtr: avformat_close_input takes the pointer's address and frees the context,
// so it is handed a local copy.
struct FormatCloser {
  void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Opens a local file with stream information read. Only the "file" protocol
// is allowed, so a playlist-like file cannot make the demuxer fetch URLs.
FormatPtr openLocal(const QString& path) {
  // A missing path or a folder answers nullptr before libavformat is asked to open anything.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return nullptr;
  // The "file:" prefix makes libavformat read the whole path as a local file, even when the path
  // holds a colon.
  const QByteArray url = "file:" + QFile::encodeName(path);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  const int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
  // The dictionary is freed whether or not the open worked; on failure libavformat frees the
  // context itself, so nothing is wrapped until rc is checked.
  av_dict_free(&options);
  if (rc < 0) return nullptr;
  FormatPtr ctx(raw);
  // Without stream information, codec parameters such as the sample rate and picture size can be
  // unset; returning nullptr here closes the context through FormatPtr.
  if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return nullptr;
  return ctx;
}

QString tag(const AVDictionary* dict, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
  // A missing key or null value gives ""; trimming makes a tag of blanks count as empty, so the
  // two-level lookup falls through to the stream.
  return e && e->value ? QString::fromUtf8(e->value).trimmed() : QString();
}

// A tag from the container, else from the stream (Ogg keeps tags there).
QString tag(const AVFormatContext* ctx, const AVStream* stream, const char* key) {
  QString value = tag(ctx->metadata, key);
  if (value.isEmpty() && stream) value = tag(stream->metadata, key);
  return value;
}

std::optional<double> durationOf(const AVFormatContext* ctx, const AVStream* stream) {
  // The container's duration is in AV_TIME_BASE units (microseconds): 183500000 gives 183.5
  // seconds. An unset or zero value falls back to the stream.
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
    return static_cast<double>(ctx->duration) / AV_TIME_BASE;
  // The stream counts in its own time base: 8092800 ticks at 1/44100 give 183.5 seconds.
  if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  return std::nullopt;
}

}  // namespace

SongMetadata readSongMetadata(const QString& path) {
  SongMetadata meta;
  FormatPtr ctx = openLocal(path);
  if (!ctx) return meta;
  meta.opened = true;
  // A negative index means there is no audio stream; tags and duration then come from the
  // container alone.
  const int audioIndex = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVStream* audio = audioIndex >= 0 ? ctx->streams[audioIndex] : nullptr;
  meta.title = tag(ctx.get(), audio, "title");
  meta.album = tag(ctx.get(), audio, "album");
  meta.genre = tag(ctx.get(), audio, "genre");
  meta.composer = tag(ctx.get(), audio, "composer");
  const QString artist = tag(ctx.get(), audio, "artist");
  if (!artist.isEmpty()) meta.authors.append(artist);
  meta.duration = durationOf(ctx.get(), audio);
  // sampleRate stays empty when there is no audio stream or its rate is 0.
  if (audio && audio->codecpar->sample_rate > 0) meta.sampleRate = audio->codecpar->sample_rate;
  return meta;
}

double mediaDurationSeconds(const QString& path) {
  FormatPtr ctx = openLocal(path);
  if (!ctx) return 0.0;
  const int audioIndex = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  return durationOf(ctx.get(), audioIndex >= 0 ? ctx->streams[audioIndex] : nullptr).value_or(0.0);
}

MovieInfo probeMovie(const QString& path) {
  MovieInfo info;
  FormatPtr ctx = openLocal(path);
  if (!ctx) return info;
  const int videoIndex = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // With no video stream, hasVideo stays false and both sizes stay 0.
  if (videoIndex < 0) return info;
  const AVStream* video = ctx->streams[videoIndex];
  info.hasVideo = true;
  int w = video->codecpar->width;
  int h = video->codecpar->height;

  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // The side data is read only when it holds the full 3x3 matrix of 32-bit values.
  if (matrix && size >= 9 * sizeof(int32_t)) {
    // The matrix turns counter-clockwise by this angle; a movie shot upright
    // on a phone reads -90 (shown turned a quarter turn clockwise).
    const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // Rounding to whole degrees lets -89.99 match -90. Any other angle leaves the orientation at
    // 3.
    const long angle = std::lround(ccw);
    if (angle == -90) {
      info.orientation = 1;
    } else if (angle == 90) {
      info.orientation = 2;
    } else if (angle == 180 || angle == -180) {
      info.orientation = 4;
    }
  }
  // A quarter turn shows the frame sideways: a stored 1920x1080 frame with orientation 1 is
  // reported as 1080x1920.
  if (info.orientation == 1 || info.orientation == 2) std::swap(w, h);
  info.displayWidth = w;
  info.displayHeight = h;

  // Whole seconds, by integer division of the stream's own length.
  if (video->duration != AV_NOPTS_VALUE && video->duration > 0 && video->time_base.den > 0) {
    // With 905 ticks at time base 1/30, this gives 905*1/30 = 30; integer division drops the
    // fraction.
    info.wholeSeconds = video->duration * video->time_base.num / video->time_base.den;
  } else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
    info.wholeSeconds = ctx->duration / AV_TIME_BASE;
  }
  return info;
}

}  // namespace tessaly
