/*
 * Draws the 24-megapixel benchmark photo: a vertical three-stop gradient, 400 random filled
 * ellipses from a fixed seed, then noise on every pixel, and saves it as JPEG quality 92.
 */
#include "BenchPhoto.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

namespace tessaly::bench {

bool writePhoto24MP(const QString& path) {
  QImage image(6000, 4000, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 4000);
  sky.setColorAt(0, QColor(70, 120, 200));
  sky.setColorAt(0.6, QColor(200, 210, 230));
  sky.setColorAt(1, QColor(60, 90, 40));
  p.fillRect(image.rect(), sky);
  QRandomGenerator rng(24);
  for (int i = 0; i < 400; ++i) {
    p.setBrush(QColor::fromHsv(rng.bounded(360), rng.bounded(40, 200), rng.bounded(60, 255)));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(rng.bounded(6000), rng.bounded(4000)), rng.bounded(20, 400), rng.bounded(20, 400));
  }
  p.end();
  for (int y = 0; y < image.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // bounded(17) gives 0..16, so n runs from −8 to +8. The same n shifts all three channels,
      // each clamped to 0..255, and seed 24 makes every run draw the same picture.
      const int n = int(rng.bounded(17)) - 8;
      const QRgb c = row[x];
      row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                    std::clamp(qBlue(c) + n, 0, 255));
    }
  }
  return image.save(path, "JPEG", 92);
}

}  // namespace tessaly::bench
