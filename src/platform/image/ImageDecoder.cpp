#include "platform/image/ImageDecoder.h"

#include "platform/HandedFile.h"

#include "platform/image/BlockAverager.h"
#include "platform/image/BmpBandDecoder.h"
#include "platform/image/GifRowDecoder.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/ImageStructure.h"
#include "platform/image/ImageUtilities.h"
#include "platform/image/PhotoKinds.h"
#include "platform/image/PngRowDecoder.h"
#include "platform/image/RawDecoder.h"
#include "platform/image/TiffStripDecoder.h"
#include "platform/image/WebPDecoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

#include <mutex>
#include <optional>

namespace tessaly {
namespace {

using namespace tessaly::image;
using image_structure::PhotoFormat;
using image_structure::formatName;

// Qt refuses any picture needing more memory than its allocation limit
// (256 MB by default). Our own size checks come first; raise Qt's limit to
// what the pixel cap needs in the widest form a decoder produces, so that a
// 16-bit picture within the cap decodes instead of failing as unreadable.
void raiseQtAllocationLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int neededMb = int(kMaxPixelCount * kMaxDecodedBytesPerPixel / (1024 * 1024)) + 64;
    if (QImageReader::allocationLimit() < neededMb) QImageReader::setAllocationLimit(neededMb);
  });
}

// Qt's name for the decoder of a photo format; empty when the format is not
// one a photo import takes or no decoder for it is installed (HEIF comes
// from an optional plugin).
QByteArray qtDecoderFor(PhotoFormat format) {
  switch (format) {
    case PhotoFormat::Jpeg: return "jpeg";
    case PhotoFormat::Png: return "png";
    case PhotoFormat::Gif: return "gif";
    case PhotoFormat::Bmp: return "bmp";
    case PhotoFormat::Tiff: return "tiff";
    case PhotoFormat::WebP: return "webp";
    case PhotoFormat::Heif: return PhotoKinds::heifReaderName();
    case PhotoFormat::None: break;
  }
  return {};
}

QString notAPhotoError() {
  return QStringLiteral("The file is not a photo of a kind this program imports (%1).")
      .arg(PhotoKinds::text());
}

QString sizeLimitError(QSize declared) {
  const long long pixels = (long long)declared.width() * declared.height();
  if (declared.width() > kMaxSide || declared.height() > kMaxSide || pixels > kMaxPixelCount)
    return QStringLiteral("The picture declares %1 x %2 pixels, more than this program reads.")
        .arg(declared.width())
        .arg(declared.height());
  if (declared.width() <= 0 || declared.height() <= 0)
    return QStringLiteral("The picture declares no pixels.");
  return {};
}

QImage applyTransformation(const QImage& image, QImageIOHandler::Transformations t) {
  // Mirroring comes first, then the quarter turn clockwise, as the stored
  // orientation codes describe.
  QImage out = image;
  const bool mirror = t & QImageIOHandler::TransformationMirror;
  const bool flip = t & QImageIOHandler::TransformationFlip;
  if (mirror || flip) out = out.mirrored(mirror, flip);
  if (t & QImageIOHandler::TransformationRotate90) out = out.transformed(QTransform().rotate(90));
  return out;
}

// Brings every decoded picture to the one form the rest of the program
// expects: 32-bit, premultiplied when it has alpha, sRGB, at most maxSide.
// fullSize is the picture's own size when it arrives already reduced by
// whole blocks: the result's size follows from it, since a reduction rounds
// its edge blocks up and would otherwise stretch the picture by a pixel.
QImage normalised(QImage image, int maxSide, QSize fullSize = {}) {
  const QSize target = sizeFittedWithin(fullSize.isValid() ? fullSize : image.size(), maxSide);
  image = reducedByBlocks(image, maxSide);
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
  if (!image.isNull() && image.size() != target)
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QColorSpace space = image.colorSpace();
  if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
    image.convertToColorSpace(QColorSpace::SRgb);
  return image;
}

QString extensionOf(const QString& nameHint) { return QFileInfo(nameHint).suffix(); }

// A file with a camera raw name goes to the raw developer only when its bytes
// could be camera raw: TIFF-structured (NEF, CR2, ARW, SRW, DNG) or of no kind
// the common readers know (RAF). A JPEG or PNG that merely carries a raw name
// is read as what its content is.
bool readsAsCameraRaw(const QByteArray& bytes, const QString& nameHint) {
  if (!PhotoKinds::isCameraRawExtension(extensionOf(nameHint))) return false;
  const image_structure::PhotoFormat format = image_structure::photoFormatOf(bytes);
  return format == image_structure::PhotoFormat::None || format == image_structure::PhotoFormat::Tiff;
}

