#pragma once
// Reads photos of every kind the importer accepts ("jpg", "jpeg", "png",
// "tif", "bmp", "nef", "gif", "cr2", "arw", "raf", "srw") into upright
// pictures: the orientation stored in the file is always applied.
//
// Common formats go through QImageReader; camera raw files through LibRaw.
// Hostile input is refused with an error before it costs memory: an empty,
// unreadable, truncated or damaged file, or one whose declared picture size
// passes the limits of ImageConstants.h. Decoding never enlarges a picture.
//
// Thread safety: every function may run on any thread, at the same time as
// the others (each call uses its own decoder objects).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace tessaly {

// A decoded picture or the reason there is none.
struct ImageResult {
  // Upright, top row first; Format_RGB32 when opaque, otherwise
  // Format_ARGB32_Premultiplied; in sRGB. Null when decoding failed.
  QImage image;
  // Empty on success; otherwise a sentence naming what went wrong.
  QString error;

  bool ok() const { return !image.isNull(); }
  static ImageResult failure(QString why) { return {QImage(), std::move(why)}; }
};

struct DecodeOptions {
  // 0 decodes at full size. Otherwise the longer side of the result is at
  // most this many pixels (aspect kept); formats that can decode at a reduced
  // size (JPEG, raw) do so, which is much faster than decoding in full.
  int maxSide = 0;
  // Use the preview picture embedded in the file (an EXIF thumbnail of a
  // JPEG, the preview of a raw file) when there is one, and decode the full
  // picture only when there is none. Meant for timeline thumbnails.
  bool allowEmbeddedThumbnail = false;
};

class ImageDecoder {
 public:
  // Reads the file at path. The file's extension picks the camera raw
  // decoder for "nef", "cr2", "arw", "raf" and "srw"; every other file is
  // recognised by its content.
  static ImageResult decodeFile(const QString& path, const DecodeOptions& options = {});

  // The same from encoded bytes; nameHint (a file name or path, may be empty)
  // serves only to recognise camera raw files by their extension.
  static ImageResult decodeData(const QByteArray& bytes, const DecodeOptions& options = {},
                                const QString& nameHint = {});

  // Upright pixel size of the picture in the file, read from its header
  // without decoding; an invalid size (and the reason in *error) when the
  // file cannot be read or passes the size limits.
  static QSize uprightSize(const QString& path, QString* error = nullptr);

  // True for the camera raw extensions (compared without regard to case).
  static bool isCameraRawExtension(const QString& suffix);
};

}  // namespace tessaly
