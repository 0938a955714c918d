#include "platform/image/BmpBandDecoder.h"

#include "platform/image/BlockAverager.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tessaly::bmp_band_decoder {
namespace {

uint32_t le16(const QByteArray& b, qsizetype at) { return uint32_t(uchar(b[at])) | uint32_t(uchar(b[at + 1])) << 8; }
uint32_t le32(const QByteArray& b, qsizetype at) { return le16(b, at) | le16(b, at + 2) << 16; }
void put32(QByteArray& b, qsizetype at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

struct BmpLayout {
  qint64 pixelOffset = 0;
  uint32_t headerSize = 0;
  qint64 width = 0, height = 0;  // height negative: rows stored top first
  uint32_t bitCount = 0;
  uint32_t compression = 0;
  qint64 stride() const { return ((width * bitCount + 31) / 32) * 4; }
  qint64 rows() const { return height < 0 ? -height : height; }
};

std::optional<BmpLayout> layoutOf(const QByteArray& bytes) {
  if (bytes.size() < 26 || !bytes.startsWith("BM")) return std::nullopt;
  BmpLayout l;
  l.pixelOffset = le32(bytes, 10);
  l.headerSize = le32(bytes, 14);
  if (l.headerSize == 12) {
    l.width = le16(bytes, 18);
    l.height = le16(bytes, 20);
    l.bitCount = le16(bytes, 24);
  } else {
    if (l.headerSize < 40 || bytes.size() < 54) return std::nullopt;
    l.width = int32_t(le32(bytes, 18));
    l.height = int32_t(le32(bytes, 22));
    l.bitCount = le16(bytes, 28);
    l.compression = le32(bytes, 30);
  }
  if (l.width <= 0 || l.height == 0 || l.bitCount == 0 || l.bitCount > 32) return std::nullopt;
  return l;
}

}  // namespace

QSize pictureSize(const QByteArray& bytes) {
  const std::optional<BmpLayout> l = layoutOf(bytes);
  if (!l || l->width > 0x7FFFFFFF || l->rows() > 0x7FFFFFFF) return {};
  return QSize(int(l->width), int(l->rows()));
}

bool isUncompressed(const QByteArray& bytes) {
  const std::optional<BmpLayout> l = layoutOf(bytes);
  return l && (l->compression == 0 || l->compression == 3 || l->compression == 6);
}

ImageResult decodeReduced(const QByteArray& bytes, int factor) {
  const std::optional<BmpLayout> l = layoutOf(bytes);
  const QString damaged = QStringLiteral("The BMP file is cut off or damaged.");
  if (!l) return ImageResult::failure(damaged);
  const qint64 stride = l->stride(), rows = l->rows();
  // The rows begin after the file and info headers (the band's copy of the
  // headers is rewritten in place) and lie inside the file; the product of
  // the file's row size and count is never formed, so no size can wrap.
  const qint64 headersEnd = 14 + qint64(l->headerSize);
  if (l->pixelOffset < headersEnd || l->pixelOffset > bytes.size() ||
      rows > (bytes.size() - l->pixelOffset) / stride)
    return ImageResult::failure(damaged);
  // The headers, bit masks and palette: at most 1,040 bytes after the info
  // header, whatever gap the file leaves before its rows.
  const qint64 prefixLength = std::min<qint64>(l->pixelOffset, headersEnd + 16 + 4 * 256);
  QByteArray prefix = bytes.left(prefixLength);
  put32(prefix, 10, uint32_t(prefixLength));
  // Bands of about 4 MB of decoded pixels.
  const qint64 bandRows = std::clamp<qint64>((4 << 20) / (l->width * 4), 1, rows);
  std::optional<image::BlockAverager> averager;
  bool alpha = false;  // as Qt reads the first band; the same header serves every band
  for (qint64 y0 = 0; y0 < rows; y0 += bandRows) {
    const qint64 n = std::min(bandRows, rows - y0);
    // Bottom-up files store the band's rows from its last to its first.
    const qint64 first = l->height > 0 ? rows - y0 - n : y0;
    QByteArray band = prefix;
    band.append(bytes.constData() + l->pixelOffset + first * stride, qsizetype(n * stride));
    put32(band, 2, uint32_t(band.size()));
    if (l->headerSize == 12) {
      band[20] = char(n & 0xFF);
      band[21] = char((n >> 8) & 0xFF);
    } else {
      put32(band, 22, uint32_t(int32_t(l->height > 0 ? n : -n)));
      put32(band, 34, uint32_t(n * stride));
    }
    QImage part = QImage::fromData(band, "bmp");
    if (part.isNull() || part.width() != int(l->width) || part.height() != int(n))
      return ImageResult::failure(damaged);
    if (!averager) {
      alpha = part.hasAlphaChannel();
      averager.emplace(QSize(int(l->width), int(rows)), factor, alpha);
      if (averager->isNull())
        return ImageResult::failure(QStringLiteral("There is not enough memory to decode the picture."));
    }
    part = part.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y) averager->addRow(reinterpret_cast<const QRgb*>(part.constScanLine(y)));
  }
  return {averager->result(), {}};
}

}  // namespace tessaly::bmp_band_decoder
