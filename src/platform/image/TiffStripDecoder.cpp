/*
 * Decodes the first picture of a TIFF held in memory, shrinking it by a whole factor as its rows
 * arrive. decodeReduced opens the bytes through libtiff with in-memory read, seek and map
 * callbacks on a MemoryFile, which also keeps the first error libtiff reports. It then picks
 * readFloats for IEEE floating-point samples and readThroughRgba for every other layout. Both
 * readers check the picture's sides and the bytes of one band against the limits, then hand one
 * row of 32-bit pixels at a time to a BlockAverager, whose result becomes the picture. The ICC
 * profile is attached only when decoding succeeded.
 */
#include "platform/image/TiffStripDecoder.h"

#include "platform/image/BlockAverager.h"
#include "platform/image/ImageConstants.h"

#include <QColorSpace>
#include <QFloat16>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tessaly::tiff_strip_decoder {
namespace {

// The file's bytes, served to libtiff as a read-only mapped file.
struct MemoryFile {
  // Borrowed from the caller's QByteArray, which must outlive the TIFF handle.
  const char* data;
  // pos is the read position that readProc and seekProc share.
  toff_t size;
  toff_t pos;
  // The first error libtiff reports, kept by onError for reason(); the empty brace in
  // decodeReduced zeroes it, so it starts as an empty string.
  char message[256];
};

// Copies at most what is left after pos: with size 100 and pos 90, a request for 32 bytes gives 10
// and leaves pos at 100; at or past the end it gives 0.
tsize_t readProc(thandle_t h, tdata_t out, tsize_t length) {
  auto* f = static_cast<MemoryFile*>(h);
  if (length <= 0 || f->pos >= f->size) return 0;
  const toff_t n = std::min<toff_t>(toff_t(length), f->size - f->pos);
  std::memcpy(out, f->data + f->pos, size_t(n));
  f->pos += n;
  return tsize_t(n);
}
// The handle is opened read-only, so a write reports nothing written.
tsize_t writeProc(thandle_t, tdata_t, tsize_t) { return 0; }
// The new position is not checked against the size; a position past the end only makes readProc
// return 0.
toff_t seekProc(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  const toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  f->pos = base + offset;
  return f->pos;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
// Hands libtiff the whole buffer as a mapping, so it can take strips straight from the bytes;
// unmapProc then has nothing to free.
int mapProc(thandle_t h, tdata_t* base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(h);
  *base = const_cast<char*>(f->data);
  *size = f->size;
  return 1;
}
void unmapProc(thandle_t, tdata_t, toff_t) {}

// Later errors leave the first message unchanged; the text is cut to 199 characters and prefixed
// with the module name, all within the 256-byte message.
int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* f = static_cast<MemoryFile*>(user);
  if (f->message[0] == '\0') {
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(f->message, sizeof f->message, "%s%s%s", module ? module : "", module ? ": " : "", text);
  }
  return 1;
}
// Warnings are dropped.
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// TIFFClose also calls closeProc, which does nothing because the bytes belong to the caller.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The single-allocation limit makes libtiff refuse any one block above the decode budget, and both
// handlers get `file` as their user pointer so errors land in its message; the options are only
// needed for the open and are freed at once, and a null handle means the header could not be read.
TiffHandle open(MemoryFile* file) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(image::kDecodeMemoryBudget));
  TIFFOpenOptionsSetErrorHandlerExtR(options, onError, file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, file);
  TIFF* tif = TIFFClientOpenExt("photo", "r", file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, options);
  TIFFOpenOptionsFree(options);
  return TiffHandle(tif);
}

// Prefers libtiff's own message over the caller's fallback text.
QString reason(const MemoryFile& file, const char* fallback) {
  return QString::fromUtf8(file.message[0] ? file.message : fallback);
}

ImageResult failed(const QString& why) {
  return ImageResult::failure(QStringLiteral("The TIFF file cannot be decoded (%1).").arg(why));
}

