#include "platform/image/PictureEdit.h"

// The in-process change of a picture file: decoding it at full size belongs
// to the picture readers, so this is linked where they are (the decode
// helper, tests, tools), never into the application.

#include "platform/image/ImageDecoder.h"

#include <functional>

namespace tessaly {

namespace {

// The size checked, then the picture decoded at its full size and changed.
ImageResult changedChecked(QSize size, const QString& sizeError, const std::function<ImageResult()>& decode,
                           const PictureEdit& edit) {
  if (!size.isValid())
    return ImageResult::failure(sizeError.isEmpty() ? QStringLiteral("The picture could not be read.") : sizeError);
  if (qint64(size.width()) * size.height() > image::kMaxEditPixelCount)
    return ImageResult::failure(QStringLiteral("The picture of %1 x %2 pixels is larger than the %3 megapixels "
                                                 "this program turns or recolours; it was left as it is.")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(image::kMaxEditPixelCount / 1'000'000));
  ImageResult decoded = decode();
  if (!decoded.ok()) return ImageResult::failure(decoded.error);
  QImage changed = edit.applied(decoded.image);
  decoded.image = QImage();  // not held beside the changed one for longer
  return {std::move(changed), {}};
}

// The changed picture encoded, or its refusal.
EditedPicture encoded(ImageResult changed, const PictureEdit& edit) {
  if (!changed.ok()) return EditedPicture::failure(changed.error);
  return encodedEdit(changed.image, edit);
}

}  // namespace

ImageResult changedFileHere(const QString& path, const PictureEdit& edit) {
  QString error;
  const QSize size = ImageDecoder::uprightSize(path, &error);
  return changedChecked(size, error, [&] { return ImageDecoder::decodeFile(path); }, edit);
}

ImageResult changedDataHere(const QByteArray& bytes, const QString& nameHint, const PictureEdit& edit) {
  QString error;
  const QSize size = ImageDecoder::uprightSizeOfData(bytes, nameHint, &error);
  return changedChecked(size, error, [&] { return ImageDecoder::decodeData(bytes, {}, nameHint); }, edit);
}

EditedPicture editFileHere(const QString& path, const PictureEdit& edit) {
  return encoded(changedFileHere(path, edit), edit);
}

EditedPicture editDataHere(const QByteArray& bytes, const QString& nameHint, const PictureEdit& edit) {
  return encoded(changedDataHere(bytes, nameHint, edit), edit);
}

}  // namespace tessaly
