#pragma once
// Where the show's 16:9 picture lies in a DVD frame. The streams and the
// menu pictures are drawn at 960 x 540; a DVD frame is 720 x 480 (NTSC) or
// 720 x 576 (PAL) pixels, shown at 16:9 or at 4:3. At 16:9 the picture fills
// the frame (players widen it back). At 4:3 it takes the full width and
// three quarters of the height, centred, with black bars above and below
// (720 x 360 of 720 x 480, 720 x 432 of 720 x 576), so a circle stays round.
// The stream encoder letterboxes its frames into this area, and the menu's
// button pictures and button areas are placed in it, so the highlights stay
// on the buttons of the menu's motion.

#include <QRect>
#include <QSize>

namespace tessaly::dvd {

QSize dvdFrameSize(bool pal);
QRect dvdPictureArea(bool pal, bool aspect16x9);

}  // namespace tessaly::dvd
