#include "platform/image/ImageDecoder.h"

#include "platform/image/ImageConstants.h"
#include "platform/image/ImageStructure.h"
#include "platform/image/ImageUtilities.h"
#include "platform/image/RawDecoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

#include <mutex>

namespace tessaly {
namespace {

using namespace tessaly::image;

// Qt refuses any picture needing more memory than its allocation limit
// (256 MB by default, about 64 megapixels). Our own size check comes first;
// raise Qt's limit to match it so that large but legitimate photos pass.
void raiseQtAllocationLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int neededMb = int(kMaxPixelCount * 4 / (1024 * 1024)) + 64;
    if (QImageReader::allocationLimit() < neededMb) QImageReader::setAllocationLimit(neededMb);
  });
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
QImage normalised(QImage image, int maxSide) {
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
  image = scaledToMaxSide(image, maxSide);
  const QColorSpace space = image.colorSpace();
  if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
    image.convertToColorSpace(QColorSpace::SRgb);
  return image;
}

QString extensionOf(const QString& nameHint) { return QFileInfo(nameHint).suffix(); }

ImageResult decodeCommon(const QByteArray& bytes, const DecodeOptions& options) {
  raiseQtAllocationLimit();
  QByteArray data = bytes;  // shared, not copied
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  // The data must be whole, and able to stand for the size the header
  // claims, before anything is decoded. A damaged file is reported as such
  // wherever reading it stops; only a size past the limits says more.
  const QString damage = image_structure::damageIn(bytes);
  if (!reader.canRead())
    return ImageResult::failure(damage.isEmpty() ? QStringLiteral("The file is not a picture this program can read.")
                                                 : damage);
  const QSize declared = reader.size();
  if (!declared.isValid())
    return ImageResult::failure(damage.isEmpty() ? QStringLiteral("The picture's size cannot be read from the file.")
                                                 : damage);
  if (const QString tooBig = sizeLimitError(declared); !tooBig.isEmpty())
    return ImageResult::failure(tooBig);
  if (!damage.isEmpty()) return ImageResult::failure(damage);
  const QImageIOHandler::Transformations transformation = reader.transformation();

  if (options.allowEmbeddedThumbnail && image_structure::looksLikeJpeg(bytes)) {
    const QByteArray thumb = image_structure::jpegExifThumbnail(bytes);
    if (!thumb.isEmpty()) {
      // The thumbnail shares the main picture's orientation, stored once.
      DecodeOptions inner;
      ImageResult small = ImageDecoder::decodeData(thumb, inner);
      if (small.ok()) {
        small.image = normalised(applyTransformation(small.image, transformation), options.maxSide);
        return small;
      }
      // A broken thumbnail is no reason to fail: decode the picture itself.
    }
  }

  // Decoders that can shrink while decoding (JPEG) do it for a scaled size.
  const QSize target = sizeFittedWithin(declared, options.maxSide);
  if (target != declared) reader.setScaledSize(target);
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return ImageResult::failure(
        QStringLiteral("The picture cannot be decoded: %1.").arg(reader.errorString()));
  return {normalised(applyTransformation(image, transformation), options.maxSide), {}};
}

}  // namespace

bool ImageDecoder::isCameraRawExtension(const QString& suffix) {
  static const QStringList kRaw = {QStringLiteral("nef"), QStringLiteral("cr2"),
                                   QStringLiteral("arw"), QStringLiteral("raf"),
                                   QStringLiteral("srw")};
  return kRaw.contains(suffix.toLower());
}

ImageResult ImageDecoder::decodeData(const QByteArray& bytes, const DecodeOptions& options,
                                     const QString& nameHint) {
  if (bytes.isEmpty()) return ImageResult::failure(QStringLiteral("The file is empty."));
  if (bytes.size() > kMaxFileBytes)
    return ImageResult::failure(QStringLiteral("The file is larger than this program reads."));
  if (isCameraRawExtension(extensionOf(nameHint))) {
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
  if (!file.open(QIODevice::ReadOnly))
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
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  if (isCameraRawExtension(QFileInfo(path).suffix())) {
    if (file.size() > kMaxFileBytes) return fail(QStringLiteral("The file is too large."));
    return raw_decoder::uprightSize(file.readAll(), error);
  }
  QImageReader reader(&file);
  reader.setAutoTransform(false);
  const QSize declared = reader.size();
  if (!declared.isValid()) return fail(QStringLiteral("The picture's size cannot be read."));
  if (const QString tooBig = sizeLimitError(declared); !tooBig.isEmpty()) return fail(tooBig);
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) return declared.transposed();
  return declared;
}

}  // namespace tessaly
