#include "platform/image/BlockAverager.h"

#include <QColorSpace>

#include <algorithm>

namespace tessaly::image {

int blockFactor(QSize size, int maxSide) {
  if (maxSide <= 0) return 1;
  return std::max(1, std::max(size.width(), size.height()) / maxSide);
}

BlockAverager::BlockAverager(QSize source, int factor, bool alpha)
    : factor_(std::max(1, factor)),
      sourceWidth_(source.width()),
      sourceHeight_(source.height()),
      alpha_(alpha),
      out_((source.width() + factor_ - 1) / factor_, (source.height() + factor_ - 1) / factor_,
           alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32) {
  if (!out_.isNull()) sums_.assign(size_t(out_.width()) * 4, 0);
}

void BlockAverager::addRow(const QRgb* line) {
  if (out_.isNull() || outRow_ >= out_.height()) return;
  quint64* sum = sums_.data();
  for (int x0 = 0; x0 < sourceWidth_; x0 += factor_, sum += 4) {
    const int x1 = std::min(sourceWidth_, x0 + factor_);
    quint64 r = 0, g = 0, b = 0, a = 0;
    for (int x = x0; x < x1; ++x) {
      const QRgb p = line[x];
      r += quint64(qRed(p));
      g += quint64(qGreen(p));
      b += quint64(qBlue(p));
      a += quint64(qAlpha(p));
    }
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
    sum[3] += a;
  }
  ++rowsInBlock_;
  if (rowsInBlock_ == factor_ || outRow_ * factor_ + rowsInBlock_ == sourceHeight_) finishOutputRow();
}

void BlockAverager::finishOutputRow() {
  QRgb* outLine = reinterpret_cast<QRgb*>(out_.scanLine(outRow_));
  for (int ox = 0; ox < out_.width(); ++ox) {
    const quint64 n = quint64(std::min(factor_, sourceWidth_ - ox * factor_)) * quint64(rowsInBlock_);
    const quint64* sum = &sums_[size_t(ox) * 4];
    const auto avg = [n](quint64 v) { return int((v + n / 2) / n); };
    outLine[ox] = qRgba(avg(sum[0]), avg(sum[1]), avg(sum[2]), alpha_ ? avg(sum[3]) : 255);
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  rowsInBlock_ = 0;
  ++outRow_;
}

QImage reducedByBlocks(const QImage& image, int maxSide) {
  const int factor = blockFactor(image.size(), maxSide);
  if (factor < 2) return image;
  const bool alpha = image.hasAlphaChannel();
  const QImage::Format work = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  BlockAverager averager(image.size(), factor, alpha);
  if (averager.isNull()) return {};
  for (int y0 = 0; y0 < image.height(); y0 += factor) {
    const int rows = std::min(factor, image.height() - y0);
    const QImage band = image.copy(0, y0, image.width(), rows).convertToFormat(work);
    if (band.isNull()) return {};
    for (int y = 0; y < rows; ++y) averager.addRow(reinterpret_cast<const QRgb*>(band.constScanLine(y)));
  }
  QImage out = averager.result();
  out.setColorSpace(image.colorSpace());
  return out;
}

}  // namespace tessaly::image