// What the checks before decoding found: the size of the picture the
// decoder will allocate, its orientation, and the reason to stop, if any.
struct Inspection {
  QString error;
  QSize allocated;
  QImageIOHandler::Transformations transformation;
};

// The memory a reader holds while it decodes, besides the file's bytes and
// the picture it hands back, worked out from the file. The row, strip and
// scaled readers hold a few rows or one strip; what is counted here is what
// a mode must hold whole.
qint64 workingMemory(PhotoFormat format, const QByteArray& bytes, QSize size) {
  const qint64 pixels = qint64(size.width()) * size.height();
  switch (format) {
    case PhotoFormat::Jpeg: return image_structure::jpegCoefficientBufferBytes(bytes);
    case PhotoFormat::Bmp:
      // Run-length bitmaps are decoded whole by Qt, a byte a pixel.
      return bmp_band_decoder::isUncompressed(bytes) ? 0 : pixels;
    case PhotoFormat::Tiff: {
      const image_structure::TiffLayout tiff = image_structure::tiffLayout(bytes);
      // One strip or tile of samples, its band of rows in 32 bits, and the
      // coefficients of a progressive JPEG inside it.
      return tiff.decodedPieceBytes() + tiff.width * tiff.pieceHeight * 4 + tiff.jpegCoefficientBytes;
    }
    case PhotoFormat::WebP: {
      const image_structure::WebPLayout webp = image_structure::webpLayout(bytes);
      // A lossless picture is decoded whole (its codes refer back to any
      // earlier pixel). A lossy one's alpha plane is held whole, a byte a
      // pixel, with its own lossless decoding beside it: another byte a
      // pixel when the plane is colour-indexed, 4 (32-bit pixels of the
      // whole plane) when it is not. An animated file is composed on a full
      // canvas: libwebp's canvas and previous frame and Qt's copy, 4 bytes a
      // pixel each, with a frame's unindexed alpha plane beside them while
      // it decodes (measured: 12.1 and 13.0 bytes a pixel).
      const qint64 unindexedAlpha = webp.alphaWithoutIndex ? 1 : 0;
      if (webp.animated) return pixels * (12 + unindexedAlpha);
      if (webp.lossless) return pixels * 4;
      if (!webp.alpha) return 0;
      return pixels * (webp.alphaWithoutIndex ? 5 : 2);
    }
    case PhotoFormat::Heif: return pixels * 4;
    case PhotoFormat::Png:  // rows; an interlaced picture's sums are sized to fit
    case PhotoFormat::Gif:
    case PhotoFormat::None: break;
  }
  return 0;
}

QString overBudgetError(QSize size, qint64 bytes) {
  const auto mib = [](qint64 b) { return (b + (1 << 20) - 1) >> 20; };
  return QStringLiteral("Decoding this picture of %1 x %2 pixels would take %3 MiB of memory, more than the %4 MiB "
                        "this program allows for one picture.")
      .arg(size.width())
      .arg(size.height())
      .arg(mib(bytes))
      .arg(mib(kDecodeMemoryBudget));
}

// The most scans a JPEG stream of the file holds (a TIFF's JPEG-compressed
// strips or tiles are each one), with the refusal when past the bound.
QString tooManyScansError(PhotoFormat format, const QByteArray& bytes) {
  const int scans = format == PhotoFormat::Jpeg   ? image_structure::jpegScanCount(bytes)
                    : format == PhotoFormat::Tiff ? image_structure::tiffLayout(bytes).jpegScans
                                                  : 0;
  if (scans <= kMaxJpegScans) return {};
  const QString what = format == PhotoFormat::Jpeg ? QStringLiteral("The JPEG file has %1 scans")
                                                   : QStringLiteral("The TIFF file has a JPEG part of %1 scans");
  return QStringLiteral("%1, more than the %2 any photo encoder writes: the file is damaged or made to be slow to "
                        "read.")
      .arg(what.arg(scans))
      .arg(kMaxJpegScans);
}

