#pragma once
// The playing-position marker over the music strip: shows the picture
// "indicator-1.png". Main thread.

#include <QImage>
#include <QLabel>

namespace tessaly {

class TimelinePlayingIndicatorView : public QLabel {
 public:
  explicit TimelinePlayingIndicatorView(QWidget* parent = nullptr);
  QImage imageShow() const { return imageShow_; }

 private:
  QImage imageShow_;
};

}  // namespace tessaly
