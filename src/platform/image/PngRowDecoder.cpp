#include "platform/image/PngRowDecoder.h"

#include "platform/image/BlockAverager.h"
#include "platform/image/ImageConstants.h"

#include <QColorSpace>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessaly::png_row_decoder {
namespace {

// libpng reports errors by jumping back to the setjmp of the function that
// called it (readHeader, readRows, readPasses), past libpng's own frames and
// the callbacks below, none of which holds a C++ object: every C++ object
// (buffers, the averager, the result) lives in decodeReduced, which only
// calls those functions and sees their failure as a plain return.
struct PngSource {
  const unsigned char* data;
  size_t size;
  size_t pos;
  char message[256];
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->pos) png_error(png, "the file ends before its picture does");
  std::memcpy(out, source->data + source->pos, length);
  source->pos += length;
}

void onError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

// Warnings (an ancillary chunk with a bad checksum, an unusable colour
// profile) do not stop the picture; the chunk is left out.
void onWarning(png_structp, png_const_charp) {}

struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
  int passes;  // 1, or 7 when interlaced
  bool alpha;
  size_t rowBytes;
  png_bytep icc;  // owned by the info struct
  png_uint_32 iccLength;
  bool srgb;
  double gamma;  // 0 when the file states none
  bool chromaticities;
  double white[2], red[2], green[2], blue[2];  // CIE x, y
};

// Reads the chunks before the pixel data and sets the transforms that turn
// every kind of PNG into 8-bit RGBA rows.
bool readHeader(png_structp png, png_infop info, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, png_uint_32(image::kMaxSide), png_uint_32(image::kMaxSide));
  // Only the chunks that make the picture are read into memory: text,
  // metadata and private chunks are skipped as they pass (a length field can
  // claim gigabytes), and a colour profile may not inflate past the bound.
  png_set_chunk_malloc_max(png, png_alloc_size_t(image::kMaxPngAncillaryChunkBytes));
  static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0eXIf\0sPLT\0hIST\0pCAL\0sCAL\0tIME\0bKGD\0pHYs\0oFFs\0sBIT\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, int(sizeof kSkipped / 5));
  png_read_info(png, info);
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &header->width, &header->height, &depth, &colourType, &interlace, nullptr, nullptr);
  // An interlaced picture comes in seven passes, each over the whole
  // picture: libpng hands every pass's rows with that pass's pixels in
  // place, and the caller adds just those.
  header->passes = interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png);
  header->alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  // Palette to RGB, gray below 8 bits to 8 bits, a transparent colour to
  // alpha; 16-bit samples rounded to 8 bits; gray to RGB; a fourth byte for
  // opaque pictures so every row has the same form.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  if (!header->alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Colours are kept as stored, with the file's colour space attached.
  png_charp name = nullptr;
  int compression = 0;
  header->icc = nullptr;
  header->iccLength = 0;
  if (!png_get_iCCP(png, info, &name, &compression, &header->icc, &header->iccLength)) header->icc = nullptr;
  int intent = 0;
  header->srgb = png_get_sRGB(png, info, &intent) != 0;
  header->gamma = 0;
  if (!png_get_gAMA(png, info, &header->gamma)) header->gamma = 0;
  header->chromaticities = png_get_cHRM(png, info, &header->white[0], &header->white[1], &header->red[0],
                                        &header->red[1], &header->green[0], &header->green[1], &header->blue[0],
                                        &header->blue[1]) != 0;
  png_read_update_info(png, info);
  header->rowBytes = png_get_rowbytes(png, info);
  return true;
}

// Turns one row of 8-bit RGBA (or RGBX) samples into 32-bit pixels, from
// column x0 in steps of `step`.
void toPixels(const PngHeader* header, png_const_bytep row, QRgb* line, png_uint_32 x0, png_uint_32 step) {
  for (png_uint_32 x = x0; x < header->width; x += step) {
    const png_byte* p = row + size_t(x) * 4;
    line[x] = header->alpha ? qPremultiply(qRgba(p[0], p[1], p[2], p[3])) : qRgb(p[0], p[1], p[2]);
  }
}

