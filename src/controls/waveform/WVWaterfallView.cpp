/*
 * Keeps a copy of interleaved frame data and a precomputed ARGB picture with one pixel column per
 * frame and one row per sample. The picture is rebuilt whenever the data, threshold or gradient
 * changes, so painting only scales it onto the widget. sampleTransform replaces the base mapping:
 * frames go to x and sample rows to y with no centring, so the inherited mouse selection counts
 * frames.
 */
#include "controls/waveform/WVWaterfallView.h"

#include <QPainter>

#include <algorithm>
#include <stdexcept>

namespace tessaly {

WVWaterfallView::WVWaterfallView(QWidget* parent) : WVSignalView(parent) {
  setBackgroundColor(Qt::black);
  // Four stops at equal thirds: black, blue, red, yellow.
  intensityGradient_ = {{0.0, QColor(Qt::black)}, {1.0 / 3, QColor(Qt::blue)}, {2.0 / 3, QColor(Qt::red)},
                        {1.0, QColor(Qt::yellow)}};
}

void WVWaterfallView::setData(const float* data, quint64 frames, quint32 samplesPerFrame) {
  const quint64 count = frames * samplesPerFrame;
  // The count is frames times samplesPerFrame, so a pointer with zero frames, or with zero samples
  // per frame, throws as well.
  if ((!data && count != 0) || (data && count == 0)) {
    throw std::invalid_argument(QString("invalid length (%1) for data argument (%2)")
                                    .arg(count)
                                    .arg(reinterpret_cast<quintptr>(data), 0, 16)
                                    .toStdString());
  }
  // A null pointer with count 0 assigns an empty range, clearing the data.
  waterfallData_.assign(data, data + count);
  frames_ = frames;
  samplesPerFrame_ = samplesPerFrame;
  // The selection and x mapping span frames, not individual values.
  setOriginalSampleDataLength(frames);
  rebuildImage();
  update();
}

void WVWaterfallView::setBackgroundThreshold(float threshold) {
  backgroundThreshold_ = threshold;
  // The picture holds the threshold, so it is made again.
  rebuildImage();
  update();
}

void WVWaterfallView::setIntensityGradient(const QGradientStops& gradient) {
  intensityGradient_ = gradient;
  rebuildImage();
  update();
}

QColor WVWaterfallView::colorAt(const QGradientStops& gradient, double value) {
  if (gradient.isEmpty()) return {};
  const double v = std::clamp(value, 0.0, 1.0);
  // Values at or below the first stop's position take its colour unchanged.
  if (v <= gradient.front().first) return gradient.front().second;
  for (qsizetype i = 1; i < gradient.size(); ++i) {
    // Stops the loop at the first stop at or above v, then interpolates linearly from the previous
    // stop; with the default stops, 0.5 lies halfway from blue to red and gives (0.5, 0, 0.5).
    if (v > gradient[i].first) continue;
    const auto& [p0, c0] = gradient[i - 1];
    const auto& [p1, c1] = gradient[i];
    // Two stops at the same position make t 1, giving the upper stop's colour.
    const double t = p1 > p0 ? (v - p0) / (p1 - p0) : 1.0;
    return QColor::fromRgbF(static_cast<float>(c0.redF() + (c1.redF() - c0.redF()) * t),
                            static_cast<float>(c0.greenF() + (c1.greenF() - c0.greenF()) * t),
                            static_cast<float>(c0.blueF() + (c1.blueF() - c0.blueF()) * t),
                            static_cast<float>(c0.alphaF() + (c1.alphaF() - c0.alphaF()) * t));
  }
  // Reached only when v lies beyond the last stop's position.
  return gradient.back().second;
}

void WVWaterfallView::rebuildImage() {
  if (frames_ == 0 || samplesPerFrame_ == 0) {
    image_ = QImage();
    return;
  }
  image_ = QImage(static_cast<int>(frames_), static_cast<int>(samplesPerFrame_), QImage::Format_ARGB32);
  for (quint32 y = 0; y < samplesPerFrame_; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(y)));
    for (quint64 x = 0; x < frames_; ++x) {
      // Frame x's sample y sits at x * samplesPerFrame + y, so row y collects sample y of every
      // frame.
      const float v = waterfallData_[x * samplesPerFrame_ + y];
      // Values at or below the threshold are fully transparent, letting the background show.
      line[x] = v > backgroundThreshold_ ? colorAt(intensityGradient_, v).rgba() : qRgba(0, 0, 0, 0);
    }
  }
}

QTransform WVWaterfallView::sampleTransform() const {
  QTransform transform;
  // Dividing by frames - 1 puts column 0 at the left edge and the last column's left side at the
  // right edge; 101 frames across 200 pixels gives 2 pixels per column, and the overhang is
  // clipped.
  const double columns = frames_ >= 2 ? static_cast<double>(frames_ - 1) : 1.0;
  // No translation: row 0 sits at y 0, and zero sample rows collapse the height to 0.
  transform.scale(width() / columns, samplesPerFrame_ ? height() / static_cast<double>(samplesPerFrame_) : 0.0);
  return transform;
}

void WVWaterfallView::drawSignalInRect(QPainter& painter, const QRectF&) {
  if (image_.isNull()) return;
  painter.save();
  // The picture stands upright: its first row (each frame's first sample)
  // at the top of the view.
  painter.resetTransform();
  painter.setClipRect(rect());
  const QTransform scale = sampleTransform();
  painter.scale(scale.m11(), scale.m22());
  painter.drawImage(QPointF(0, 0), image_);
  painter.restore();
}

}  // namespace tessaly
