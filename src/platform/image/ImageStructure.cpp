#include "platform/image/ImageStructure.h"

#include "platform/image/ImageConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

namespace tessaly::image_structure {
namespace {

using u8 = unsigned char;

const u8* bytesOf(const QByteArray& a) { return reinterpret_cast<const u8*>(a.constData()); }

uint32_t le16(const u8* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const u8* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be16(const u8* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

bool isStandaloneJpegMarker(u8 m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }
bool isStartOfFrame(u8 m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// The fewest bits a whole picture of so many 8x8 blocks can take: every
// block of every component is coded with at least one bit in the first scan
// that carries it (a Huffman code is never shorter than one bit).
qint64 jpegMinimumBits(qint64 blocks) { return blocks; }

// What the walk over a JPEG file learnt.
struct JpegWalk {
  bool reachedEnd = false;   // met the end-of-image marker
  bool sequential = false;   // a baseline or extended sequential frame
  bool progressive = false;  // a progressive frame (Huffman or arithmetic)
  int components = 0;
  int firstScanComponents = 0;
  qint64 coefficientBytes = 0;  // every component's coefficients, whole
  int scans = 0;
  qint64 width = 0, height = 0;
  qint64 blocks = 0;         // 8x8 blocks over all components
  qint64 mcus = 0;           // minimum coded units of an interleaved scan
  qint64 restartInterval = 0;
  qint64 restartsInLastScan = 0;
  qint64 entropyBytes = 0;   // coded data over all scans
};

void readFrameHeader(const u8* seg, size_t length, JpegWalk& w) {
  if (length < 8) return;
  w.height = be16(seg + 3);
  w.width = be16(seg + 5);
  const int components = seg[7];
  w.components = components;
  if (length < size_t(8 + 3 * components)) return;
  int hMax = 1, vMax = 1;
  for (int c = 0; c < components; ++c) {
    hMax = std::max(hMax, int(seg[8 + 3 * c + 1] >> 4));
    vMax = std::max(vMax, int(seg[8 + 3 * c + 1] & 15));
  }
  qint64 blocks = 0;
  for (int c = 0; c < components; ++c) {
    const int h = std::max(1, seg[8 + 3 * c + 1] >> 4);
    const int v = std::max(1, seg[8 + 3 * c + 1] & 15);
    const qint64 cw = (w.width * h + hMax - 1) / hMax;
    const qint64 ch = (w.height * v + vMax - 1) / vMax;
    blocks += ((cw + 7) / 8) * ((ch + 7) / 8);
    // A decoder that keeps the whole picture's coefficients holds 64 16-bit
    // values per block, the rows and columns of blocks padded to whole
    // sampling units.
    const qint64 wideBlocks = (w.width * h + 8 * hMax - 1) / (8 * hMax);
    const qint64 highBlocks = (w.height * v + 8 * vMax - 1) / (8 * vMax);
    w.coefficientBytes += ((wideBlocks + h - 1) / h * h) * ((highBlocks + v - 1) / v * v) * 128;
  }
  w.blocks = blocks;
  w.mcus = ((w.width + 8 * hMax - 1) / (8 * hMax)) * ((w.height + 8 * vMax - 1) / (8 * vMax));
}

// Walks the marker segments and the entropy-coded data between them. A file
// is whole when the walk meets the end-of-image marker before the bytes end.
JpegWalk walkJpeg(const QByteArray& bytes) {
  JpegWalk w;
  const u8* d = bytesOf(bytes);
  const size_t n = size_t(bytes.size());
  size_t pos = 2;
  bool sawFrame = false;
  while (pos < n) {
    if (d[pos] != 0xFF) {
      // Stray bytes between segments: decoders skip them, so do we.
      const void* next = std::memchr(d + pos, 0xFF, n - pos);
      if (!next) return w;
      pos = size_t(static_cast<const u8*>(next) - d);
    }
    while (pos < n && d[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return w;
    const u8 marker = d[pos++];
    if (marker == 0xD9) {
      w.reachedEnd = true;
      return w;
    }
    if (isStandaloneJpegMarker(marker)) continue;
    if (pos + 2 > n) return w;
    const size_t length = be16(d + pos);
    if (length < 2 || pos + length > n) return w;
    if (isStartOfFrame(marker) && !sawFrame) {
      // The first frame header is the one decoders use.
      sawFrame = true;
      w.sequential = marker == 0xC0 || marker == 0xC1;
      w.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      readFrameHeader(d + pos, length, w);
    }
    if (marker == 0xDA && w.scans == 0 && length >= 3) w.firstScanComponents = d[pos + 2];
    if (marker == 0xDD && length >= 4) w.restartInterval = be16(d + pos + 2);
    pos += length;
    if (marker != 0xDA) continue;
    // Entropy-coded scan data: runs until a marker other than a stuffed zero
    // byte or a restart marker.
    ++w.scans;
    w.restartsInLastScan = 0;
    const size_t begin = pos;
    for (;;) {
      const void* ff = std::memchr(d + pos, 0xFF, n - pos);
      if (!ff) {
        w.entropyBytes += qint64(n - begin);
        return w;
      }
      pos = size_t(static_cast<const u8*>(ff) - d);
      if (pos + 1 >= n) {
        w.entropyBytes += qint64(n - begin);
        return w;
      }
      const u8 next = d[pos + 1];
      if (next >= 0xD0 && next <= 0xD7) {
        ++w.restartsInLastScan;
        pos += 2;
      } else if (next == 0x00) {
        pos += 2;
      } else if (next == 0xFF) {
        pos += 1;
      } else {
        break;
      }
    }
    w.entropyBytes += qint64(pos - begin);
  }
  return w;
}

// Empty when the JPEG's data can stand for the picture its header claims.
// A file cut off in its data is refused, unless it is a sequential picture
// whose restart markers show that at least kMinTruncatedJpegShare of it
// arrived (as cameras and cards sometimes leave a photo): decoders paint the
// rest grey.
bool jpegIsUsable(const QByteArray& bytes) {
  const JpegWalk w = walkJpeg(bytes);
  if (w.blocks <= 0 || w.scans == 0) return false;
  qint64 neededBlocks = w.blocks;
  if (!w.reachedEnd) {
    if (!w.sequential || w.scans != 1 || w.restartInterval <= 0 || w.mcus <= 0) return false;
    const qint64 arrived = std::min(w.mcus, w.restartsInLastScan * w.restartInterval);
    if (double(arrived) < image::kMinTruncatedJpegShare * double(w.mcus)) return false;
    neededBlocks = w.blocks * arrived / w.mcus;
  }
  return w.entropyBytes * 8 >= jpegMinimumBits(neededBlocks);
}

// Where a GIF's first picture lies: the logical screen, the frame's
// rectangle, and the LZW data bytes of the frame.
struct GifFirstFrame {
  bool whole = false;  // the frame's data blocks end inside the file
  qint64 screenWidth = 0, screenHeight = 0;
  qint64 left = 0, top = 0, width = 0, height = 0;
  qint64 dataBytes = 0;
  // Decoders paint the frame into a canvas that holds both the screen and
  // the frame at its offset.
  qint64 canvasWidth() const { return std::max(screenWidth, left + width); }
  qint64 canvasHeight() const { return std::max(screenHeight, top + height); }
};

GifFirstFrame walkGif(const QByteArray& bytes) {
  GifFirstFrame f;
  const u8* d = bytesOf(bytes);
  const size_t n = size_t(bytes.size());
  if (n < 13) return f;
  f.screenWidth = le16(d + 6);
  f.screenHeight = le16(d + 8);
  size_t pos = 13;
  if (d[10] & 0x80) pos += 3u * (1u << ((d[10] & 7) + 1));
  qint64 dataBytes = 0;
  auto skipSubBlocks = [&]() {
    for (;;) {
      if (pos >= n) return false;
      const size_t len = d[pos++];
      if (len == 0) return true;
      pos += len;
      dataBytes += qint64(len);
    }
  };
  while (pos < n) {
    switch (d[pos]) {
      case 0x21:  // extension: introducer, label, data sub-blocks
        pos += 2;
        if (!skipSubBlocks()) return f;
        break;
      case 0x2C: {  // image descriptor, optional local palette, LZW data
        if (pos + 10 > n) return f;
        f.left = le16(d + pos + 1);
        f.top = le16(d + pos + 3);
        f.width = le16(d + pos + 5);
        f.height = le16(d + pos + 7);
        const u8 packed = d[pos + 9];
        pos += 10;
        if (packed & 0x80) pos += 3u * (1u << ((packed & 7) + 1));
        pos += 1;  // LZW minimum code size
        dataBytes = 0;
        f.whole = skipSubBlocks();
        f.dataBytes = dataBytes;
        return f;
      }
      default:  // the trailer before any picture, or garbage
        return f;
    }
  }
  return f;
}

// A GIF is usable when its first picture's data blocks end inside the file
// and hold enough coded data for the canvas the decoder will allocate.
bool gifFirstImageIsWhole(const QByteArray& bytes) {
  const GifFirstFrame f = walkGif(bytes);
  return f.whole &&
         double(f.canvasWidth()) * double(f.canvasHeight()) <= double(f.dataBytes) * image::kMaxGifPixelsPerDataByte;
}

bool bmpIsWhole(const QByteArray& bytes) {
  const u8* d = bytesOf(bytes);
  const qint64 n = bytes.size();
  if (n < 26) return false;
  const qint64 pixelOffset = le32(d + 10);
  const uint32_t headerSize = le32(d + 14);
  qint64 width = 0, height = 0;
  uint32_t bitCount = 0, compression = 0;
  if (headerSize == 12) {
    width = le16(d + 18);
    height = le16(d + 20);
    bitCount = le16(d + 24);
  } else {
    if (n < 34) return false;
    width = int32_t(le32(d + 18));
    height = int32_t(le32(d + 22));
    bitCount = le16(d + 28);
    compression = le32(d + 30);
  }
  if (width <= 0 || height == 0) return false;
  const qint64 rows = height < 0 ? -height : height;
  // Run-length coded bitmaps (RLE8, RLE4): one two-byte run paints at most
  // 255 pixels, so the data must hold at least the picture over that many;
  // skips and early line ends paint nothing.
  if (compression == 1 || compression == 2) {
    const qint64 dataBytes = pixelOffset < n ? n - pixelOffset : 0;
    return double(width) * double(rows) <= double(dataBytes) * image::kMaxRleBmpPixelsPerDataByte;
  }
  // Uncompressed bitmaps must hold every row they declare; the reader would
  // otherwise fill the missing rows with whatever memory held.
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (!uncompressed || bitCount == 0 || bitCount > 32) return true;
  const qint64 stride = ((width * bitCount + 31) / 32) * 4;
  return double(pixelOffset) + double(stride) * double(rows) <= double(n);
}

// PNG: every chunk up to the end chunk must lie inside the file (a length
// field is never trusted further than the bytes present: libpng allocates a
// text chunk's claimed length before reading it), and the compressed pixel
// data (all "IDAT" chunks) must be able to inflate to the picture the header
// declares, at deflate's best ratio.
bool pngDataCanHoldThePicture(const QByteArray& bytes) {
  const u8* d = bytesOf(bytes);
  const size_t n = size_t(bytes.size());
  if (n < 33 || std::memcmp(d + 12, "IHDR", 4) != 0) return true;  // the decoder refuses it
  const qint64 width = be16(d + 16) << 16 | be16(d + 18);
  const qint64 height = be16(d + 20) << 16 | be16(d + 22);
  const int depth = d[24];
  const int colourType = d[25];
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  const double pixelBits = double(width) * double(height) * depth * channels;
  qint64 dataBytes = 0;
  size_t pos = 8;
  bool ended = false;
  while (!ended) {
    if (pos + 12 > n) return false;
    const size_t length = size_t(be16(d + pos)) << 16 | be16(d + pos + 2);
    if (length > 0x7FFFFFFFu || length > n - pos - 12) return false;
    if (std::memcmp(d + pos + 4, "IDAT", 4) == 0) dataBytes += qint64(length);
    ended = std::memcmp(d + pos + 4, "IEND", 4) == 0;
    pos += 12 + length;
  }
  return pixelBits / 8 <= double(dataBytes) * image::kMaxPngInflateRatio;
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
  return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8;
}

PhotoFormat photoFormatOf(const QByteArray& bytes) {
  if (looksLikeJpeg(bytes)) return PhotoFormat::Jpeg;
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return PhotoFormat::Png;
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return PhotoFormat::Gif;
  if (bytes.startsWith("BM")) return PhotoFormat::Bmp;
  if (bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4))) return PhotoFormat::Tiff;
  if (bytes.size() >= 16 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return PhotoFormat::WebP;
  // An ISO media file whose major brand is one of the HEIF still-picture brands.
  if (bytes.size() >= 12 && bytes.mid(4, 4) == "ftyp") {
    static const QByteArray kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
    const QByteArray brand = bytes.mid(8, 4);
    for (const QByteArray& b : kBrands)
      if (brand == b) return PhotoFormat::Heif;
  }
  return PhotoFormat::None;
}

QString formatName(PhotoFormat format) {
  switch (format) {
    case PhotoFormat::Jpeg: return QStringLiteral("JPEG");
    case PhotoFormat::Png: return QStringLiteral("PNG");
    case PhotoFormat::Gif: return QStringLiteral("GIF");
    case PhotoFormat::Bmp: return QStringLiteral("BMP");
    case PhotoFormat::Tiff: return QStringLiteral("TIFF");
    case PhotoFormat::WebP: return QStringLiteral("WebP");
    case PhotoFormat::Heif: return QStringLiteral("HEIF");
    case PhotoFormat::None: break;
  }
  return {};
}

QSize gifCanvasSize(const QByteArray& bytes) {
  const GifFirstFrame f = walkGif(bytes);
  if (f.width <= 0 && f.height <= 0 && f.screenWidth <= 0) return {};
  // Both stay within 2 x 65,535, so an int holds them.
  return QSize(int(f.canvasWidth()), int(f.canvasHeight()));
}

QString damageIn(const QByteArray& bytes) {
  // One sentence per format, whatever the damage: a cut-off file and a
  // header claiming far more picture than its data can hold are the same
  // thing to the user.
  auto damaged = [](const char* kind) { return QStringLiteral("The %1 file is cut off or damaged.").arg(kind); };
  if (bytes.isEmpty()) return QStringLiteral("The file is empty.");
  switch (photoFormatOf(bytes)) {
    case PhotoFormat::Jpeg: return jpegIsUsable(bytes) ? QString() : damaged("JPEG");
    case PhotoFormat::Gif: return gifFirstImageIsWhole(bytes) ? QString() : damaged("GIF");
    case PhotoFormat::Bmp: return bmpIsWhole(bytes) ? QString() : damaged("BMP");
    case PhotoFormat::Png: return pngDataCanHoldThePicture(bytes) ? QString() : damaged("PNG");
    case PhotoFormat::WebP: return webpLayout(bytes).whole ? QString() : damaged("WebP");
    case PhotoFormat::Tiff: return tiffLayout(bytes).whole ? QString() : damaged("TIFF");
    default: return {};
  }
}

qint64 jpegCoefficientBufferBytes(const QByteArray& bytes) {
  const JpegWalk w = walkJpeg(bytes);
  const bool buffered = w.progressive || (w.firstScanComponents > 0 && w.firstScanComponents < w.components);
  return buffered ? w.coefficientBytes : 0;
}

int jpegScanCount(const QByteArray& bytes) { return walkJpeg(bytes).scans; }

QSize pngSize(const QByteArray& bytes) {
  const u8* d = bytesOf(bytes);
  if (bytes.size() < 33 || std::memcmp(d + 12, "IHDR", 4) != 0) return {};
  const qint64 width = qint64(be16(d + 16)) << 16 | be16(d + 18);
  const qint64 height = qint64(be16(d + 20)) << 16 | be16(d + 22);
  // Sizes past an int's range are passed on clamped, to be refused as too large.
  return QSize(int(std::min<qint64>(width, 1 << 30)), int(std::min<qint64>(height, 1 << 30)));
}

WebPLayout webpLayout(const QByteArray& bytes) {
  WebPLayout out;
  const u8* d = bytesOf(bytes);
  const qint64 n = bytes.size();
  if (n < 12) return out;
  // The RIFF size may not claim more than the file holds; bytes after it
  // are not part of the picture.
  const qint64 riffEnd = qint64(le32(d + 4)) + 8;
  if (riffEnd > n) return out;
  auto codedBytes = [&](qint64 begin, qint64 length) {
    qint64 end = begin + length;
    while (end > begin && d[end - 1] == 0) --end;
    return end - begin;
  };
  // An ALPH chunk's first byte gives its compression (1: lossless); the
  // lossless stream's first bits say whether a transform follows (1) and
  // its kind (2 bits, 3: colour indexing).
  auto alphaWithoutIndex = [&](qint64 body, qint64 length) {
    if (length < 2 || (d[body] & 3) != 1) return false;
    const u8 bits = d[body + 1];
    return !((bits & 1) && ((bits >> 1) & 3) == 3);
  };
  // An animation frame's chunks follow its 16-byte header; they are looked
  // into for alpha planes only, their bytes being counted with the frame.
  auto scanFrame = [&](qint64 begin, qint64 end) {
    for (qint64 at = begin; at + 8 <= end;) {
      const qint64 length = le32(d + at + 4);
      if (length > end - at - 8) return;
      if (std::memcmp(d + at, "ALPH", 4) == 0 && alphaWithoutIndex(at + 8, length)) out.alphaWithoutIndex = true;
      at += 8 + length + (length & 1);
    }
  };
  qint64 pos = 12;
  while (pos < riffEnd) {
    if (pos + 8 > riffEnd) return out;
    const qint64 length = le32(d + pos + 4);
    if (length > riffEnd - pos - 8) return out;
    const qint64 body = pos + 8;
    const char* id = reinterpret_cast<const char*>(d + pos);
    if (std::memcmp(id, "VP8X", 4) == 0 && length >= 1) {
      out.animated = d[body] & 0x02;
      if (length >= 10) {
        const auto le24 = [&](qint64 at) { return int(le16(d + at) | uint32_t(d[at + 2]) << 16); };
        out.canvas = QSize(le24(body + 4) + 1, le24(body + 7) + 1);
      }
    } else if (std::memcmp(id, "VP8L", 4) == 0) {
      out.lossless = true;
      out.dataBytes += codedBytes(body, length);
    } else if (std::memcmp(id, "VP8 ", 4) == 0) {
      out.dataBytes += codedBytes(body, length);
    } else if (std::memcmp(id, "ANMF", 4) == 0) {
      out.dataBytes += codedBytes(body, length);
      scanFrame(body + 16, body + length);
    } else if (std::memcmp(id, "ALPH", 4) == 0) {
      out.alpha = true;
      out.alphaWithoutIndex = out.alphaWithoutIndex || alphaWithoutIndex(body, length);
      out.dataBytes += codedBytes(body, length);
    } else if (std::memcmp(id, "ICCP", 4) == 0) {
      out.iccProfile = bytes.mid(body, length);
    }
    pos = body + length + (length & 1);
  }
  out.whole = true;
  return out;
}

namespace {

// Reads the values of one TIFF directory entry (SHORT or LONG, as many as
// its count says) when they lie inside the file.
struct TiffReader {
  const u8* d;
  qint64 n;
  bool bigEndian;
  uint32_t u16(qint64 at) const {
    return bigEndian ? uint32_t(d[at]) << 8 | d[at + 1] : uint32_t(d[at]) | uint32_t(d[at + 1]) << 8;
  }
  uint32_t u32(qint64 at) const { return bigEndian ? u16(at) << 16 | u16(at + 2) : u16(at) | u16(at + 2) << 16; }
  // Where an entry's values are, or -1 when they pass the end of the file.
  qint64 valuesAt(qint64 entry, qint64* count, int* size) const {
    const uint32_t type = u16(entry + 2);
    *count = u32(entry + 4);
    *size = type == 3 ? 2 : type == 4 ? 4 : type == 1 ? 1 : 0;
    if (*size == 0) return -1;
    const qint64 bytes = *count * *size;
    if (bytes <= 4) return entry + 8;
    const qint64 at = u32(entry + 8);
    return at + bytes <= n ? at : -1;
  }
  uint32_t value(qint64 at, int size, qint64 i) const {
    return size == 2 ? u16(at + 2 * i) : size == 4 ? u32(at + 4 * i) : d[at + i];
  }
};

}  // namespace

TiffLayout tiffLayout(const QByteArray& bytes) {
  TiffLayout out;
  const u8* d = bytesOf(bytes);
  const qint64 n = bytes.size();
  if (n < 8) return out;
  const TiffReader r{d, n, d[0] == 'M'};
  const qint64 ifd = r.u32(4);
  if (ifd < 8 || ifd + 2 > n) return out;
  const qint64 entries = r.u16(ifd);
  if (ifd + 2 + 12 * entries + 4 > n) return out;
  qint64 offsetsAt = -1, countsAt = -1, offsetCount = 0, countCount = 0, rowsPerStrip = -1;
  int offsetSize = 0, countSize = 0;
  // The directory's values held outside it may not together claim more than
  // the file holds: libtiff reads every tag's values into memory, so tags
  // sharing one large stretch of the file would each cost its size. (Values
  // past the end of the file are never read.)
  qint64 valueBytes = 0;
  for (qint64 i = 0; i < entries; ++i) {
    const qint64 e = ifd + 2 + 12 * i;
    static const int kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    const uint32_t type = r.u16(e + 2);
    const qint64 typeSize = type < sizeof kTypeSizes / sizeof kTypeSizes[0] ? kTypeSizes[type] : 0;
    const qint64 bytesOfValues = typeSize * qint64(r.u32(e + 4));
    if (bytesOfValues > 4 && qint64(r.u32(e + 8)) + bytesOfValues <= n) valueBytes += bytesOfValues;
  }
  if (valueBytes > n) return out;
  for (qint64 i = 0; i < entries; ++i) {
    const qint64 e = ifd + 2 + 12 * i;
    const uint32_t tag = r.u16(e);
    qint64 count = 0;
    int size = 0;
    const qint64 at = r.valuesAt(e, &count, &size);
    const bool known = tag == 256 || tag == 257 || tag == 258 || tag == 259 || tag == 273 || tag == 277 ||
                       tag == 278 || tag == 279 || tag == 284 || tag == 322 || tag == 323 || tag == 324 ||
                       tag == 325 || tag == 339;
    if (!known) continue;
    if (at < 0 || count < 1) return out;
    const uint32_t first = r.value(at, size, 0);
    // These fields hold 16 bits; a larger value is no reader's, and would
    // make the sizes worked out from them wrap.
    const bool sixteenBits = tag == 258 || tag == 259 || tag == 277 || tag == 284 || tag == 339;
    if (sixteenBits && first > 0xFFFF) return out;
    switch (tag) {
      case 256: out.width = first; break;
      case 257: out.height = first; break;
      case 258: out.bitsPerSample = int(first); break;
      case 259: out.compression = int(first); break;
      case 277: out.samplesPerPixel = int(first); break;
      case 278: rowsPerStrip = first; break;
      case 284: out.planarConfig = int(first); break;
      case 322: out.pieceWidth = first; out.tiled = true; break;
      case 323: out.pieceHeight = first; out.tiled = true; break;
      case 339: out.sampleFormat = int(first); break;
      case 273: case 324: offsetsAt = at; offsetCount = count; offsetSize = size; break;
      case 279: case 325: countsAt = at; countCount = count; countSize = size; break;
    }
  }
  if (offsetsAt < 0 || countsAt < 0 || offsetCount != countCount || out.width <= 0 || out.height <= 0) return out;
  if (!out.tiled) {
    out.pieceWidth = out.width;
    out.pieceHeight = rowsPerStrip <= 0 ? out.height : std::min(rowsPerStrip, out.height);
    // libtiff reads a picture stored uncompressed in one strip as strips of
    // about 8 KB.
    // Width (32 bits) by samples by bits passes 64 bits: counted in double.
    const double rowBytes = std::ceil(double(out.width) * out.samplesPerPixel * out.bitsPerSample / 8);
    if (out.compression == 1 && offsetCount == 1 && out.planarConfig == 1 && rowBytes > 0)
      out.pieceHeight = std::clamp<qint64>(qint64(8192 / rowBytes), 1, out.pieceHeight);
  }
  if (out.pieceWidth <= 0 || out.pieceHeight <= 0) return out;
  // JPEG-compressed pieces are walked once each (writers may point blank
  // tiles at one shared piece); distinct pieces that together pass the
  // file's size overlap, which no writer makes, and walking each of them
  // would cost the file's size once per piece.
  std::set<std::pair<qint64, qint64>> walkedPieces;
  qint64 walkedBytes = 0;
  for (qint64 i = 0; i < offsetCount; ++i) {
    const qint64 offset = r.value(offsetsAt, offsetSize, i);
    const qint64 length = r.value(countsAt, countSize, i);
    if (offset + length > n) return out;
    out.dataBytes += length;
    // A JPEG-compressed piece is a JPEG stream of its own, decoded whole
    // when it is progressive.
    if (out.compression == 7 && length > 0 && walkedPieces.emplace(offset, length).second) {
      walkedBytes += length;
      if (walkedBytes > n) return out;
      const QByteArray piece = QByteArray::fromRawData(bytes.constData() + offset, qsizetype(length));
      out.jpegCoefficientBytes = std::max(out.jpegCoefficientBytes, jpegCoefficientBufferBytes(piece));
      out.jpegScans = std::max(out.jpegScans, jpegScanCount(piece));
    }
  }
  out.whole = true;
  return out;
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
