#include "model/MovieProbe.h"

#include "model/ShowDurations.h"
#include "platform/media/ClipReader.h"
#include "platform/media/MediaProbeRoute.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

namespace tessaly {

namespace {

struct FormatCloser {
  void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Opens a local file with stream information read. Only the "file" protocol
// is allowed, so a playlist-like file cannot make the demuxer fetch URLs.
FormatPtr openLocal(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return nullptr;
  const QByteArray url = "file:" + QFile::encodeName(path);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* raw = nullptr;
  const int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) return nullptr;
  FormatPtr ctx(raw);
  // The stream probe decodes a picture or two; a header claiming a huge
  // picture must not make it take more than a clip may.
  std::vector<AVDictionary*> streamOptions(ctx->nb_streams, nullptr);
  for (AVDictionary*& o : streamOptions) av_dict_set_int(&o, "max_pixels", kClipDecodeBudgetBytes / 4, 0);
  const int found = avformat_find_stream_info(ctx.get(), streamOptions.empty() ? nullptr : streamOptions.data());
  for (AVDictionary*& o : streamOptions) av_dict_free(&o);
  if (found < 0) return nullptr;
  return ctx;
}

}  // namespace

MovieInfo probeMovie(const QString& path) {
  MovieInfo info;
  FormatPtr ctx = openLocal(path);
  if (!ctx) return info;
  const int videoIndex = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) return info;
  const AVStream* video = ctx->streams[videoIndex];
  info.hasVideo = true;
  int w = video->codecpar->width;
  int h = video->codecpar->height;

  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix && size >= 9 * sizeof(int32_t)) {
    const int32_t* m = reinterpret_cast<const int32_t*>(matrix);
    info.transformA = m[0] / 65536.0;  // 16.16 fixed point
    info.transformB = m[1] / 65536.0;
    // The matrix turns counter-clockwise by this angle; a movie shot upright
    // on a phone reads -90 (shown turned a quarter turn clockwise).
    const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    const long angle = std::lround(ccw);
    if (angle == -90) {
      info.orientation = 1;
    } else if (angle == 90) {
      info.orientation = 2;
    } else if (angle == 180 || angle == -180) {
      info.orientation = 4;
    }
  }
  if (info.orientation == 1 || info.orientation == 2) std::swap(w, h);
  info.displayWidth = w;
  info.displayHeight = h;

  // Whole seconds, by integer division of the stream's own length, in a
  // width where any stored length and time base multiply without overflow.
  if (video->duration != AV_NOPTS_VALUE && video->duration > 0 && video->time_base.den > 0) {
    const __int128 whole = static_cast<__int128>(video->duration) * video->time_base.num / video->time_base.den;
    info.wholeSeconds = static_cast<qint64>(std::clamp<__int128>(whole, 0, static_cast<__int128>(model::kMaxDurationSeconds)));
    info.seconds = static_cast<double>(video->duration) * av_q2d(video->time_base);
  } else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
    info.wholeSeconds = std::min<qint64>(ctx->duration / AV_TIME_BASE, static_cast<qint64>(model::kMaxDurationSeconds));
    info.seconds = static_cast<double>(ctx->duration) / AV_TIME_BASE;
  }
  // The length as the packets bear it out, where they disagree with the
  // header (the clip reader's measure, so both tell one length).
  if (const ClipInfo measured = MediaProbeRoute::probeClip(path); measured.hasVideo && measured.seconds > 0.0 &&
                                                          std::fabs(measured.seconds - info.seconds) > 1e-6) {
    info.seconds = measured.seconds;
    info.wholeSeconds = static_cast<qint64>(std::min(measured.seconds, model::kMaxDurationSeconds));
  }
  // A header may claim any length: the show takes at most a day of a clip.
  if (!(info.seconds >= 0.0)) info.seconds = 0.0;
  info.seconds = std::min(info.seconds, model::kMaxDurationSeconds);
  return info;
}

}  // namespace tessaly
