#include "platform/image/PictureEdit.h"

// The in-process edit of a picture file: decoding it at full size belongs to
// the picture readers, so this is linked where they are (the decode helper,
// tests, tools), never into the application.

#include "platform/image/ImageDecoder.h"

#include <functional>

namespace tessaly {

namespace {

// The size checked, then the picture decoded at its full size and edited.
EditedPicture editChecked(QSize size, const QString& sizeError, const std::function<ImageResult()>& decode,
                          const PictureEdit& edit) {
  if (!size.isValid())
    return EditedPicture::failure(sizeError.isEmpty() ? QStringLiteral("The picture could not be read.") : sizeError);
  if (qint64(size.width()) * size.height() > image::kMaxEditPixelCount)
    return EditedPicture::failure(QStringLiteral("The picture of %1 x %2 pixels is larger than the %3 megapixels "
                                                 "this program turns or recolours; it was left as it is.")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(image::kMaxEditPixelCount / 1'000'000));
  ImageResult decoded = decode();
  if (!decoded.ok()) return EditedPicture::failure(decoded.error);
  return editedHere(std::move(decoded.image), edit);
}

}  // namespace

EditedPicture editFileHere(const QString& path, const PictureEdit& edit) {
  QString error;
  const QSize size = ImageDecoder::uprightSize(path, &error);
  return editChecked(size, error, [&] { return ImageDecoder::decodeFile(path); }, edit);
}

EditedPicture editDataHere(const QByteArray& bytes, const QString& nameHint, const PictureEdit& edit) {
  QString error;
  const QSize size = ImageDecoder::uprightSizeOfData(bytes, nameHint, &error);
  return editChecked(size, error, [&] { return ImageDecoder::decodeData(bytes, {}, nameHint); }, edit);
}

}  // namespace tessaly