// Reads every row of a picture that is not interlaced, top to bottom.
bool readRows(png_structp png, const PngHeader* header, png_bytep row, QRgb* line, image::BlockAverager* averager) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (png_uint_32 y = 0; y < header->height; ++y) {
    png_read_row(png, row, nullptr);
    toPixels(header, row, line, 0, 1);
    averager->addRow(line);
  }
  return true;
}

// Reads the seven passes of an interlaced picture: libpng is asked for
// every row in every pass and fills in only the pass's own pixels.
bool readPasses(png_structp png, const PngHeader* header, png_bytep row, QRgb* line,
                image::ScatteredBlockAverager* averager) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < header->passes; ++pass) {
    const png_uint_32 x0 = PNG_PASS_START_COL(pass), step = PNG_PASS_COL_OFFSET(pass);
    for (png_uint_32 y = 0; y < header->height; ++y) {
      png_read_row(png, row, nullptr);
      if (!PNG_ROW_IN_INTERLACE_PASS(y, pass)) continue;
      toPixels(header, row, line, x0, step);
      averager->addPixels(int(y), line, int(x0), int(step));
    }
  }
  return true;
}

// The colour space the file states, as Qt's own PNG decoder reads it: an
// ICC profile, else the sRGB chunk, else the stated gamma on the stated
// chromaticities (sRGB's primaries when none are stated). Samples are left
// as stored; the caller converts them to sRGB.
QColorSpace colourSpaceOf(const PngHeader& header) {
  if (header.icc && header.iccLength > 0) {
    const QColorSpace profile = QColorSpace::fromIccProfile(
        QByteArray(reinterpret_cast<const char*>(header.icc), qsizetype(header.iccLength)));
    if (profile.isValid()) return profile;
  }
  if (header.srgb) return QColorSpace(QColorSpace::SRgb);
  if (header.gamma <= 0) return {};
  const float exponent = float(1.0 / header.gamma);
  if (header.chromaticities) {
    const QColorSpace stated(QPointF(header.white[0], header.white[1]), QPointF(header.red[0], header.red[1]),
                             QPointF(header.green[0], header.green[1]), QPointF(header.blue[0], header.blue[1]),
                             QColorSpace::TransferFunction::Gamma, exponent);
    if (stated.isValid()) return stated;
  }
  return QColorSpace(QColorSpace::Primaries::SRgb, exponent);
}

ImageResult damaged(const char* why) {
  return ImageResult::failure(QStringLiteral("The PNG file is cut off or damaged (%1).").arg(QString::fromUtf8(why)));
}

// Frees libpng's structures however the decoding ends.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

ImageResult decodeReduced(const QByteArray& bytes, int factor) {
  PngSource source{reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), 0, {}};
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
  if (!reader.png) return ImageResult::failure(QStringLiteral("The PNG decoder could not be started."));
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return ImageResult::failure(QStringLiteral("The PNG decoder could not be started."));
  png_set_read_fn(reader.png, &source, readFromMemory);

  PngHeader header{};
  if (!readHeader(reader.png, reader.info, &header)) return damaged(source.message);
  if (header.rowBytes != size_t(header.width) * 4) return damaged("unexpected row layout");

  const QSize size(int(header.width), int(header.height));
  std::vector<png_byte> row(header.rowBytes);
  std::vector<QRgb> line(header.width);
  const QString noMemory = QStringLiteral("There is not enough memory to decode the picture.");
  QImage out;
  if (header.passes == 1) {
    image::BlockAverager averager(size, factor, header.alpha);
    if (averager.isNull()) return ImageResult::failure(noMemory);
    if (!readRows(reader.png, &header, row.data(), line.data(), &averager)) return damaged(source.message);
    out = averager.result();
  } else {
    // The seven passes' sums are held for the whole result (16 bytes a
    // pixel): the factor grows until they fit the decode budget.
    while (factor < image::ScatteredBlockAverager::kMaxScatteredFactor &&
           image::ScatteredBlockAverager::bytesFor(size, factor) > image::kDecodeMemoryBudget)
      ++factor;
    image::ScatteredBlockAverager averager(size, factor, header.alpha);
    if (averager.isNull()) return ImageResult::failure(noMemory);
    if (!readPasses(reader.png, &header, row.data(), line.data(), &averager)) return damaged(source.message);
    out = averager.result();
  }
  out.setColorSpace(colourSpaceOf(header));
  return {out, {}};
}

}  // namespace tessaly::png_row_decoder
