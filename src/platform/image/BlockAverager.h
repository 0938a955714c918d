#pragma once
// Shrinks a picture by a whole factor, averaging each factor x factor block
// of its pixels, from rows handed over one at a time: only the small result
// and one row of sums are held, whatever the size of the picture the rows
// come from. Blocks at the right and bottom edges average what they hold.

#include <QImage>
#include <QRgb>
#include <QSize>

#include <vector>

namespace tessaly::image {

// The whole factor by which a picture of this size shrinks for a result of
// at least maxSide on its longer side (so the smooth scaling that follows
// still has every detail it keeps); below 2 there is nothing to gain.
int blockFactor(QSize size, int maxSide);

class BlockAverager {
 public:
  // A result for a picture of `source` pixels; with alpha the rows and the
  // result are premultiplied ARGB32, without it RGB32 (alpha ignored).
  BlockAverager(QSize source, int factor, bool alpha);

  // True when the result could not be allocated.
  bool isNull() const { return out_.isNull(); }
  // The next row of the source picture, source-width pixels.
  void addRow(const QRgb* line);
  // The averaged picture, complete once every source row was added.
  const QImage& result() const { return out_; }

 private:
  void finishOutputRow();

  int factor_;
  int sourceWidth_;
  int sourceHeight_;
  bool alpha_;
  QImage out_;
  std::vector<quint64> sums_;  // red, green, blue, alpha per output pixel
  int rowsInBlock_ = 0;
  int outRow_ = 0;
};

// The same averaging for pixels that arrive in any order (the seven passes
// of an interlaced picture, each over the whole picture): the sums of every
// block are held at once, 16 bytes per result pixel, which is never more
// than a 32-bit picture of the source. The factor's blocks must fit 32-bit
// sums (factor <= kMaxScatteredFactor).
class ScatteredBlockAverager {
 public:
  static constexpr int kMaxScatteredFactor = 4104;  // 255 x 4104^2 < 2^32

  ScatteredBlockAverager(QSize source, int factor, bool alpha);
  // The memory of the sums for a source of that size (none at factor 1,
  // where pixels go straight into the result).
  static qint64 bytesFor(QSize source, int factor);

  bool isNull() const { return out_.isNull() || (factor_ > 1 && sums_.empty()); }
  // The pixels of source row y at columns x0, x0 + step, ...: line holds
  // the whole row (the other columns are not read).
  void addPixels(int y, const QRgb* line, int x0, int step);
  // The averaged picture, complete once every source pixel was added.
  const QImage& result();

 private:
  int factor_;
  int sourceWidth_;
  int sourceHeight_;
  bool alpha_;
  QImage out_;
  std::vector<quint32> sums_;  // red, green, blue, alpha per result pixel
};

// Shrinks a picture decoded at full size by blockFactor(), a band of rows at
// a time: the full-size picture is never copied or converted whole (a 1-bit
// or 8-bit picture stays as small as its decoder made it). Answers the
// picture itself when the factor is below 2, a null picture when memory ran
// out.
QImage reducedByBlocks(const QImage& image, int maxSide);

}  // namespace tessaly::image
