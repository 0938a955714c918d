#pragma once
// The waveform strip's arithmetic as plain functions: peaks per bin, the
// display values for a resolution, the point list, the layout of the strip
// and its time texts.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

namespace tessaly::WaveformStripMath {

// Sample frames per bin and frames per read of the decoder.
inline constexpr int kBinSize = 50;
inline constexpr int kFramesPerRead = kBinSize * 500;
// Display values the strip asks for.
inline constexpr int kResolution = 8000;

// Cuts `frames` interleaved frames of `channels` channels into bins of
// `binSize` frames from the first frame (the last bin may be shorter) and
// appends each bin's peak: its largest sample over every channel, and at
// least 0.
void appendBins(const float* interleaved, long long frames, int channels, int binSize, std::vector<float>& bins);

// Every value clamped to 0..1.
std::vector<float> normalized(const std::vector<float>& bins);

// The display values at a resolution: windows of (bins / resolution) + 1
// consecutive bins from the first, each giving its largest value. As many
// values as windows (never more than the resolution); none without bins.
std::vector<float> dataForResolution(const std::vector<float>& bins, int resolution);

// The outline of n values: (0, 0), (k, value) for k = 1..n, (n + 1, 0).
QList<QPointF> wavePoints(const std::vector<float>& values);

// The parts of a strip of width w and height h, with the origin at the
// bottom left and y growing upwards.
struct Layout {
  QRectF playRect;      // (6, 6, h - 12, h - 12)
  QRectF progressRect;  // (10, 10, h - 20, h - 20)
  QRectF statusRect;    // (h, 6, w - 9 - h, 16)
  QRectF waveRect;      // (h, 24, w - 9 - h, h - 30)
};
Layout layout(double w, double h);

// Where clicks seek: the waveform narrowed by 6 on each side.
QRectF activeWaveArea(const QRectF& waveRect);

// "mm:ss/--:--" before playback; "mm:ss/mm:ss" (length, then position) while
// it plays. Whole minutes and remaining whole seconds.
QString lengthText(int minutes, int seconds);
QString playTimeText(double durationSeconds, double positionSeconds);

}  // namespace tessaly::WaveformStripMath
