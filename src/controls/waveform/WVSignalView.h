#pragma once
// A horizontal signal display: samples spread across the width, a range of
// them selectable with the mouse (Shift moves the nearer end), an outline.
// Subclasses draw the signal in drawSignalInRect().
//
// Drawing works with y growing upwards from the view's bottom edge, so the
// signal's zero line sits in the middle and positive values rise. Main
// thread only.

#include "controls/ControlRange.h"
#include "controls/waveform/WVWaveformMath.h"

#include <QColor>
#include <QTransform>
#include <QWidget>

namespace tessaly {

class WVSignalView : public QWidget {
  Q_OBJECT

 public:
  explicit WVSignalView(QWidget* parent = nullptr);

  QColor foregroundColor() const { return foregroundColor_; }
  void setForegroundColor(const QColor& color);
  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& color);
  QColor selectedColor() const { return selectedColor_; }
  void setSelectedColor(const QColor& color);
  QColor selectedBorderColor() const { return selectedBorderColor_; }
  void setSelectedBorderColor(const QColor& color);

  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows);  // a change clears the selection
  ControlRange selectedSampleRange() const { return selectedSampleRange_; }
  void setSelectedSampleRange(ControlRange range);

  // How many samples the view stands for (before any coalescing).
  quint64 originalSampleDataLength() const { return originalSampleDataLength_; }

  // The signal's rectangle (the bounds), in y-upwards coordinates.
  QRectF signalRect() const { return QRectF(0, 0, width(), height()); }
  virtual QTransform sampleTransform() const;
  double sampleToXPoint(quint64 sample) const;
  quint64 xPointToSample(double x) const;
  // The signal rectangle narrowed to a range of samples; empty for none.
  QRectF rectForSampleSelection(ControlRange range) const;
  QRectF selectionRect() const { return rectForSampleSelection(selectedSampleRange_); }

 signals:
  void selectedSampleRangeChanged(tessaly::ControlRange range);

 protected:
  void setOriginalSampleDataLength(quint64 length) { originalSampleDataLength_ = length; }

  // Painting helpers; the painter maps y-upwards coordinates onto the widget.
  virtual void drawBackground(QPainter& painter, const QRectF& dirty);
  virtual void drawSignalInRect(QPainter& painter, const QRectF& dirty) = 0;
  virtual void drawSelectionBox(QPainter& painter);
  virtual void drawOutline(QPainter& painter);
  // Widget <-> y-upwards rectangles.
  QRectF toWidget(const QRectF& upRect) const;
  QTransform upwardsTransform() const { return QTransform(1, 0, 0, -1, 0, height()); }

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor foregroundColor_;
  QColor backgroundColor_;
  QColor selectedColor_;
  QColor selectedBorderColor_;
  bool allowsSelection_ = true;
  ControlRange selectedSampleRange_;
  quint64 selectionAnchor_ = 0;
  bool dragging_ = false;
  quint64 originalSampleDataLength_ = 0;
};

}  // namespace tessaly