// Checks a common-format file before any pixel is decoded: its kind by its
// content, its whole structure (every length field against the bytes
// present), the size the decoder will allocate against the pixel cap, and
// the memory its reader must hold against the decode budget. The Qt reader
// is set up for the file's decoder alone; the headers of PNG, GIF and BMP
// files are read here, never by a library.
Inspection inspect(const QByteArray& bytes, QImageReader& reader) {
  Inspection out;
  const PhotoFormat format = image_structure::photoFormatOf(bytes);
  const QByteArray decoder = qtDecoderFor(format);
  if (decoder.isEmpty()) {
    out.error = notAPhotoError();
    return out;
  }
  reader.setFormat(decoder);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(false);
  // The data must be whole, and able to stand for the size the header
  // claims, before anything is decoded. A damaged file is reported as such
  // wherever reading it stops; only a size past the limits says more.
  const QString damage = image_structure::damageIn(bytes);
  QSize declared;
  const bool animatedWebP = format == PhotoFormat::WebP && image_structure::webpLayout(bytes).animated;
  if (format == PhotoFormat::Png || format == PhotoFormat::Gif || format == PhotoFormat::Bmp || animatedWebP) {
    // Read here from the header: Qt's readers of these kinds would read
    // more than a header to answer (every chunk before a PNG's pixels, every
    // frame of a GIF; an animated WebP's whole canvas is allocated), and its
    // BMP reader answers a negative height for rows stored top first. A GIF
    // counts as large as the screen widened by its first frame, whatever
    // part of the frame is shown.
    declared = format == PhotoFormat::Png   ? image_structure::pngSize(bytes)
               : format == PhotoFormat::Gif ? image_structure::gifCanvasSize(bytes)
               : animatedWebP               ? image_structure::webpLayout(bytes).canvas
                                            : bmp_band_decoder::pictureSize(bytes);
    if (!declared.isValid()) {
      out.error = damage.isEmpty() ? QStringLiteral("The %1 file cannot be read.").arg(formatName(format)) : damage;
      return out;
    }
  } else {
    // Qt's readers of the other kinds see the file only once its chunks and
    // strips are known to lie inside it.
    if (!damage.isEmpty() && (format == PhotoFormat::Tiff || format == PhotoFormat::WebP)) {
      out.error = damage;
      return out;
    }
    if (!reader.canRead()) {
      out.error = damage.isEmpty() ? QStringLiteral("The %1 file cannot be read.").arg(formatName(format)) : damage;
      return out;
    }
    declared = reader.size();
  }
  if (!declared.isValid()) {
    out.error = damage.isEmpty() ? QStringLiteral("The picture's size cannot be read from the file.") : damage;
    return out;
  }
  if (const QString tooBig = sizeLimitError(declared); !tooBig.isEmpty()) {
    out.error = tooBig;
    return out;
  }
  if (!damage.isEmpty()) {
    out.error = damage;
    return out;
  }
  if (format == PhotoFormat::Tiff || format == PhotoFormat::WebP || format == PhotoFormat::Heif) {
    // Zero bytes padding a WebP's coded data do not count as data.
    const qint64 data = format == PhotoFormat::WebP ? image_structure::webpLayout(bytes).dataBytes : bytes.size();
    const double pixels = double(declared.width()) * double(declared.height());
    if (pixels > double(data) * double(kMaxPixelsPerFileByte)) {
      out.error = QStringLiteral("The %1 file holds too little data for a picture of %2 x %3 pixels.")
                      .arg(formatName(format))
                      .arg(declared.width())
                      .arg(declared.height());
      return out;
    }
  }
  if (const QString scans = tooManyScansError(format, bytes); !scans.isEmpty()) {
    out.error = scans;
    return out;
  }
  if (const qint64 memory = workingMemory(format, bytes, declared); memory > kDecodeMemoryBudget) {
    out.error = overBudgetError(declared, memory);
    return out;
  }
  out.allocated = declared;
  if (format != PhotoFormat::Png && format != PhotoFormat::Gif && format != PhotoFormat::Bmp)
    out.transformation = reader.transformation();
  return out;
}

// The readers of this program's own that decode at a reduced size: PNG, GIF
// and uncompressed BMP by rows, TIFF by strips or tiles, still WebP scaled
// inside libwebp. Null when the file is left to Qt's reader (JPEG, which Qt
// decodes scaled; run-length BMP, animated WebP, HEIF, within the budget).
// *size comes in as the size the checks found and goes out as the size of
// the picture the reader shrank (a GIF's canvas can be smaller than the
// bound the checks take for it).
std::optional<ImageResult> decodeReduced(const QByteArray& bytes, QSize* size, int maxSide) {
  const int factor = blockFactor(*size, maxSide);
  switch (image_structure::photoFormatOf(bytes)) {
    case PhotoFormat::Png: return png_row_decoder::decodeReduced(bytes, factor);
    case PhotoFormat::Gif: return gif_row_decoder::decodeReduced(bytes, maxSide, size);
    case PhotoFormat::Tiff: return tiff_strip_decoder::decodeReduced(bytes, factor);
    case PhotoFormat::Bmp:
      if (bmp_band_decoder::isUncompressed(bytes)) return bmp_band_decoder::decodeReduced(bytes, factor);
      break;
    case PhotoFormat::WebP:
      if (!image_structure::webpLayout(bytes).animated)
        return webp_decoder::decodeAt(bytes, sizeFittedWithin(*size, maxSide));
      break;
    default: break;
  }
  return std::nullopt;
}

