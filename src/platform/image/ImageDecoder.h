#pragma once
// Reads the photos a photo import takes into upright pictures: JPEG, PNG,
// TIFF, GIF, BMP and WebP (and HEIF where Qt's plugin for it is installed),
// recognised by their content whatever the file's name, and camera raw files
// ("nef", "cr2", "arw", "raf", "srw" named, with TIFF-structured or otherwise
// unknown content) through LibRaw. Any other
// kind (SVG, ICO, ...) is refused. The orientation stored in the file is
// always applied. The kinds by name are PhotoKinds.h.
//
// Hostile input is refused with an error before it costs memory: an empty,
// unreadable, truncated or damaged file (a length field past the bytes
// present), one whose picture, as the decoder would allocate it (a GIF
// frame's offset, a JPEG behind stray bytes), passes the limits of
// ImageConstants.h, or one whose reader would have to hold more than the
// decode budget (a progressive JPEG's coefficients, a lossless WebP, a TIFF
// strip or tile). The decoder is asked for no more pixels than the caller
// keeps: JPEG decodes at a reduced size; PNG, GIF and uncompressed BMP are
// averaged down as their rows are read, TIFF as its strips or tiles are, a
// still WebP is scaled inside libwebp; what is left to Qt (run-length BMP,
// animated WebP, HEIF) decodes at its own size and form within the budget
// and is shrunk a band of rows at a time. Decoding never enlarges a picture.
//
// Thread safety: every function may run on any thread, at the same time as
// the others (each call uses its own decoder objects).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tessaly {

// A decoded picture or the reason there is none.
struct ImageResult {
  ImageResult(QImage decoded = {}, QString why = {}, QSize source = {})
      : image(std::move(decoded)), error(std::move(why)), sourceSize(source) {}

  // Upright, top row first; Format_RGB32 when opaque, otherwise
  // Format_ARGB32_Premultiplied; in sRGB. Null when decoding failed.
  QImage image;
  // Empty on success; otherwise a sentence naming what went wrong.
  QString error;
  // Upright size of the whole picture in the file, the size a decode with
  // no maxSide gives (image is that picture reduced); invalid when unknown
  // (an embedded preview stands for the picture).
  QSize sourceSize;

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
  // decoder for "nef", "cr2", "arw", "raf" and "srw" unless the content is a
  // JPEG, PNG, GIF, BMP, WebP or HEIF, which is read as such; every other
  // file is recognised by its content.
  static ImageResult decodeFile(const QString& path, const DecodeOptions& options = {});

  // The same from encoded bytes; nameHint (a file name or path, may be empty)
  // serves only to recognise camera raw files by their extension (as above).
  static ImageResult decodeData(const QByteArray& bytes, const DecodeOptions& options = {},
                                const QString& nameHint = {});

  // Upright pixel size of the picture in the file, read from its header
  // without decoding; an invalid size (and the reason in *error) when the
  // file cannot be read or passes the size limits.
  static QSize uprightSize(const QString& path, QString* error = nullptr);
  // The same from encoded bytes (nameHint as for decodeData).
  static QSize uprightSizeOfData(const QByteArray& bytes, const QString& nameHint, QString* error = nullptr);
};

}  // namespace tessaly
