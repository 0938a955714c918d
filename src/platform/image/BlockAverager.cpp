#include "platform/image/BlockAverager.h"

#include <QColorSpace>

#include <algorithm>
#include <new>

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

namespace {

// One result row from the sums of its blocks, each block `rows` high and
// `factor` wide (narrower at the right edge).
template <typename Sum>
void writeAverages(QRgb* outLine, int outWidth, const Sum* sums, int factor, int sourceWidth, int rows,
                   bool alpha) {
  for (int ox = 0; ox < outWidth; ++ox) {
    const quint64 n = quint64(std::min(factor, sourceWidth - ox * factor)) * quint64(rows);
    const Sum* sum = sums + size_t(ox) * 4;
    const auto avg = [n](quint64 v) { return int((v + n / 2) / n); };
    outLine[ox] = qRgba(avg(sum[0]), avg(sum[1]), avg(sum[2]), alpha ? avg(sum[3]) : 255);
  }
}

}  // namespace

void BlockAverager::finishOutputRow() {
  writeAverages(reinterpret_cast<QRgb*>(out_.scanLine(outRow_)), out_.width(), sums_.data(), factor_,
                sourceWidth_, rowsInBlock_, alpha_);
  std::fill(sums_.begin(), sums_.end(), 0);
  rowsInBlock_ = 0;
  ++outRow_;
}

ScatteredBlockAverager::ScatteredBlockAverager(QSize source, int factor, bool alpha)
    : factor_(std::clamp(factor, 1, kMaxScatteredFactor)),
      sourceWidth_(source.width()),
      sourceHeight_(source.height()),
      alpha_(alpha),
      out_((source.width() + factor_ - 1) / factor_, (source.height() + factor_ - 1) / factor_,
           alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32) {
  if (out_.isNull() || factor_ == 1) return;
  try {
    sums_.assign(size_t(out_.width()) * size_t(out_.height()) * 4, 0);
  } catch (const std::bad_alloc&) {
    sums_.clear();
  }
}

qint64 ScatteredBlockAverager::bytesFor(QSize source, int factor) {
  if (factor <= 1) return 0;
  return qint64((source.width() + factor - 1) / factor) * qint64((source.height() + factor - 1) / factor) * 16;
}

void ScatteredBlockAverager::addPixels(int y, const QRgb* line, int x0, int step) {
  if (isNull() || y < 0 || y >= sourceHeight_) return;
  if (factor_ == 1) {
    QRgb* out = reinterpret_cast<QRgb*>(out_.scanLine(y));
    for (int x = x0; x < sourceWidth_; x += step) out[x] = alpha_ ? line[x] : (line[x] | 0xFF000000u);
    return;
  }
  quint32* rowSums = &sums_[size_t(y / factor_) * size_t(out_.width()) * 4];
  for (int x = x0; x < sourceWidth_; x += step) {
    const QRgb p = line[x];
    quint32* sum = rowSums + size_t(x / factor_) * 4;
    sum[0] += quint32(qRed(p));
    sum[1] += quint32(qGreen(p));
    sum[2] += quint32(qBlue(p));
    sum[3] += quint32(qAlpha(p));
  }
}

const QImage& ScatteredBlockAverager::result() {
  if (isNull() || factor_ == 1) return out_;
  for (int oy = 0; oy < out_.height(); ++oy) {
    const int rows = std::min(factor_, sourceHeight_ - oy * factor_);
    writeAverages(reinterpret_cast<QRgb*>(out_.scanLine(oy)), out_.width(),
                  &sums_[size_t(oy) * size_t(out_.width()) * 4], factor_, sourceWidth_, rows, alpha_);
  }
  std::vector<quint32>().swap(sums_);
  return out_;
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
