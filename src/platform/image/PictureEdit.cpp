/*
 * PictureEdit describes a colour adjustment and a number of quarter turns, applied in that order.
 * EditedPicture holds either a failure message or JPEG bytes in storage shared by its copies, and
 * writeTo puts those bytes in place through a save file. editedHere runs applied and then
 * encodedEdit, letting go of the source picture before encoding.
 */
#include "platform/image/PictureEdit.h"

#include "platform/image/ImageFilters.h"
#include "platform/image/ImageWriter.h"

#include <QSaveFile>
#include <QTransform>

namespace tessaly {

PictureEdit PictureEdit::quarterTurn() {
  PictureEdit edit;
  edit.quarterTurns = 1;
  return edit;
}

PictureEdit PictureEdit::colours(double saturation, double brightness, double contrast) {
  PictureEdit edit;
  edit.adjustColours = true;
  edit.saturation = saturation;
  edit.brightness = brightness;
  edit.contrast = contrast;
  return edit;
}

QImage PictureEdit::applied(const QImage& picture) const {
  QImage changed = adjustColours ? ImageFilters::colorControls(picture, saturation, brightness, contrast) : picture;
  // This maps any count into 0..3. For example, -1 gives ((-1 % 4) + 4) % 4 = 3 clockwise turns,
  // and 5 gives 1.
  const int turns = ((quarterTurns % 4) + 4) % 4;
  if (turns != 0) changed = changed.transformed(QTransform().rotate(90.0 * turns));
  return changed;
}

// The encoded bytes, shared by every copy.
struct EditedPicture::Source {
  QByteArray bytes;
  // The size is recorded when the source is made, so size() does not need to read the bytes.
  qint64 size = 0;
};

EditedPicture EditedPicture::failure(const QString& error) {
  EditedPicture edited;
  edited.error_ = error;
  edited.failed_ = true;
  return edited;
}

EditedPicture EditedPicture::inMemory(QByteArray bytes) {
  auto source = std::make_shared<Source>();
  source->size = bytes.size();
  source->bytes = std::move(bytes);
  EditedPicture edited;
  edited.source_ = std::move(source);
  return edited;
}

// A failure has no source, so its size is 0.
qint64 EditedPicture::size() const { return source_ ? source_->size : 0; }

bool EditedPicture::writeTo(const QString& path, QString* error) const {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // A refused edit reports its own reason, or a general one when that reason is empty.
  if (!ok()) return fail(error_.isEmpty() ? QStringLiteral("the picture could not be changed") : error_);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  // A short write returns before commit, so the save file discards its temporary copy and the
  // target stays as it was.
  if (file.write(source_->bytes) != source_->bytes.size()) return fail(file.errorString());
  if (!file.commit()) return fail(file.errorString());
  return true;
}

// A failure gives empty bytes.
QByteArray EditedPicture::bytes() const { return source_ ? source_->bytes : QByteArray(); }

EditedPicture encodedEdit(const QImage& changed, const PictureEdit& edit) {
  if (changed.isNull()) return EditedPicture::failure(QStringLiteral("The picture could not be read."));
  QByteArray jpeg = ImageWriter::encodeJpeg(changed, edit.jpegFactor);
  // encodeJpeg gives empty bytes when the encoder fails, and that becomes a failure here.
  if (jpeg.isEmpty()) return EditedPicture::failure(QStringLiteral("The changed picture could not be encoded."));
  return EditedPicture::inMemory(std::move(jpeg));
}

EditedPicture editedHere(QImage picture, const PictureEdit& edit) {
  if (picture.isNull()) return EditedPicture::failure(QStringLiteral("The picture could not be read."));
  QImage changed = edit.applied(picture);
  // Drops this copy of the original picture so that it is not kept alive during the encode
  // alongside the changed picture.
  picture = QImage();  // not held while the changed one is encoded
  return encodedEdit(changed, edit);
}

}  // namespace tessaly
