#pragma once
// One channel drawn as a filled waveform: at most 2000 points (longer
// signals are coalesced into max/min pairs), optional grid lines, and a
// vertical scale the scroll wheel changes. Main thread only.

#include "controls/waveform/WVSampleDataProvider.h"
#include "controls/waveform/WVSignalView.h"

#include <memory>
#include <vector>

namespace tessaly {

// What the view draws: up to 2000 values and the length they stand for.
struct WVWaveformData {
  std::vector<float> points;
  quint64 sampleLength = 0;
};

class WVMonoWaveformView : public WVSignalView {
  Q_OBJECT

 public:
  explicit WVMonoWaveformView(QWidget* parent = nullptr);

  // Shows n values (coalesced when more than 2000) and clears the selection.
  void setWaveform(const float* samples, quint64 length);
  // Shows channel 0 of all the provider's frames (loading it if need be).
  void setSampleDataProvider(std::shared_ptr<WVSampleDataProvider> provider);
  std::shared_ptr<WVSampleDataProvider> sampleDataProvider() const { return provider_; }

  // The values to draw for n samples; safe on any thread.
  static WVWaveformData waveformForSamples(const float* samples, quint64 length);
  static WVWaveformData waveformFromProvider(WVSampleDataProvider& provider);
  // Shows prepared values from the given provider (main thread).
  void setWaveformData(WVWaveformData data, std::shared_ptr<WVSampleDataProvider> provider);

  quint64 sampleLength() const { return originalSampleDataLength(); }
  quint64 sampleDataLength() const { return points_.size(); }
  const std::vector<float>& sampleData() const { return points_; }

  QColor lineColor() const { return lineColor_; }
  void setLineColor(const QColor& color);
  QColor gridColor() const { return gridColor_; }
  void setGridColor(const QColor& color);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  double verticalScale() const { return verticalScale_; }
  void setVerticalScale(double scale);
  bool displaysGrid() const { return displaysGrid_; }
  void setDisplaysGrid(bool displays);
  quint64 gridTicks() const { return gridTicks_; }
  void setGridTicks(quint64 ticks);

  QTransform sampleTransform() const override;
  // The same transform over the drawn points rather than the full length.
  QTransform coalescedSampleTransform() const;

 signals:
  void sampleLengthChanged(quint64 length);

 protected:
  void drawSignalInRect(QPainter& painter, const QRectF& dirty) override;
  void drawGridlines(QPainter& painter);
  void drawWaveformInRect(QPainter& painter, const QRectF& dirty);
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::vector<float> points_;
  std::shared_ptr<WVSampleDataProvider> provider_;
  QColor lineColor_;
  QColor gridColor_;
  double lineWidth_ = 1.0;
  double verticalScale_ = 1.0;
  bool displaysGrid_ = true;
  quint64 gridTicks_ = 0;
};

}  // namespace tessaly
