#pragma once
// A change made to a picture file's own pixels (a quarter turn, the colour
// controls) and the file's new content: the picture decoded at its full
// size, changed and encoded again as JPEG.
//
// The decode and the change are worked where pictures are decoded
// (PictureDecodeRoute::editFile / editData: in a decode helper in the
// application), which hands back the changed picture's pixels; the JPEG
// written into the file is encoded by the process that writes it
// (encodedEdit), from those pixels alone, so the file can only ever hold a
// picture of the size the change gives.
//
// Thread safety: values; any thread. An EditedPicture's copies share its
// bytes (read-only).

#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace tessaly {

struct PictureEdit {
  int quarterTurns = 0;  // clockwise, 0..3
  bool adjustColours = false;
  double saturation = 1.0;  // ImageFilters::colorControls
  double brightness = 0.0;
  double contrast = 1.0;
  double jpegFactor = image::kJpegFactorEdited;

  static PictureEdit quarterTurn();
  static PictureEdit colours(double saturation, double brightness, double contrast);

  // The picture changed: the colours first, then the turn.
  QImage applied(const QImage& picture) const;
};

class EditedPicture {
 public:
  EditedPicture() = default;
  // A refusal; its words may be empty for the caller to give.
  static EditedPicture failure(const QString& error);
  static EditedPicture inMemory(QByteArray bytes);

  bool ok() const { return !failed_ && size() > 0; }
  const QString& error() const { return error_; }
  qint64 size() const;

  // Writes the bytes to path atomically (nothing is replaced unless all
  // were written); false with the reason in *error.
  bool writeTo(const QString& path, QString* error = nullptr) const;
  // The encoded bytes.
  QByteArray bytes() const;

 private:
  struct Source;
  std::shared_ptr<const Source> source_;
  QString error_;
  bool failed_ = false;
};

// The changed picture encoded as JPEG at the edit's quality; a refusal when
// it is null or cannot be encoded.
EditedPicture encodedEdit(const QImage& changed, const PictureEdit& edit);
// The edit worked in this process from a decoded picture: changed, then
// encoded.
EditedPicture editedHere(QImage picture, const PictureEdit& edit);

// Linked with the picture readers (the helper, tests, tools), never into
// the application: a picture file or encoded bytes decoded at full size
// and changed (refused before decoding when larger than
// image::kMaxEditPixelCount: the whole picture is held twice to change
// it), answered as pixels (what the helper hands back), or encoded as the
// in-process route does.
ImageResult changedFileHere(const QString& path, const PictureEdit& edit);
ImageResult changedDataHere(const QByteArray& bytes, const QString& nameHint, const PictureEdit& edit);
EditedPicture editFileHere(const QString& path, const PictureEdit& edit);
EditedPicture editDataHere(const QByteArray& bytes, const QString& nameHint, const PictureEdit& edit);

}  // namespace tessaly