// The checks before decoding read the directory on their own; a file that
// states a field twice can make them see another picture than libtiff does.
// What libtiff will decode, and what this reader holds of it at once, is
// held to the same limits here, as libtiff reads them.
QString pastLimits(uint32_t width, uint32_t height) {
  // Zero sides are refused first; the pixel count is multiplied in 64 bits, so two large sides
  // cannot overflow before the comparison.
  if (width == 0 || height == 0) return QStringLiteral("a picture of no pixels");
  if (width > uint32_t(image::kMaxSide) || height > uint32_t(image::kMaxSide) ||
      qint64(width) * height > image::kMaxPixelCount)
    return QStringLiteral("a picture of %1 x %2 pixels, more than this program reads").arg(width).arg(height);
  return {};
}

QString pastBudget(qint64 bytes) {
  // A negative count is taken as over budget and shown as "too many"; sizes are rounded up to
  // whole MiB, so one byte over 3 MiB shows as 4.
  if (bytes >= 0 && bytes <= image::kDecodeMemoryBudget) return {};
  const auto mib = [](qint64 b) { return (b + (1 << 20) - 1) >> 20; };
  return QStringLiteral("a strip or tile taking %1 MiB, more than the %2 MiB this program allows for one picture")
      .arg(bytes < 0 ? QStringLiteral("too many") : QString::number(mib(bytes)))
      .arg(mib(image::kDecodeMemoryBudget));
}

// Without an ICC profile tag this gives a default, invalid QColorSpace.
QColorSpace colourSpaceOf(TIFF* tif) {
  uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &data) && data && length > 0)
    return QColorSpace::fromIccProfile(QByteArray(static_cast<const char*>(data), qsizetype(length)));
  return {};
}

// Every layout libtiff's RGBA reader takes: a band of rows (a strip's or a
// row of tiles' height) at a time, each read as premultiplied ABGR.
ImageResult readThroughRgba(TIFF* tif, MemoryFile& file, int factor) {
  // libtiff writes its reason here when it refuses the layout or cannot begin.
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) return failed(QString::fromUtf8(message));
  TIFFRGBAImage img{};
  if (!TIFFRGBAImageBegin(&img, tif, 0, message)) return failed(QString::fromUtf8(message));
  // Ends the RGBA reader on every return after a successful begin.
  struct Ender {
    TIFFRGBAImage* img;
    ~Ender() { TIFFRGBAImageEnd(img); }
  } ender{&img};
  // Rows in the order they are stored: the caller turns the result upright.
  img.req_orientation = img.orientation;
  const uint32_t width = img.width, height = img.height;
  if (const QString why = pastLimits(width, height); !why.isEmpty()) return failed(why);
  // The band is the tile height for tiled files and the rows per strip otherwise; clamping keeps a
  // missing or oversized value between 1 and the picture's height.
  uint32_t band = 0;
  if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  band = std::clamp<uint32_t>(band, 1, height);
  // The band's rows in 32 bits; libtiff's own buffer for the strip or tile
  // is bounded by its allocation limit.
  if (const QString why = pastBudget(qint64(width) * band * 4); !why.isEmpty()) return failed(why);
  // Without alpha every pixel's alpha is forced to 255 below, and the averager is told so.
  const bool alpha = img.alpha != 0;
  image::BlockAverager averager(QSize(int(width), int(height)), factor, alpha);
  if (averager.isNull()) return ImageResult::failure(QStringLiteral("There is not enough memory to decode the picture."));
  // One band of pixels as TIFFRGBAImageGet delivers them, plus one row of QRgb for the averager.
  std::vector<uint32_t> raster(size_t(width) * band);
  std::vector<QRgb> line(width);
  for (uint32_t row = 0; row < height; row += band) {
    const uint32_t rows = std::min(band, height - row);
    // row_offset sets where each call starts; the last band may be shorter, e.g. a height of 100
    // in 16-row bands ends with 4 rows at row 96.
    img.row_offset = int(row);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.data(), width, rows)) return failed(reason(file, "a strip cannot be read"));
    for (uint32_t y = 0; y < rows; ++y) {
      const uint32_t* in = raster.data() + size_t(y) * width;
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = in[x];
        // TIFFGetR/G/B/A pick the channels out of libtiff's packed word; they are already
        // premultiplied, so they go into qRgba unchanged.
        line[x] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), alpha ? int(TIFFGetA(p)) : 255);
      }
      averager.addRow(line.data());
    }
  }
  return {averager.result(), {}};
}

