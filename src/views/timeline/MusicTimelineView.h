#pragma once
// The music strip: the project's background songs one after another, each
// as wide as its share of the show, filled with a waveform pattern and
// labelled with its title and length. A click posts
// "NOTIFY_MUSIC_TIMELINE_CLICKED" (no object; user information
// "mouseLocation": the pointer's global position, "locationInWindow": the
// click in window coordinates, both QPointF, y growing downwards). Main
// thread.

#include "views/timeline/MusicTimelineLayout.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

namespace tessaly {

class MusicTimelineView : public QWidget {
  Q_OBJECT
 public:
  explicit MusicTimelineView(QWidget* parent = nullptr);

  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& c) { backgroundColor_ = c; }
  // Title box of even-numbered (from 0) and odd-numbered songs.
  QColor layer1Color() const { return layer1Color_; }
  void setLayer1Color(const QColor& c) { layer1Color_ = c; }
  QColor layer2Color() const { return layer2Color_; }
  void setLayer2Color(const QColor& c) { layer2Color_ = c; }
  float layer1WidthFactor() const { return layer1WidthFactor_; }
  float layer2WidthFactor() const { return layer2WidthFactor_; }

  // The drawing list (empty draws an empty strip).
  const QList<SongDrawInfo>& songDrawInfoArray() const { return songDrawInfoArray_; }
  void setSongDrawInfoArray(const QList<SongDrawInfo>& list) { songDrawInfoArray_ = list; }
  // Played fraction while an indicator runs; none when stopped.
  std::optional<double> numberAlphaFactor() const { return numberAlphaFactor_; }
  void setNumberAlphaFactor(std::optional<double> f) { numberAlphaFactor_ = f; }
  // Does nothing; the strip redraws on update().
  void refreshDisplay() {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QColor backgroundColor_;
  QColor layer1Color_;
  QColor layer2Color_;
  float layer1WidthFactor_ = 0.42f;
  float layer2WidthFactor_ = 0.0f;
  QList<SongDrawInfo> songDrawInfoArray_;
  std::optional<double> numberAlphaFactor_;
  QImage imageWaveform1_;  // even-numbered songs
  QImage imageWaveform2_;  // odd-numbered songs
};

}  // namespace tessaly
