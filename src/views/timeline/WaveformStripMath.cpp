/*
 * Pure functions with no shared state for the waveform strip: appendBins and normalized turn
 * decoded samples into clamped peaks, dataForResolution thins them for display, wavePoints closes
 * them into an outline, and the rest give the strip's rectangles and time texts.
 */
#include "views/timeline/WaveformStripMath.h"

#include <algorithm>
#include <cmath>

namespace tessaly::WaveformStripMath {

void appendBins(const float* interleaved, long long frames, int channels, int binSize, std::vector<float>& bins) {
  // Invalid arguments append nothing and leave `bins` as it was.
  if (!interleaved || frames <= 0 || channels <= 0 || binSize <= 0) return;
  for (long long start = 0; start < frames; start += binSize) {
    // 120 frames with binSize 50 give bins of 50, 50 and 20 frames.
    const long long end = std::min(frames, start + binSize);
    // Starting at 0 makes a bin of only negative samples yield 0.
    float peak = 0.0f;
    const float* p = interleaved + start * channels;
    const float* stop = interleaved + end * channels;
    for (; p < stop; ++p) peak = std::max(peak, *p);  // NaN never wins a comparison
    bins.push_back(peak);
  }
}

std::vector<float> normalized(const std::vector<float>& bins) {
  std::vector<float> values;
  values.reserve(bins.size());
  for (float value : bins) values.push_back(std::clamp(value, 0.0f, 1.0f));
  return values;
}

std::vector<float> dataForResolution(const std::vector<float>& bins, int resolution) {
  std::vector<float> values;
  if (bins.empty() || resolution <= 0) return values;
  // 20,000 bins at resolution 8000 give a window of 3 and 6,667 values; the +1 keeps the count at
  // or below the resolution.
  const std::size_t window = bins.size() / static_cast<std::size_t>(resolution) + 1;
  for (std::size_t start = 0; start < bins.size(); start += window) {
    const std::size_t end = std::min(bins.size(), start + window);
    values.push_back(*std::max_element(bins.begin() + static_cast<long>(start), bins.begin() + static_cast<long>(end)));
  }
  return values;
}

QList<QPointF> wavePoints(const std::vector<float>& values) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(values.size()) + 2);
  points.append(QPointF(0, 0));
  for (std::size_t k = 0; k < values.size(); ++k) points.append(QPointF(static_cast<double>(k + 1), values[k]));
  // The last point drops the outline back to zero after the final value.
  points.append(QPointF(static_cast<double>(values.size() + 1), 0));
  return points;
}

Layout layout(double w, double h) {
  Layout l;
  l.playRect = QRectF(6, 6, h - 12, h - 12);
  l.progressRect = QRectF(10, 10, h - 20, h - 20);
  l.statusRect = QRectF(h, 6, w - 9 - h, 16);
  l.waveRect = QRectF(h, 24, w - 9 - h, h - 30);
  return l;
}

QRectF activeWaveArea(const QRectF& waveRect) {
  // A wave rect at x 100, 500 wide, becomes x 106, 488 wide.
  return QRectF(waveRect.x() + 6, waveRect.y(), waveRect.width() - 12, waveRect.height());
}

QString lengthText(int minutes, int seconds) { return QString::asprintf("%02d:%02d/--:--", minutes, seconds); }

QString playTimeText(double durationSeconds, double positionSeconds) {
  const int d = static_cast<int>(durationSeconds);
  const int t = static_cast<int>(positionSeconds);
  // Seconds are truncated: 125.9 becomes 125, shown as "02:05".
  return QString::asprintf("%02d:%02d/%02d:%02d", d / 60, d % 60, t / 60, t % 60);
}

}  // namespace tessaly::WaveformStripMath
