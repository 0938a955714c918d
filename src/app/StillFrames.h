#pragma once
// The pictures the still preview shows: a slide's picture fitted into the
// preview over black, shifted sideways for the bounce at either end of the
// show, or two pictures side by side for the push from one slide to the
// next. Pure functions of their arguments; any thread.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

namespace tessaly {

// Where a picture of `picture` size lies in a preview of `view` size: as
// large as fits, aspect kept, centred. A picture wider than the view fills
// its width (black above and below); a taller one fills its height.
QRectF fittedPictureRect(QSizeF picture, QSizeF view);

// The preview frame showing `picture` fitted and moved right by `shift`
// preview widths (negative: left). A null picture gives a black frame.
QImage composeStillFrame(QSize view, const QImage& picture, double shift = 0.0);

// One frame of the push, at movement m (0 < m <= 1): the new picture comes
// in from the right (towards == true) or from the left and is centred at
// m = 1, while the previous picture leaves on the other side.
QImage composePushFrame(QSize view, const QImage& incoming, const QImage& previous, double m, bool towards);

// Shift (preview widths) of one bounce frame at movement m: (1 - m) to the
// right for `rightwards`, else to the left.
double bounceShift(double m, bool rightwards);

// The movements of the bounce's 21 frames: 0.95 down to 0.50 and back to 1.00.
QList<double> bounceMovements();

}  // namespace tessaly