ImageResult decodeCommon(const QByteArray& bytes, const DecodeOptions& options) {
  raiseQtAllocationLimit();
  QByteArray data = bytes;  // shared, not copied
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const Inspection inspection = inspect(bytes, reader);
  if (!inspection.error.isEmpty()) return ImageResult::failure(inspection.error);
  const QImageIOHandler::Transformations transformation = inspection.transformation;

  if (options.allowEmbeddedThumbnail && image_structure::looksLikeJpeg(bytes)) {
    const QByteArray thumb = image_structure::jpegExifThumbnail(bytes);
    if (!thumb.isEmpty()) {
      // The thumbnail shares the main picture's orientation, stored once. It
      // is decoded with every check of a picture of its own, and no larger
      // than the caller keeps.
      DecodeOptions inner;
      inner.maxSide = options.maxSide > 0 ? options.maxSide : kThumbnailSourceMaxSide;
      ImageResult small = ImageDecoder::decodeData(thumb, inner);
      if (small.ok()) {
        small.image = applyTransformation(normalised(small.image, options.maxSide), transformation);
        return small;
      }
      // A broken thumbnail is no reason to fail: decode the picture itself.
    }
  }

  // The JPEG decoder shrinks while decoding (by 1/2, 1/4 or 1/8 in its DCT),
  // so a huge photo costs what its reduced size does; the readers above
  // shrink as their rows, strips or macroblocks come. What is left to Qt
  // decodes at its own size and form within the budget, and normalised()
  // shrinks that a band at a time.
  QSize fullSize = inspection.allocated;
  const auto upright = [transformation](QSize size) {
    return transformation & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
  };
  if (std::optional<ImageResult> reduced = decodeReduced(bytes, &fullSize, options.maxSide)) {
    if (reduced->ok()) {
      reduced->image = applyTransformation(normalised(reduced->image, options.maxSide, fullSize), transformation);
      reduced->sourceSize = upright(fullSize);
    }
    return *reduced;
  }
  const QSize target = sizeFittedWithin(inspection.allocated, options.maxSide);
  if (target != inspection.allocated && image_structure::looksLikeJpeg(bytes)) reader.setScaledSize(target);
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return ImageResult::failure(
        QStringLiteral("The picture cannot be decoded: %1.").arg(reader.errorString()));
  // Turned last, on the small picture: the longer side is the same either way.
  return {applyTransformation(normalised(std::move(image), options.maxSide), transformation), {},
          upright(inspection.allocated)};
}

}  // namespace

ImageResult ImageDecoder::decodeData(const QByteArray& bytes, const DecodeOptions& options,
                                     const QString& nameHint) {
  if (bytes.isEmpty()) return ImageResult::failure(QStringLiteral("The file is empty."));
  if (bytes.size() > kMaxFileBytes)
    return ImageResult::failure(QStringLiteral("The file is larger than this program reads."));
  if (readsAsCameraRaw(bytes, nameHint)) {
    if (options.allowEmbeddedThumbnail) {
      ImageResult preview = raw_decoder::embeddedPreview(bytes);
      if (preview.ok()) {
        preview.image = normalised(preview.image, options.maxSide);
        return preview;
      }
    }
    ImageResult developed = raw_decoder::decode(bytes, options.maxSide);
    if (developed.ok()) developed.image = normalised(developed.image, options.maxSide);
    return developed;
  }
  return decodeCommon(bytes, options);
}

ImageResult ImageDecoder::decodeFile(const QString& path, const DecodeOptions& options) {
  QFile file(path);
  if (!handed_file::openForReading(&file))
    return ImageResult::failure(
        QStringLiteral("The file %1 cannot be opened: %2.").arg(path, file.errorString()));
  if (file.size() > kMaxFileBytes)
    return ImageResult::failure(QStringLiteral("The file is larger than this program reads."));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return ImageResult::failure(
        QStringLiteral("The file %1 cannot be read: %2.").arg(path, file.errorString()));
  return decodeData(bytes, options, path);
}

QSize ImageDecoder::uprightSize(const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return QSize();
  };
  QFile file(path);
  if (!handed_file::openForReading(&file)) return fail(file.errorString());
  if (file.size() > kMaxFileBytes) return fail(QStringLiteral("The file is larger than this program reads."));
  return uprightSizeOfData(file.readAll(), path, error);
}

QSize ImageDecoder::uprightSizeOfData(const QByteArray& bytes, const QString& nameHint, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return QSize();
  };
  if (readsAsCameraRaw(bytes, nameHint)) return raw_decoder::uprightSize(bytes, error);
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const Inspection inspection = inspect(bytes, reader);
  if (!inspection.error.isEmpty()) return fail(inspection.error);
  if (inspection.transformation & QImageIOHandler::TransformationRotate90) return inspection.allocated.transposed();
  return inspection.allocated;
}

}  // namespace tessaly
