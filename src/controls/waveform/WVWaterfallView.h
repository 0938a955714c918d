#pragma once
// Frames drawn as columns of colour, one column per frame and one row per
// sample of the frame (the frame's first sample at the top): a value above
// the background threshold takes the intensity gradient's colour at that
// value, anything else stays clear over the black background. Main thread
// only.

#include "controls/waveform/WVSignalView.h"

#include <QGradientStops>
#include <QImage>

#include <vector>

namespace tessaly {

class WVSampleDataProvider;

class WVWaterfallView : public WVSignalView {
  Q_OBJECT

 public:
  explicit WVWaterfallView(QWidget* parent = nullptr);

  // Copies frames x samplesPerFrame values. Throws std::invalid_argument for
  // a null pointer with frames, or frames of no length with a pointer.
  void setData(const float* data, quint64 frames, quint32 samplesPerFrame);
  quint64 frames() const { return frames_; }
  quint32 samplesPerFrame() const { return samplesPerFrame_; }

  float backgroundThreshold() const { return backgroundThreshold_; }
  void setBackgroundThreshold(float threshold);
  QGradientStops intensityGradient() const { return intensityGradient_; }
  void setIntensityGradient(const QGradientStops& gradient);
  // Providers are not used by this view.
  void setSampleDataProvider(WVSampleDataProvider*) {}

  // The picture drawn: frames x samplesPerFrame pixels.
  const QImage& precalculatedImage() const { return image_; }
  // The gradient's colour at a value (clamped to 0..1).
  static QColor colorAt(const QGradientStops& gradient, double value);

  QTransform sampleTransform() const override;

 protected:
  void drawSignalInRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void rebuildImage();

  std::vector<float> waterfallData_;
  quint64 frames_ = 0;
  quint32 samplesPerFrame_ = 0;
  QGradientStops intensityGradient_;
  float backgroundThreshold_ = 0.2f;
  QImage image_;
};

}  // namespace tessaly