// Gray or RGB samples, with or without alpha, as 16- or 32-bit floats: one
// strip or one row of tiles at a time, each sample clamped to 0..1.
ImageResult readFloats(TIFF* tif, MemoryFile& file, int factor) {
  uint32_t width = 0, height = 0;
  // Tags that are absent keep these defaults: one gray sample, contiguous.
  uint16_t bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  const int colours = rgb ? 3 : 1;
  // Only 16- or 32-bit contiguous gray or RGB with at most one extra sample, taken as alpha,
  // passes: 4 samples of RGB means RGBA, 2 of gray means gray plus alpha.
  if ((bits != 16 && bits != 32) || planar != PLANARCONFIG_CONTIG || samples < colours || samples > colours + 1 ||
      (!rgb && photometric != PHOTOMETRIC_MINISBLACK) || width == 0 || height == 0)
    return failed(QStringLiteral("floating-point samples in a layout this program does not read"));
  if (const QString why = pastLimits(width, height); !why.isEmpty()) return failed(why);
  const bool alpha = samples > colours;
  // Alpha counts as premultiplied only when the first extra sample is tagged associated; otherwise
  // the colours are multiplied by it below.
  bool associated = false;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  if (alpha && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
    associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
  // Reads sample i of a pixel as a native 32-bit or half float through memcpy; NaN and infinities
  // become 0, other values are clamped to 0..1.
  const auto sampleAt = [bits](const unsigned char* p, size_t i) {
    float v;
    if (bits == 32) std::memcpy(&v, p + i * 4, 4);
    else {
      qfloat16 h;
      std::memcpy(&h, p + i * 2, 2);
      v = float(h);
    }
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  };
  // E.g. 0.5 × 255 = 127.5 rounds to 128.
  const auto toByte = [](float v) { return int(std::lround(v * 255.0f)); };
  // E.g. RGBA at 16 bits takes 4 × 16 / 8 = 8 bytes a pixel.
  const size_t pixelBytes = size_t(samples) * bits / 8;
  // Turns `count` pixels of samples into premultiplied 32-bit pixels.
  const auto convert = [&](const unsigned char* in, QRgb* out, uint32_t count) {
    for (uint32_t x = 0; x < count; ++x) {
      const unsigned char* p = in + x * pixelBytes;
      float c[3];
      // For gray, sample 0 fills all three channels.
      for (int i = 0; i < 3; ++i) c[i] = sampleAt(p, size_t(rgb ? i : 0));
      const float a = alpha ? sampleAt(p, size_t(colours)) : 1.0f;
      if (alpha && !associated)
        for (float& v : c) v *= a;
      const int a8 = toByte(a);
      // Each colour is capped at the alpha byte so the pixel stays a valid premultiplied value: an
      // associated colour of 0.6 with alpha 0.5 gives 128, not 153.
      out[x] = qRgba(std::min(toByte(c[0]), a8), std::min(toByte(c[1]), a8), std::min(toByte(c[2]), a8), a8);
    }
  };
  image::BlockAverager averager(QSize(int(width), int(height)), factor, alpha);
  if (averager.isNull()) return ImageResult::failure(QStringLiteral("There is not enough memory to decode the picture."));
  std::vector<QRgb> line(width);
  if (!TIFFIsTiled(tif)) {
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A missing rows-per-strip tag yields a value larger than the picture, which the clamp brings
    // down to the height.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    // Sized by the rows read from it, not by libtiff's strip size, which
    // may count other rows than those.
    const qint64 stripBytes = qint64(rowsPerStrip) * width * qint64(pixelBytes);
    if (const QString why = pastBudget(stripBytes); !why.isEmpty()) return failed(why);
    std::vector<unsigned char> strip(static_cast<size_t>(stripBytes));
    for (uint32_t row = 0; row < height; row += rowsPerStrip) {
      const uint32_t rows = std::min(rowsPerStrip, height - row);
      // TIFFComputeStrip maps the band's first row to its strip, and the size asked for covers
      // only the rows of this band, so the last strip reads fewer bytes.
      if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), strip.data(),
                               tmsize_t(size_t(rows) * width * pixelBytes)) < 0)
        return failed(reason(file, "a strip cannot be read"));
      for (uint32_t y = 0; y < rows; ++y) {
        convert(strip.data() + size_t(y) * width * pixelBytes, line.data(), width);
        averager.addRow(line.data());
      }
    }
    return {averager.result(), {}};
  }
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
  if (tileWidth == 0 || tileHeight == 0) return failed(QStringLiteral("tiles without a size"));
  const qint64 tileBytes = qint64(TIFFTileSize64(tif));
  // A tile smaller than its width × height × pixel bytes would let convert read past the buffer,
  // so such files are refused.
  if (tileBytes < qint64(tileWidth) * tileHeight * qint64(pixelBytes))
    return failed(reason(file, "tiles of a size that does not match their samples"));
  // The budget counts one tile plus the band of converted rows it fills.
  if (const QString why = pastBudget(tileBytes + qint64(width) * std::min(tileHeight, height) * 4); !why.isEmpty())
    return failed(why);
  std::vector<unsigned char> tile(static_cast<size_t>(tileBytes));
  // One row of tiles is assembled here, each tile's columns placed at its own column, before the
  // band's rows go to the averager in order.
  std::vector<QRgb> band(size_t(width) * std::min(tileHeight, height));
  for (uint32_t row = 0; row < height; row += tileHeight) {
    const uint32_t rows = std::min(tileHeight, height - row);
    for (uint32_t col = 0; col < width; col += tileWidth) {
      if (TIFFReadTile(tif, tile.data(), col, row, 0, 0) < 0) return failed(reason(file, "a tile cannot be read"));
      // Edge tiles are stored at full size: with width 300 and 256-wide tiles the second tile
      // converts 44 columns, while its rows are still stepped by tileWidth.
      const uint32_t cols = std::min(tileWidth, width - col);
      for (uint32_t y = 0; y < rows; ++y)
        convert(tile.data() + size_t(y) * tileWidth * pixelBytes, band.data() + size_t(y) * width + col, cols);
    }
    for (uint32_t y = 0; y < rows; ++y) averager.addRow(band.data() + size_t(y) * width);
  }
  return {averager.result(), {}};
}

}  // namespace

ImageResult decodeReduced(const QByteArray& bytes, int factor) {
  // Declared before the handle, so the handle is closed before the MemoryFile goes away.
  MemoryFile file{bytes.constData(), toff_t(bytes.size()), 0, {}};
  const TiffHandle tif = open(&file);
  if (!tif) return failed(reason(file, "its header cannot be read"));
  // No sample-format tag means unsigned integers, which go through the RGBA reader.
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  ImageResult out = sampleFormat == SAMPLEFORMAT_IEEEFP ? readFloats(tif.get(), file, factor)
                                                        : readThroughRgba(tif.get(), file, factor);
  if (out.ok()) out.image.setColorSpace(colourSpaceOf(tif.get()));
  return out;
}

}  // namespace tessaly::tiff_strip_decoder
