/*
 * Turns raw samples, or channel 0 of a provider, into at most kWVMaxDrawnPoints values and paints
 * them as a filled path scaled to the view. waveformForSamples and waveformFromProvider do the
 * reduction without touching the widget. setWaveformData then installs the result, records the
 * full sample length in the base view and clears the selection. Grid lines and the waveform share
 * the transform over drawn points, and the wheel changes the vertical scale.
 */
#include "controls/waveform/WVMonoWaveformView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace tessaly {

WVMonoWaveformView::WVMonoWaveformView(QWidget* parent) : WVSignalView(parent) {
  lineColor_ = palette().color(QPalette::Text);
  gridColor_ = QColor(128, 128, 128);
}

WVWaveformData WVMonoWaveformView::waveformForSamples(const float* samples, quint64 length) {
  WVWaveformData data;
  data.sampleLength = length;
  if (!samples || length == 0) {
    // Either way the length ends up 0 here: null samples force it, and otherwise length is already
    // 0.
    data.sampleLength = samples ? length : 0;
    return data;
  }
  // Longer signals are coalesced into exactly kWVMaxDrawnPoints values, while shorter ones are
  // copied one point per sample.
  if (length > kWVMaxDrawnPoints) {
    data.points.resize(kWVMaxDrawnPoints);
    wvCoalesceSamples(samples, static_cast<std::size_t>(length), data.points.data(), kWVMaxDrawnPoints);
  } else {
    data.points.assign(samples, samples + length);
  }
  return data;
}

WVWaveformData WVMonoWaveformView::waveformFromProvider(WVSampleDataProvider& provider) {
  WVWaveformData data;
  provider.yieldSamplesOnChannel(0, ControlRange{0, provider.framesLength()},
                                 [&](const float* samples, ControlRange range) {
                                   // data is overwritten on each call, so it holds the last block
                                   // yielded, and a null block becomes an empty waveform.
                                   data = waveformForSamples(samples, samples ? range.length : 0);
                                 });
  return data;
}

void WVMonoWaveformView::setWaveformData(WVWaveformData data, std::shared_ptr<WVSampleDataProvider> provider) {
  provider_ = std::move(provider);
  points_ = std::move(data.points);
  setOriginalSampleDataLength(data.sampleLength);
  emit sampleLengthChanged(data.sampleLength);
  // The selection is cleared because its sample indices refer to the previous signal.
  setSelectedSampleRange(ControlRange{});
  update();
}

void WVMonoWaveformView::setWaveform(const float* samples, quint64 length) {
  // The current provider is kept, so raw samples replace only what is drawn.
  setWaveformData(waveformForSamples(samples, length), provider_);
}

void WVMonoWaveformView::setSampleDataProvider(std::shared_ptr<WVSampleDataProvider> provider) {
  if (provider == provider_) return;
  // A null provider is dropped without clearing the drawn points, unlike a new provider, which
  // replaces them.
  if (!provider) {
    provider_.reset();
    return;
  }
  WVWaveformData data = waveformFromProvider(*provider);
  setWaveformData(std::move(data), std::move(provider));
}

void WVMonoWaveformView::setLineColor(const QColor& color) {
  lineColor_ = color;
  update();
}

void WVMonoWaveformView::setGridColor(const QColor& color) {
  gridColor_ = color;
  update();
}

void WVMonoWaveformView::setLineWidth(double width) {
  lineWidth_ = width;
  update();
}

void WVMonoWaveformView::setVerticalScale(double scale) {
  verticalScale_ = scale;
  update();
}

void WVMonoWaveformView::setDisplaysGrid(bool displays) {
  displaysGrid_ = displays;
  update();
}

void WVMonoWaveformView::setGridTicks(quint64 ticks) {
  gridTicks_ = ticks;
  update();
}

QTransform WVMonoWaveformView::sampleTransform() const {
  return wvSampleTransform(width(), height(), sampleLength(), verticalScale_ * 0.5);
}

QTransform WVMonoWaveformView::coalescedSampleTransform() const {
  return wvSampleTransform(width(), height(), points_.size(), verticalScale_ * 0.5);
}

void WVMonoWaveformView::drawSignalInRect(QPainter& painter, const QRectF& dirty) {
  if (displaysGrid_) drawGridlines(painter);
  drawWaveformInRect(painter, dirty);
}

void WVMonoWaveformView::drawGridlines(QPainter& painter) {
  if (gridTicks_ == 0) return;
  painter.save();
  painter.setPen(QPen(gridColor_, 0.5));
  // The ticks count drawn points, so they are placed with the points' own
  // transform and spread over the whole width even when coalesced.
  const QTransform transform = coalescedSampleTransform();
  // With gridTicks 100 and 2000 points, lines fall at points 0, 100, …, 1900: twenty lines.
  for (quint64 index = 0; index < points_.size(); index += gridTicks_) {
    const double x = std::floor(transform.map(QPointF(static_cast<double>(index), 0)).x());
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
  }
  painter.restore();
}

void WVMonoWaveformView::drawWaveformInRect(QPainter& painter, const QRectF&) {
  if (points_.empty()) return;
  // The path starts and ends at value 0, so the filled shape closes along the zero line.
  QPainterPath path(QPointF(0, 0));
  for (std::size_t k = 0; k < points_.size(); ++k) path.lineTo(static_cast<double>(k), points_[k]);
  path.lineTo(static_cast<double>(points_.size()), 0);
  // The path is built in point units (x is the index, y is the value) and mapped once, so the same
  // path serves any view size.
  const QPainterPath shape = coalescedSampleTransform().map(path);
  painter.save();
  painter.strokePath(shape, QPen(lineColor_, lineWidth_));
  painter.fillPath(shape, foregroundColor());
  painter.restore();
}

void WVMonoWaveformView::wheelEvent(QWheelEvent* event) {
  // The scroll in lines: a wheel notch (120 units) scrolls the desktop's
  // number of lines.
  const double deltaY = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
  setVerticalScale(wvVerticalScaleAfterScroll(verticalScale_, deltaY));
  WVSignalView::wheelEvent(event);
}

}  // namespace tessaly
