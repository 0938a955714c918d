/*
 * Composes still-preview frames: each starts black at the view size, then draws pictures at their
 * fitted rectangle, moved sideways by a fraction of the frame width. bounceShift and
 * bounceMovements give a caller per-frame shifts.
 */
#include "app/StillFrames.h"

#include <QList>
#include <QPainter>

namespace tessaly {

QRectF fittedPictureRect(QSizeF picture, QSizeF view) {
  if (picture.isEmpty() || view.isEmpty()) return {};
  // Example: a 400 x 200 picture in a 300 x 300 view scales to 300 x 150 at (0, 75).
  const QSizeF fitted = picture.scaled(view, Qt::KeepAspectRatio);
  return {(view.width() - fitted.width()) / 2.0, (view.height() - fitted.height()) / 2.0, fitted.width(),
          fitted.height()};
}

namespace {

void drawFitted(QPainter& painter, QSize view, const QImage& picture, double shift) {
  if (picture.isNull()) return;
  QRectF target = fittedPictureRect(QSizeF(picture.size()), QSizeF(view));
  target.translate(shift * view.width(), 0.0);
  painter.drawImage(target, picture);
}

QImage blackFrame(QSize view) {
  // A null image cannot be painted on, hence 1 x 1 for an empty view.
  QImage frame(view.isEmpty() ? QSize(1, 1) : view, QImage::Format_RGB32);
  frame.fill(Qt::black);
  return frame;
}

}  // namespace

QImage composeStillFrame(QSize view, const QImage& picture, double shift) {
  QImage frame = blackFrame(view);
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  drawFitted(painter, frame.size(), picture, shift);
  return frame;
}

QImage composePushFrame(QSize view, const QImage& incoming, const QImage& previous, double m, bool towards) {
  QImage frame = blackFrame(view);
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double side = towards ? 1.0 : -1.0;
  drawFitted(painter, frame.size(), previous, -side * m);
  drawFitted(painter, frame.size(), incoming, side * (1.0 - m));
  return frame;
}

double bounceShift(double m, bool rightwards) { return rightwards ? 1.0 - m : -(1.0 - m); }

QList<double> bounceMovements() {
  QList<double> movements;
  // 0.95 to 0.50 in ten steps, then 0.50 again up to 1.00 in eleven: 21 entries.
  for (int i = 1; i <= 10; ++i) movements << 1.0 - i / 20.0;
  for (int i = 10; i >= 0; --i) movements << 1.0 - i / 20.0;
  return movements;
}

}  // namespace tessaly
