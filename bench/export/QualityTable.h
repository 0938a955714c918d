#pragma once
// The picture quality of the export benchmark's movie: luma SSIM and PSNR
// against the show's lossless frames, beside the same frames encoded by
// ffmpeg's x264 at other presets and the same bit rate, with the encoder's
// CPU time of each.

#include "platform/fifo/NamedPipe.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace tessaly::bench {

struct Quality {
  double ssim = 0;    // luma SSIM, 0..1
  double ssimDb = 0;  // the same as -10 log10(1 - SSIM)
  double psnr = 0;    // luma PSNR, dB
};

// Makes the reference: ffmpeg reads BGRA pipe frames of `size` from
// `produce` (which writes them, rows top first, into the pipe it is given,
// giving up when the stop condition answers true, and answers false on
// failure) and converts them to raw 4:2:0 in
// `referencePath` as the export converts its frames (bilinear, same
// matrix), so the luma compared is the lossless frames' own.
using FrameProducer = std::function<bool(const QString& pipePath, const PipeStopCondition& readerGone)>;
bool writeReference(const QString& workDir, QSize size, const FrameProducer& produce, const QString& referencePath,
                    QString* error);

// Encodes the raw 4:2:0 `referencePath` with x264 at `preset` (with
// `x264Params` added to the export's own, if any) and the export's other
// settings into `moviePath`; *cpuSeconds is ffmpeg's CPU time.
bool encodeReference(const QString& referencePath, QSize size, quint64 bitrate, const QString& preset,
                     const QString& x264Params, const QString& moviePath, double* cpuSeconds, QString* error);

// ffmpeg's luma SSIM and PSNR of `moviePath` against `referencePath`.
bool compareToReference(const QString& moviePath, const QString& referencePath, QSize size, Quality* quality,
                        QString* error);

// Parses ffmpeg's summary lines of its ssim and psnr filters.
bool parseQuality(const QString& ffmpegLog, Quality* quality);

}  // namespace tessaly::bench
