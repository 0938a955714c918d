#pragma once
// A change made to a picture file's own pixels (a quarter turn, the colour
// controls) and the file's new content: the picture decoded at its full
// size, changed and encoded again as JPEG.
//
// The change is worked where pictures are decoded (PictureDecodeRoute::
// editFile / editData: in a decode helper in the application), so the
// process that writes the file holds only the encoded bytes, never the
// picture: an EditedPicture answered by a helper stays in the sealed memory
// file the application copied it into and is written to the file a block
// at a time.
//
// Thread safety: values; any thread. An EditedPicture's copies share its
// bytes (read-only).

#include "platform/image/ImageConstants.h"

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
  // Takes the descriptor of a memory file holding `size` bytes.
  static EditedPicture inMemoryFile(int fd, qint64 size);

  bool ok() const { return !failed_ && size() > 0; }
  const QString& error() const { return error_; }
  qint64 size() const;

  // Writes the bytes to path atomically (nothing is replaced unless all
  // were written); false with the reason in *error.
  bool writeTo(const QString& path, QString* error = nullptr) const;
  // The bytes whole (tests).
  QByteArray bytes() const;

 private:
  struct Source;
  std::shared_ptr<const Source> source_;
  QString error_;
  bool failed_ = false;
};

// The edit worked in this process (the helper's side, and the road while no
// route is installed): from a decoded picture, or from a picture file or
// encoded bytes, which are refused before decoding when larger than
// image::kMaxEditPixelCount (the whole picture is held twice to change it).
EditedPicture editedHere(QImage picture, const PictureEdit& edit);
EditedPicture editFileHere(const QString& path, const PictureEdit& edit);
EditedPicture editDataHere(const QByteArray& bytes, const QString& nameHint, const PictureEdit& edit);

}  // namespace tessaly
