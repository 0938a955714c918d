#include "platform/image/ImageStructure.h"

#include <cstdint>
#include <cstring>

namespace tessaly::image_structure {
namespace {

using u8 = unsigned char;

const u8* bytesOf(const QByteArray& a) { return reinterpret_cast<const u8*>(a.constData()); }

uint32_t le16(const u8* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const u8* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be16(const u8* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

bool isStandaloneJpegMarker(u8 m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

// Walks the marker segments and the entropy-coded data between them; a file
// is whole when the walk meets the end-of-image marker before the bytes end.
bool jpegReachesEnd(const QByteArray& bytes) {
  const u8* d = bytesOf(bytes);
  const size_t n = size_t(bytes.size());
  size_t pos = 2;
  while (pos < n) {
    if (d[pos] != 0xFF) {
      // Stray bytes between segments: decoders skip them, so do we.
      const void* next = std::memchr(d + pos, 0xFF, n - pos);
      if (!next) return false;
      pos = size_t(static_cast<const u8*>(next) - d);
    }
    while (pos < n && d[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return false;
    const u8 marker = d[pos++];
    if (marker == 0xD9) return true;
    if (isStandaloneJpegMarker(marker)) continue;
    if (pos + 2 > n) return false;
    const size_t length = be16(d + pos);
    if (length < 2 || pos + length > n) return false;
    pos += length;
    if (marker != 0xDA) continue;
    // Entropy-coded scan data: runs until a marker other than a stuffed zero
    // byte or a restart marker.
    for (;;) {
      const void* ff = std::memchr(d + pos, 0xFF, n - pos);
      if (!ff) return false;
      pos = size_t(static_cast<const u8*>(ff) - d);
      if (pos + 1 >= n) return false;
      const u8 next = d[pos + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        pos += 2;
      } else if (next == 0xFF) {
        pos += 1;
      } else {
        break;
      }
    }
  }
  return false;
}

// A GIF is usable when its first picture's data blocks end inside the file.
bool gifFirstImageIsWhole(const QByteArray& bytes) {
  const u8* d = bytesOf(bytes);
  const size_t n = size_t(bytes.size());
  if (n < 13) return false;
  size_t pos = 13;
  if (d[10] & 0x80) pos += 3u * (1u << ((d[10] & 7) + 1));
  auto skipSubBlocks = [&]() {
    for (;;) {
      if (pos >= n) return false;
      const size_t len = d[pos++];
      if (len == 0) return true;
      pos += len;
    }
  };
  while (pos < n) {
    switch (d[pos]) {
      case 0x21:  // extension: introducer, label, data sub-blocks
        pos += 2;
        if (!skipSubBlocks()) return false;
        break;
      case 0x2C: {  // image descriptor, optional local palette, LZW data
        if (pos + 10 > n) return false;
        const u8 packed = d[pos + 9];
        pos += 10;
        if (packed & 0x80) pos += 3u * (1u << ((packed & 7) + 1));
        pos += 1;  // LZW minimum code size
        return skipSubBlocks();
      }
      default:  // the trailer before any picture, or garbage
        return false;
    }
  }
  return false;
}

// Uncompressed bitmaps must hold every row they declare; the reader would
// otherwise fill the missing rows with whatever memory held.
QString bmpDamage(const QByteArray& bytes) {
  const u8* d = bytesOf(bytes);
  const qint64 n = bytes.size();
  if (n < 26) return QStringLiteral("The BMP file is cut off in its header.");
  const qint64 pixelOffset = le32(d + 10);
  const uint32_t headerSize = le32(d + 14);
  qint64 width = 0, height = 0;
  uint32_t bitCount = 0, compression = 0;
  if (headerSize == 12) {
    width = le16(d + 18);
    height = le16(d + 20);
    bitCount = le16(d + 24);
  } else {
    if (n < 34) return QStringLiteral("The BMP file is cut off in its header.");
    width = int32_t(le32(d + 18));
    height = int32_t(le32(d + 22));
    bitCount = le16(d + 28);
    compression = le32(d + 30);
  }
  if (width <= 0 || height == 0) return QStringLiteral("The BMP file declares no picture.");
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (!uncompressed || bitCount == 0 || bitCount > 32) return {};
  const qint64 stride = ((width * bitCount + 31) / 32) * 4;
  const qint64 rows = height < 0 ? -height : height;
  if (pixelOffset + stride * rows > n)
    return QStringLiteral("The BMP file is cut off: it holds fewer pixel rows than it declares.");
  return {};
}

// Follows one TIFF image directory; answers the offset of the next one (0
// when there is none) and reads the thumbnail tags when present.
struct ExifReader {
  const u8* d;
  size_t n;
  bool bigEndian;
  uint32_t u16(size_t at) const {
    return bigEndian ? uint32_t(d[at]) << 8 | d[at + 1] : uint32_t(d[at]) | uint32_t(d[at + 1]) << 8;
  }
  uint32_t u32(size_t at) const {
    return bigEndian ? u16(at) << 16 | u16(at + 2) : u16(at) | u16(at + 2) << 16;
  }
};

}  // namespace

bool looksLikeJpeg(const QByteArray& bytes) {
  return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 &&
         uchar(bytes[2]) == 0xFF;
}

QString damageIn(const QByteArray& bytes) {
  if (bytes.isEmpty()) return QStringLiteral("The file is empty.");
  if (looksLikeJpeg(bytes)) {
    if (!jpegReachesEnd(bytes))
      return QStringLiteral("The JPEG file is cut off or damaged: its end was not found.");
    return {};
  }
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
    if (!gifFirstImageIsWhole(bytes))
      return QStringLiteral("The GIF file is cut off or damaged: its first picture is incomplete.");
    return {};
  }
  if (bytes.startsWith("BM")) return bmpDamage(bytes);
  return {};
}

QByteArray jpegExifThumbnail(const QByteArray& bytes) {
  if (!looksLikeJpeg(bytes)) return {};
  const u8* d = bytesOf(bytes);
  const size_t n = size_t(bytes.size());
  size_t pos = 2;
  // The EXIF block comes among the first segments, before the scan data.
  while (pos + 4 <= n && d[pos] == 0xFF) {
    const u8 marker = d[pos + 1];
    if (marker == 0xDA || marker == 0xD9) break;
    const size_t length = be16(d + pos + 2);
    if (length < 2 || pos + 2 + length > n) break;
    const size_t body = pos + 4;
    const size_t bodySize = length - 2;
    pos += 2 + length;
    if (marker != 0xE1 || bodySize < 14 || std::memcmp(d + body, "Exif\0\0", 6) != 0) continue;

    ExifReader exif{d + body + 6, bodySize - 6, false};
    if (std::memcmp(exif.d, "MM", 2) == 0) exif.bigEndian = true;
    else if (std::memcmp(exif.d, "II", 2) != 0) return {};
    if (exif.u16(2) != 42) return {};
    size_t ifd0 = exif.u32(4);
    if (ifd0 + 2 > exif.n) return {};
    const size_t entries0 = exif.u16(ifd0);
    const size_t next = ifd0 + 2 + 12 * entries0;
    if (next + 4 > exif.n) return {};
    const size_t ifd1 = exif.u32(next);
    if (ifd1 == 0 || ifd1 + 2 > exif.n) return {};
    const size_t entries1 = exif.u16(ifd1);
    if (ifd1 + 2 + 12 * entries1 > exif.n) return {};
    size_t thumbOffset = 0, thumbLength = 0;
    for (size_t i = 0; i < entries1; ++i) {
      const size_t e = ifd1 + 2 + 12 * i;
      const uint32_t tag = exif.u16(e);
      const uint32_t type = exif.u16(e + 2);
      // LONG values sit in the entry's last four bytes; SHORT ones in its first two.
      const uint32_t value = type == 3 ? exif.u16(e + 8) : exif.u32(e + 8);
      if (tag == 0x0201) thumbOffset = value;
      if (tag == 0x0202) thumbLength = value;
    }
    if (thumbOffset == 0 || thumbLength == 0 || thumbOffset > exif.n ||
        thumbLength > exif.n - thumbOffset)
      return {};
    QByteArray thumb(reinterpret_cast<const char*>(exif.d + thumbOffset), qsizetype(thumbLength));
    return looksLikeJpeg(thumb) ? thumb : QByteArray();
  }
  return {};
}

}  // namespace tessaly::image_structure
