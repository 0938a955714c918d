#include "dvd/DVDPictureArea.h"

namespace tessaly::dvd {

QSize dvdFrameSize(bool pal) { return QSize(720, pal ? 576 : 480); }

QRect dvdPictureArea(bool pal, bool aspect16x9) {
  const QSize frame = dvdFrameSize(pal);
  if (aspect16x9) return QRect(QPoint(0, 0), frame);
  // A 4:3 frame is 4/3 of its height wide on screen; a 16:9 picture of that
  // width is 9/16 x 4/3 = 3/4 of the frame's height tall.
  const int height = frame.height() * 3 / 4;
  return QRect(0, (frame.height() - height) / 2, frame.width(), height);
}

}  // namespace tessaly::dvd
